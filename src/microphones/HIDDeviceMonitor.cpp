/*
 * Runs a single worker thread that alternates two steps: a timed listing that opens newly matching
 * devices and closes the ones that vanished, and a wait for input reports from the open devices
 * until the next listing is due. Every finding goes to the sink through emitEvent, on the worker
 * thread, in the order it was seen. The device maps are touched only by the worker, or by tests
 * calling the steps while it is not running. A stop flag, a condition variable and the backend's
 * wake call together end any wait early, so stop can join promptly.
 */
#include "microphones/HIDDeviceMonitor.h"

#include <algorithm>
#include <chrono>

#include "core/Log.h"
#include "platform/Platform.h"

HIDDeviceMonitor::HIDDeviceMonitor(QList<HIDMonitorData> vp, qint64 reportSize, double pollSeconds)
    : m_vp(std::move(vp)), m_reportSize(reportSize), m_pollSeconds(pollSeconds)
{
}

HIDDeviceMonitor::~HIDDeviceMonitor()
{
    stop();
}

void HIDDeviceMonitor::start()
{
    if (m_worker.joinable()) {
        return;
    }
    // Reset so a monitor stopped earlier can start again, since stop leaves m_stop true.
    m_listenForEvents = true;
    m_stop = false;
    HidBackend& backend = Platform::current().hid();
    // An unavailable backend is only logged; the worker is started anyway.
    if (!backend.isAvailable()) {
        LOG_WARNING(QStringLiteral("HID microphones are not available: ") + backend.unavailableReason());
    }
    // Kept for stop, which must wake the backend's wait from the calling thread.
    m_backend = &backend;
    m_worker = std::thread([this, &backend] { run(backend); });
}

void HIDDeviceMonitor::stop()
{
    if (!m_worker.joinable()) {
        return;
    }
    LOG_INFO(QStringLiteral("Stopping the HID Listener Event Loop"));
    m_listenForEvents = false;
    {
        // Under the lock, so a worker about to wait cannot miss the wake-up.
        std::lock_guard lock(m_wakeMutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // Interrupts a backend wait in readReports; the condition variable covers only the case with
    // nothing to read.
    m_backend->wake();
    // The worker closes its devices itself after its loop ends, so once join returns nothing is
    // open.
    m_worker.join();
}

void HIDDeviceMonitor::run(HidBackend& backend)
{
    LOG_INFO(QStringLiteral("Starting the HID Listener Event Loop"));
    using Clock = std::chrono::steady_clock;
    // E.g. 1.0 becomes exactly one second and 0.25 becomes 250 ms.
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_pollSeconds));
    // Due at once, so the first pass lists devices before any wait.
    Clock::time_point nextScan = Clock::now();
    while (!m_stop) {
        if (Clock::now() >= nextScan) {
            scan(backend);
            // Measured from the end of the listing, so a slow listing does not shorten the wait
            // that follows.
            nextScan = Clock::now() + interval;
        }
        // Rounded up so 0.4 ms left waits 1 ms instead of 0; an overdue listing gives a negative
        // count, which is clamped to 0 below.
        const auto untilScan = std::chrono::ceil<std::chrono::milliseconds>(nextScan - Clock::now());
        readReports(backend, static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, untilScan.count())));
    }
    closeAll(backend);
}

void HIDDeviceMonitor::scan(HidBackend& backend)
{
    QList<HidBackend::Match> matches;
    for (const HIDMonitorData& row : m_vp) {
        // Ids are narrowed to 16 bits, the width the match takes.
        matches.append({static_cast<std::uint16_t>(row.vendorId), static_cast<std::uint16_t>(row.productId)});
    }
    // An interface with several top-level collections is listed once per collection; it is one device.
    QList<HidBackend::DeviceInfo> present;
    QSet<QString> paths;
    for (const HidBackend::DeviceInfo& info : backend.enumerate(matches)) {
        // The first entry for a path wins; later duplicates are dropped.
        if (!paths.contains(info.path)) {
            paths.insert(info.path);
            present.append(info);
        }
    }

    // A copy, since the loop removes entries from m_order.
    const QList<QString> known = m_order;
    for (const QString& path : known) {
        if (paths.contains(path)) {
            continue;
        }
        // Copied before erase so the removal still carries the announced id and handle, although
        // the handle is already closed when the sink sees it.
        const HIDDevice record = m_open.at(path).record;
        backend.close(record.device);
        m_open.erase(path);
        m_order.removeAll(path);
        emitEvent({HIDEvent::Kind::removed, record, {}});
    }
    // Forgets failures of paths no longer listed, so a device unplugged and plugged back in is
    // reported again if it still cannot be opened.
    m_openFailuresLogged.intersect(paths);

    for (const HidBackend::DeviceInfo& info : present) {
        // Already open, including devices whose reads failed: these are not reopened until a
        // listing misses them.
        if (m_open.count(info.path) != 0) {
            continue;
        }
        HidBackend::OpenFailure failure;
        const HidBackend::Handle handle = backend.open(info.path, &failure);
        if (handle == 0) {
            // Opening is retried on every listing, but logged and announced only on the first
            // failure for this path.
            if (!m_openFailuresLogged.contains(info.path)) {
                m_openFailuresLogged.insert(info.path);
                LOG_ERROR(QStringLiteral("Unable to open HID device %1 (%2): %3")
                              .arg(info.path, info.product, failure.reason));
                if (failure.accessDenied) {
                    // The record carries handle 0, since nothing was opened.
                    emitEvent({HIDEvent::Kind::accessDenied, HIDDevice::init(info, 0), {}});
                }
            }
            continue;
        }
        // Cleared so a later failure of this path, after a success, is reported again.
        m_openFailuresLogged.remove(info.path);
        const HIDDevice record = HIDDevice::init(info, handle);
        m_open[info.path] = Open{record, false};
        // m_order keeps announcement order for reads and removals; the map alone would order by
        // path.
        m_order.append(info.path);
        emitEvent({HIDEvent::Kind::connected, record, {}});
    }
}

void HIDDeviceMonitor::readReports(HidBackend& backend, int timeoutMs)
{
    QList<HidBackend::Handle> readable;
    for (const QString& path : m_order) {
        const Open& device = m_open.at(path);
        if (!device.readFailed) {
            readable.append(device.record.device);
        }
    }
    // With no handle to wait on, the condition variable gives the sleep; its predicate returns at
    // once when a stop is already set.
    if (readable.isEmpty()) {
        // Nothing to read until the next listing.
        std::unique_lock lock(m_wakeMutex);
        m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_stop.load(); });
        return;
    }
    const QList<HidBackend::Handle> ready = backend.wait(readable, timeoutMs);
    for (const QString& path : m_order) {
        Open& device = m_open.at(path);
        // A stop set during the wait ends the pass before the next read.
        if (device.readFailed || m_stop || !ready.contains(device.record.device)) {
            continue;
        }
        bool failed = false;
        // Timeout 0, since the wait already reported input; at most m_reportSize bytes are asked
        // for.
        const QByteArray report = backend.read(device.record.device, static_cast<int>(m_reportSize), 0, &failed);
        // A read can return data and fail in the same call; the data is still delivered before the
        // failure is recorded.
        if (!report.isEmpty()) {
            emitEvent({HIDEvent::Kind::report, device.record, report});
        }
        if (failed) {
            // A device going away fails its reads before the next listing notices; it is not read again.
            device.readFailed = true;
            LOG_WARNING(QStringLiteral("Unable to read from HID device ") + path);
        }
    }
}

void HIDDeviceMonitor::closeAll(HidBackend& backend)
{
    // Closes every handle but emits no removal events for them.
    for (const auto& [path, device] : m_open) {
        backend.close(device.record.device);
    }
    m_open.clear();
    m_order.clear();
    m_openFailuresLogged.clear();
}

void HIDDeviceMonitor::emitEvent(const HIDEvent& event)
{
    // With no sink set, events are discarded.
    if (m_sink) {
        m_sink(event);
    }
}
