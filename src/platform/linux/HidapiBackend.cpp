#include "platform/linux/HidapiBackend.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <hidapi/hidapi.h>
#include <unistd.h>

#include "platform/linux/SysfsHidDevice.h"

namespace {

QString wideText(const wchar_t* text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

// One slice of a read: a write waits at most this long for the reader to let go of the device.
constexpr int kReadSliceMs = 10;

} // namespace

// hidapi's device object keeps its last error in a field that both a read and a write replace, so the two never
// run on one device at the same time.
struct HidapiBackend::Device
{
    explicit Device(hid_device* opened) : handle(opened) {}
    ~Device() { hid_close(handle); }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    hid_device* handle;
    std::mutex use;
};

HidapiBackend::HidapiBackend(QString sysfsRoot) : m_sysfsRoot(std::move(sysfsRoot))
{
    m_initialised = hid_init() == 0;
}

HidapiBackend::~HidapiBackend()
{
    {
        std::lock_guard lock(m_mutex);
        m_devices.clear();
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
        const SysfsHidDevice sysfs = SysfsHidDevice::read(info.path, m_sysfsRoot);
        info.reportSize = sysfs.descriptor.maxInputReportSize();
        info.numberedReports = sysfs.descriptor.numberedReports;
        info.locationId = sysfs.locationId;
        listed.append(info);
    }
    hid_free_enumeration(all);
    return listed;
}

HidBackend::Handle HidapiBackend::open(const QString& path, QString* error)
{
    if (!m_initialised) {
        if (error) {
            *error = unavailableReason();
        }
        return 0;
    }
    const QByteArray native = QFile::encodeName(path);
    hid_device* opened = hid_open_path(native.constData());
    if (!opened) {
        if (error) {
            if (::access(native.constData(), R_OK | W_OK) != 0 && errno == EACCES) {
                *error = QStringLiteral("permission denied; install the udev rule %1 (see the README)")
                             .arg(QLatin1String(kUdevRule));
            } else {
                *error = wideText(hid_error(nullptr));
            }
        }
        return 0;
    }
    std::lock_guard lock(m_mutex);
    const Handle handle = m_nextHandle++;
    m_devices.emplace(handle, std::make_shared<Device>(opened));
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
        closing = found->second;
        m_devices.erase(found);
    }
    // hid_close runs when the last user (a write under way) lets go.
}

std::shared_ptr<HidapiBackend::Device> HidapiBackend::find(Handle handle) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_devices.find(handle);
    return found == m_devices.end() ? nullptr : found->second;
}

QByteArray HidapiBackend::read(Handle handle, int maxBytes, int timeoutMs, bool* failed)
{
    const std::shared_ptr<Device> device = find(handle);
    if (!device || maxBytes <= 0) {
        if (failed) {
            *failed = true;
        }
        return {};
    }
    QByteArray buffer(maxBytes, '\0');
    int waited = 0;
    do {
        const int slice = std::min(kReadSliceMs, std::max(0, timeoutMs - waited));
        int got = 0;
        {
            std::lock_guard use(device->use);
            got = hid_read_timeout(device->handle, reinterpret_cast<unsigned char*>(buffer.data()),
                                   static_cast<size_t>(maxBytes), slice);
        }
        if (got < 0) {
            if (failed) {
                *failed = true;
            }
            return {};
        }
        if (got > 0) {
            buffer.truncate(got);
            return buffer;
        }
        waited += slice;
    } while (waited < timeoutMs);
    return {};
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
    std::lock_guard use(device->use);
    const int sent = hid_write(device->handle, reinterpret_cast<const unsigned char*>(report.constData()),
                               static_cast<size_t>(report.size()));
    if (sent < 0) {
        if (error) {
            *error = wideText(hid_error(device->handle));
        }
        return false;
    }
    return true;
}
