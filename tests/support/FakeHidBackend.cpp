/*
 * Simulates HID devices behind one mutex so the test and a watcher thread can drive it together:
 * plug and unplug edit the device list, pushReport queues input per path, and open maps increasing
 * handles to paths. wait and read sleep on one condition variable until a report is queued, the
 * handle's device is closed or gone, or wake is called; each change that can release them notifies
 * after the lock is dropped. Counters and logs of waits, opens, enumerations and writes are read
 * back under the same lock.
 */
#include "FakeHidBackend.h"

#include <chrono>

HidBackend::DeviceInfo FakeHidBackend::device(const QString& path, std::uint16_t vendorId, std::uint16_t productId,
                                              const QString& product, int reportSize, bool numbered,
                                              const QString& locationId)
{
    DeviceInfo info;
    info.path = path;
    info.vendorId = vendorId;
    info.productId = productId;
    info.product = product;
    info.reportSize = reportSize;
    info.numberedReports = numbered;
    // An empty locationId becomes "loc-" plus the path, e.g. "hid0" gives "loc-hid0".
    info.locationId = locationId.isEmpty() ? QStringLiteral("loc-") + path : locationId;
    return info;
}

void FakeHidBackend::plug(const DeviceInfo& info)
{
    std::lock_guard lock(m_mutex);
    m_devices.append(info);
}

void FakeHidBackend::unplug(const QString& path)
{
    {
        std::lock_guard lock(m_mutex);
        // Removes every entry of the path, duplicates included, and drops its queued reports so a
        // replug starts empty.
        m_devices.removeIf([&](const DeviceInfo& info) { return info.path == path; });
        m_reports.erase(path);
    }
    // Released waiters find the handle ready, because readyLocked treats unplugged paths as ready.
    m_reportArrived.notify_all();
}

void FakeHidBackend::pushReport(const QString& path, const QByteArray& report)
{
    {
        std::lock_guard lock(m_mutex);
        m_reports[path].push_back(report);
    }
    m_reportArrived.notify_all();
}

void FakeHidBackend::failOpen(const QString& path, const QString& error, bool accessDenied)
{
    std::lock_guard lock(m_mutex);
    if (error.isEmpty()) {
        m_openErrors.remove(path);
    } else {
        m_openErrors.insert(path, {error, accessDenied});
    }
}

int FakeHidBackend::waits() const
{
    std::lock_guard lock(m_mutex);
    return m_waits;
}

QList<int> FakeHidBackend::waitTimeouts() const
{
    std::lock_guard lock(m_mutex);
    return m_waitTimeouts;
}

int FakeHidBackend::idleWaits() const
{
    std::lock_guard lock(m_mutex);
    return m_idleWaits;
}

void FakeHidBackend::failWrites(bool fail)
{
    std::lock_guard lock(m_mutex);
    m_failWrites = fail;
}

QList<FakeHidBackend::Write> FakeHidBackend::writes() const
{
    std::lock_guard lock(m_mutex);
    return m_writes;
}

int FakeHidBackend::openCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_open.size());
}

int FakeHidBackend::openCalls(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    return m_openCalls.value(path);
}

int FakeHidBackend::enumerateCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_enumerateCalls;
}

QList<HidBackend::DeviceInfo> FakeHidBackend::enumerate(const QList<Match>& matches) const
{
    std::lock_guard lock(m_mutex);
    ++m_enumerateCalls;
    QList<DeviceInfo> listed;
    // The break lists an entry once even when several matches fit it; the order follows plug
    // order.
    for (const DeviceInfo& info : m_devices) {
        for (const Match& match : matches) {
            if (match.vendorId == info.vendorId && match.productId == info.productId) {
                listed.append(info);
                break;
            }
        }
    }
    return listed;
}

bool FakeHidBackend::pluggedLocked(const QString& path) const
{
    for (const DeviceInfo& info : m_devices) {
        if (info.path == path) {
            return true;
        }
    }
    return false;
}

HidBackend::Handle FakeHidBackend::open(const QString& path, OpenFailure* failure)
{
    std::lock_guard lock(m_mutex);
    ++m_openCalls[path];
    OpenFailure why = m_openErrors.value(path);
    // A scripted error wins over the not-plugged check, so failOpen's accessDenied holds even for
    // an absent device.
    if (why.reason.isEmpty() && !pluggedLocked(path)) {
        why.reason = QStringLiteral("No such device");
    }
    if (!why.reason.isEmpty()) {
        if (failure) {
            *failure = why;
        }
        // Handle 0 means failure; real handles start at 1 and only grow, so a closed handle is
        // never reused.
        return 0;
    }
    const Handle handle = m_nextHandle++;
    m_open[handle] = path;
    return handle;
}

void FakeHidBackend::close(Handle handle)
{
    {
        std::lock_guard lock(m_mutex);
        m_open.erase(handle);
    }
    m_reportArrived.notify_all();
}

bool FakeHidBackend::readyLocked(Handle handle) const
{
    const auto open = m_open.find(handle);
    // Closed or unplugged handles count as ready, so wait returns at once and read reports the
    // failure instead of blocking until the timeout.
    if (open == m_open.end() || !pluggedLocked(open->second)) {
        return true;
    }
    const auto queued = m_reports.find(open->second);
    return queued != m_reports.end() && !queued->second.empty();
}

QList<HidBackend::Handle> FakeHidBackend::wait(const QList<Handle>& handles, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    m_waitTimeouts.append(timeoutMs);
    QList<Handle> ready;
    const auto done = [&] {
        ready.clear();
        for (const Handle handle : handles) {
            if (readyLocked(handle)) {
                ready.append(handle);
            }
        }
        return !ready.isEmpty() || m_woken;
    };
    m_reportArrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
    // The flag is consumed by whichever wait returns first; a wake with no wait pending makes the
    // next wait return at once.
    m_woken = false;
    ++m_waits;
    m_idleWaits += ready.isEmpty() ? 1 : 0;
    return ready;
}

void FakeHidBackend::wake()
{
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_reportArrived.notify_all();
}

QByteArray FakeHidBackend::read(Handle handle, int maxBytes, int timeoutMs, bool* failed)
{
    std::unique_lock lock(m_mutex);
    // On timeout the queue is still empty, so an empty array returns with failed left untouched.
    m_reportArrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return readyLocked(handle); });
    const auto open = m_open.find(handle);
    if (open == m_open.end() || !pluggedLocked(open->second)) {
        if (failed) {
            *failed = true;
        }
        return {};
    }
    std::deque<QByteArray>& queue = m_reports[open->second];
    if (queue.empty()) {
        return {};
    }
    // Longer reports are cut to maxBytes and the rest dropped: a 64-byte report read with maxBytes
    // 8 yields its first 8 bytes.
    QByteArray report = queue.front().left(maxBytes);
    queue.pop_front();
    return report;
}

bool FakeHidBackend::write(Handle handle, const QByteArray& report, QString* error)
{
    std::lock_guard lock(m_mutex);
    const auto open = m_open.find(handle);
    // failWrites gives the same message as a missing device, and rejected writes are not logged.
    if (open == m_open.end() || !pluggedLocked(open->second) || m_failWrites) {
        if (error) {
            *error = QStringLiteral("No such device");
        }
        return false;
    }
    m_writes.append({open->second, report});
    return true;
}
