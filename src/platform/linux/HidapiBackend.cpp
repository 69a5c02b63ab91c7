/*
 * Talks to HID devices through their Linux hidraw nodes: hidapi only enumerates, while opening,
 * polling, reading and writing use the node's file descriptor directly. Report sizes and location
 * come from sysfs through SysfsHidDevice. Open nodes live in a mutex-guarded map from integer
 * handles to shared Device objects, so wait, read and write on other threads keep a descriptor
 * alive while close removes it from the map. An eventfd lets wake() end a wait that is blocked in
 * poll.
 */
#include "platform/linux/HidapiBackend.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

#include "platform/linux/ProgramFiles.h"
#include "platform/linux/SysfsHidDevice.h"

namespace {

QString wideText(const wchar_t* text)
{
    // hidapi may leave a string field null; that becomes an empty QString.
    return text ? QString::fromWCharArray(text) : QString();
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// poll(2), resumed after a signal (with the whole timeout again: a signal is rare and the callers loop anyway).
int pollResumed(pollfd* fds, std::size_t count, int timeoutMs)
{
    // Any other error, or a count of ready descriptors, goes back to the caller unchanged.
    int ready = 0;
    do {
        ready = ::poll(fds, count, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready;
}

// A path as a shell reads it back, for a command the user copies.
QString shellQuoted(const QString& text)
{
    // Each single quote closes the quoted text, adds an escaped quote and reopens it: /a/it's
    // becomes '/a/it'\''s'.
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

// One open hidraw node. The kernel keeps a queue of input reports per open descriptor; reads and writes on it may
// run on two threads at once.
struct HidapiBackend::Device
{
    explicit Device(int opened) : fd(opened) {}
    ~Device() { ::close(fd); }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The descriptor is closed only by the destructor, so it closes exactly once, when the last
    // shared_ptr goes.
    const int fd;
};

HidapiBackend::HidapiBackend(QString sysfsRoot) : m_sysfsRoot(std::move(sysfsRoot))
{
    // When init fails, enumerate lists nothing and unavailableReason explains why; open does not
    // depend on it.
    m_initialised = hid_init() == 0;
    // Non-blocking, so draining it in wait never blocks. If eventfd fails, m_wakeFd is -1, which
    // poll skips, so wait still times out normally but wake has no effect.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

HidapiBackend::~HidapiBackend()
{
    {
        // Drops the map's references; a descriptor still used by another thread closes when that
        // use ends.
        std::lock_guard lock(m_mutex);
        m_devices.clear();
    }
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
    }
    if (m_initialised) {
        hid_exit();
    }
}

QString HidapiBackend::unavailableReason() const
{
    return m_initialised ? QString() : QStringLiteral("hidapi could not be initialised");
}

QList<HidBackend::DeviceInfo> HidapiBackend::enumerate(const QList<Match>& matches) const
{
    QList<DeviceInfo> listed;
    if (!m_initialised) {
        return listed;
    }
    // Lists every HID device; the loop keeps only entries whose vendor and product pair appears in
    // matches, so an empty matches list gives an empty result.
    hid_device_info* all = hid_enumerate(0, 0);
    for (const hid_device_info* entry = all; entry; entry = entry->next) {
        const bool wanted = std::any_of(matches.begin(), matches.end(), [&](const Match& match) {
            return match.vendorId == entry->vendor_id && match.productId == entry->product_id;
        });
        if (!wanted || !entry->path) {
            continue;
        }
        DeviceInfo info;
        info.path = QFile::decodeName(entry->path);
        info.vendorId = entry->vendor_id;
        info.productId = entry->product_id;
        info.product = wideText(entry->product_string);
        // A descriptor that declares no input report gives a report size of 0.
        const SysfsHidDevice sysfs = SysfsHidDevice::read(info.path, m_sysfsRoot);
        info.reportSize = sysfs.descriptor.maxInputReportSize();
        info.numberedReports = sysfs.descriptor.numberedReports;
        info.locationId = sysfs.locationId;
        listed.append(info);
    }
    hid_free_enumeration(all);
    return listed;
}

HidBackend::Handle HidapiBackend::open(const QString& path, OpenFailure* failure)
{
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so a read after poll cannot hang if the report is gone by then.
    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (failure) {
            // EACCES and EPERM are marked as denied access, and the message points at the udev
            // rule; any other errno is reported as its own text.
            failure->accessDenied = error == EACCES || error == EPERM;
            failure->reason = failure->accessDenied ? QStringLiteral("permission denied; install the udev rule %1 "
                                                                     "(see the README)")
                                                          .arg(QLatin1String(kUdevRule))
                                                    : errnoText(error);
        }
        return 0;
    }
    std::lock_guard lock(m_mutex);
    // Handles come from an increasing counter, so the number of a closed handle is not handed out
    // again.
    const Handle handle = m_nextHandle++;
    m_devices.emplace(handle, std::make_shared<Device>(fd));
    return handle;
}

void HidapiBackend::close(Handle handle)
{
    std::shared_ptr<Device> closing;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_devices.find(handle);
        if (found == m_devices.end()) {
            return;
        }
        // Taken out under the lock and released only after it, so ::close never runs while m_mutex
        // is held.
        closing = found->second;
        m_devices.erase(found);
    }
    // The descriptor closes when the last user (a write under way) lets go.
}

std::shared_ptr<HidapiBackend::Device> HidapiBackend::find(Handle handle) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_devices.find(handle);
    return found == m_devices.end() ? nullptr : found->second;
}

QList<HidBackend::Handle> HidapiBackend::wait(const QList<Handle>& handles, int timeoutMs)
{
    QList<Handle> ready;
    // Held while polling, so a close on this thread's behalf cannot reuse a descriptor under the poll.
    std::vector<std::shared_ptr<Device>> devices;
    std::vector<Handle> polled;
    std::vector<pollfd> fds;
    fds.push_back({m_wakeFd, POLLIN, 0});
    for (const Handle handle : handles) {
        std::shared_ptr<Device> device = find(handle);
        if (!device) {
            // An unknown or closed handle counts as ready at once; the caller's next read on it
            // then reports failure.
            ready.append(handle);
            continue;
        }
        fds.push_back({device->fd, POLLIN, 0});
        polled.push_back(handle);
        devices.push_back(std::move(device));
    }
    // When some handle is already ready, poll only gathers the others without waiting. For
    // example, with handles 3 and 7 where 3 is closed, ready holds 3 and the timeout is 0. A
    // timeout or a poll error returns just what ready holds.
    if (pollResumed(fds.data(), fds.size(), ready.isEmpty() ? timeoutMs : 0) <= 0) {
        return ready;
    }
    // One read resets the eventfd counter however many wakes came, so the next wait blocks again.
    if (fds[0].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained = ::read(m_wakeFd, &count, sizeof count);
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
        // Errors and hangups count as ready too, so the caller learns of them from read.
        if (fds[i].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) {
            ready.append(polled[i - 1]);
        }
    }
    return ready;
}

void HidapiBackend::wake()
{
    // Adds one to the counter; a wake with no wait running makes the next wait return at once.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

QByteArray HidapiBackend::read(Handle handle, int maxBytes, int timeoutMs, bool* failed)
{
    const auto fail = [&] {
        if (failed) {
            *failed = true;
        }
        return QByteArray();
    };
    const std::shared_ptr<Device> device = find(handle);
    if (!device || maxBytes <= 0) {
        return fail();
    }
    pollfd fd{device->fd, POLLIN, 0};
    const int ready = pollResumed(&fd, 1, timeoutMs);
    // A poll error is a failure, but a timeout returns an empty array with failed left untouched.
    if (ready < 0) {
        return fail();
    }
    if (ready == 0) {
        return {};
    }
    // One read on hidraw yields a single report of at most maxBytes bytes, and the buffer is cut
    // down to what arrived.
    QByteArray buffer(maxBytes, '\0');
    const ssize_t got = ::read(device->fd, buffer.data(), static_cast<size_t>(maxBytes));
    if (got < 0) {
        // Unplugged, the node answers EIO (or ENODEV); nothing queued after all is no failure.
        return errno == EAGAIN || errno == EINTR ? QByteArray() : fail();
    }
    buffer.truncate(static_cast<qsizetype>(got));
    return buffer;
}

bool HidapiBackend::write(Handle handle, const QByteArray& report, QString* error)
{
    const std::shared_ptr<Device> device = find(handle);
    if (!device) {
        if (error) {
            *error = QStringLiteral("the device is no longer open");
        }
        return false;
    }
    ssize_t sent = 0;
    do {
        // Retried only when a signal interrupts it; any other error ends with the errno text.
        sent = ::write(device->fd, report.constData(), static_cast<size_t>(report.size()));
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        if (error) {
            *error = errnoText(errno);
        }
        return false;
    }
    return true;
}

HidBackend::AccessRule HidapiBackend::accessRule() const
{
    const QString name = QLatin1String(kUdevRule);
    // The rules file beside the program if there is one, else the relative path packaging/ plus
    // its name.
    QString file = ProgramFiles::find(name);
    if (file.isEmpty()) {
        file = QStringLiteral("packaging/") + name;
    }
    const QString target = QStringLiteral("/etc/udev/rules.d/") + name;
    // Installs the rule with mode 644, reloads the rules and triggers the hidraw subsystem, so
    // devices already plugged in get the new permissions; only the source path is shell-quoted.
    return {file, QStringLiteral("sudo install -m 644 %1 %2 && sudo udevadm control --reload-rules && sudo udevadm "
                                 "trigger --subsystem-match=hidraw")
                      .arg(shellQuoted(file), target)};
}
