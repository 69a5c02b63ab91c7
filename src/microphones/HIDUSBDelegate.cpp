/*
 * Listens for the watcher's connection, removal and report notifications and keeps one microphone
 * in use. A new device waits kSelectionDelay in m_pending, then joins m_devices, and select picks
 * the first supported one there and warns about each further one. Removals mark devices, so the
 * delayed step and later walks skip them. Reports from the chosen device become a key string, then
 * a button through a report table, then a command word through one of two command tables, which
 * the delegate runs. The other supported devices stay listed, so one of them can take over when
 * the chosen one leaves.
 */
#include "microphones/HIDUSBDelegate.h"

#include <QPointer>
#include <QVariantMap>

#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/SettingsKeys.h"
#include "microphones/HIDKeyMapping.h"
#include "microphones/HIDMonitor.h"
#include "platform/Platform.h"

namespace {

const QString kPowerMicII = QStringLiteral("PowerMicII-NS");
const QString kSpeechMikeIII = QStringLiteral("SpeechMike III");
const QString kPowerMic4 = QStringLiteral("PowerMic 4");
const QString kWarningTail = QStringLiteral(
    " We don't currently support having multiple HID microphones connected at the same time. please remove one of "
    "the devices");

bool isLongFamily(qint64 productId)
{
    // Products in this set are read with the 9-byte layout, 0x1001 with the 3-byte one; any other
    // product gives no key.
    return productId == 0x0C1C || productId == 0x0C1D || productId == 0x0064;
}

} // namespace

HIDUSBDelegate::HIDUSBDelegate(Calls calls, QObject* parent) : QObject(parent), m_calls(std::move(calls))
{
    NotificationCenter& center = NotificationCenter::shared();
    center.addObserver(HIDNotifications::deviceConnected, this,
                       [this](const Notification& notification) { usbConnected(notification); });
    center.addObserver(HIDNotifications::deviceDisconnected, this,
                       [this](const Notification& notification) { usbDisconnected(notification); });
    center.addObserver(HIDNotifications::dataReceived, this,
                       [this](const Notification& notification) { hidReadData(notification); });
}

HIDUSBDelegate::~HIDUSBDelegate() = default;

bool HIDUSBDelegate::isSupported(const HIDDevice& device)
{
    // One model name is accepted at any report size; the other two only when the largest input
    // report is 9 bytes.
    if (device.name == kPowerMicII) {
        return true;
    }
    return (device.name == kSpeechMikeIII || device.name == kPowerMic4) && device.reportSize == 9;
}

QString HIDUSBDelegate::multipleMicrophonesWarning(const QString& model)
{
    // Other names give an empty message, but select asks only about supported devices, whose names
    // are among these three.
    if (model == kPowerMicII) {
        return QStringLiteral("PMII") + kWarningTail;
    }
    if (model == kSpeechMikeIII) {
        return QStringLiteral("SMIII") + kWarningTail;
    }
    if (model == kPowerMic4) {
        return QStringLiteral("PM4") + kWarningTail;
    }
    return {};
}

std::optional<QString> HIDUSBDelegate::reportKey(qint64 productId, const QByteArray& report)
{
    // Each byte is printed as an unsigned decimal from 0 to 255, so keys vary in length.
    const auto byte = [&](qsizetype at) { return QString::number(static_cast<unsigned char>(report.at(at))); };
    const qsizetype n = report.size();
    if (isLongFamily(productId)) {
        // Reads the first of the last nine bytes and the last two: for a 64-byte report bytes 55,
        // 62 and 63, for exactly 9 bytes bytes 0, 7 and 8; values 5, 0 and 3 give "503".
        if (n <= 8) {
            return std::nullopt;
        }
        // Joined without a separator, so different reports can share a key ("12" "80" "1" and "128" "0" "1").
        return byte(n - 9) + byte(n - 2) + byte(n - 1);
    }
    if (productId == 0x1001) {
        if (n < 3) {
            return std::nullopt;
        }
        // Always the first three bytes, whatever the length; values 7, 1 and 2 give "712".
        return byte(0) + byte(1) + byte(2);
    }
    return std::nullopt;
}

void HIDUSBDelegate::usbConnected(const Notification& notification)
{
    const QVariant entry = notification.object.toMap().value(HIDNotifications::deviceKey);
    // A notification without a usable HIDDevice is ignored.
    if (!entry.canConvert<HIDDevice>()) {
        return;
    }
    // Shared so the delayed step, m_pending and a later removal all see one record and its removed
    // mark.
    auto device = std::make_shared<RFDevice>(entry.value<HIDDevice>());
    Platform::current().scheduler().after(
        kSelectionDelay,
        [this, device] {
            // Leaves m_pending whether or not it was removed meanwhile.
            m_pending.removeOne(device);
            // A device unplugged within the delay is never listed.
            if (device->isRemoved()) {
                return;
            }
            m_devices.append(device);
            select();
        },
        this);
    // Tracked during the delay so usbDisconnected can mark it removed before it is listed.
    m_pending.append(device);
}

void HIDUSBDelegate::select()
{
    // The warnings wait in a modal loop, where devices may come and go and this delegate may be dropped: the walk
    // goes over the list as it was and skips what has left it since.
    QPointer<HIDUSBDelegate> self(this);
    const QList<std::shared_ptr<RFDevice>> snapshot = m_devices;
    bool found = false;
    for (const std::shared_ptr<RFDevice>& device : snapshot) {
        if (device->isRemoved() || !isSupported(device->deviceInfo())) {
            continue;
        }
        // The first supported device still present is chosen again on every call, so its callbacks
        // and setting are applied again even when it was already chosen.
        if (!found) {
            choose(device);
            found = true;
            continue;
        }
        // Each further supported device gets its own alert every time select runs; with three
        // devices, the second and third are each warned about.
        DialogHelpers::showAlert(QStringLiteral("Warning"), multipleMicrophonesWarning(device->deviceInfo().name));
        if (!self) {
            return;
        }
    }
}

void HIDUSBDelegate::choose(const std::shared_ptr<RFDevice>& device)
{
    const QString name = device->deviceInfo().name;
    // Held weakly; m_devices owns the device, and usbDisconnected compares against this reference.
    m_chosen = device;
    if (m_delegate) {
        // The delegate gets a raw pointer, valid while the device stays in m_devices;
        // usbDisconnected clears it when that device leaves.
        m_delegate->setConnectedDevice(device.get());
    }
    if (m_calls.setDevice) {
        m_calls.setDevice(device->deviceInfo());
    }
    if (m_calls.setHIDDevice) {
        m_calls.setHIDDevice(name, true);
    }
    Defaults::set(SettingsKeys::activeMicName, name);
}

void HIDUSBDelegate::usbDisconnected(const Notification& notification)
{
    LOG_INFO(QStringLiteral("Supported USB Device removed. Received USB Disconnection Notification"));
    const QVariantMap object = notification.object.toMap();
    if (!object.contains(HIDNotifications::idKey)) {
        return;
    }
    const QString id = object.value(HIDNotifications::idKey).toString();
    // Without a handle the id alone matches, so every interface sharing that bus place counts.
    const bool hasHandle = object.contains(HIDNotifications::deviceKey);
    const HidBackend::Handle handle = object.value(HIDNotifications::deviceKey).toULongLong();
    const auto matches = [&](const std::shared_ptr<RFDevice>& device) {
        return device->deviceInfo().id == id && (!hasHandle || device->deviceInfo().device == handle);
    };

    // Devices still in their delay are marked so the delayed step drops them, then taken out of
    // m_pending.
    for (const std::shared_ptr<RFDevice>& device : std::as_const(m_pending)) {
        if (matches(device)) {
            device->markRemoved();
        }
    }
    m_pending.removeIf([](const std::shared_ptr<RFDevice>& device) { return device->isRemoved(); });

    // Only the first matching listed device is removed.
    const auto found = std::find_if(m_devices.begin(), m_devices.end(), matches);
    if (found == m_devices.end()) {
        return;
    }
    const std::shared_ptr<RFDevice> removed = *found;
    m_devices.erase(found);
    removed->markRemoved();
    // Only the chosen microphone's going changes the settings; another one's leaves the choice as it is.
    if (m_chosen.lock() != removed) {
        return;
    }
    m_chosen.reset();
    // Cleared only if the delegate still points at this device.
    if (m_delegate && m_delegate->connectedDevice() == removed.get()) {
        m_delegate->setConnectedDevice(nullptr);
    }
    if (m_calls.setHIDDevice) {
        m_calls.setHIDDevice(QString(), false);
    }
    Defaults::set(SettingsKeys::activeMicName, QStringLiteral("Built-in Microphone"));
    // A microphone still plugged in takes over.
    select();
}

void HIDUSBDelegate::hidReadData(const Notification& notification)
{
    const QVariantMap object = notification.object.toMap();
    if (!object.contains(HIDNotifications::dataKey)) {
        return;
    }
    const QByteArray data = object.value(HIDNotifications::dataKey).toByteArray();
    // With no delegate or no chosen device, reports are logged and dropped.
    RFDevice* connected = m_delegate ? m_delegate->connectedDevice() : nullptr;
    LOG_DEBUG(QStringLiteral("Product is ") +
              (connected ? QString::number(connected->deviceInfo().productId) : QStringLiteral("nil")));
    if (!connected) {
        LOG_WARNING(QStringLiteral("Unable to get product ID"));
        return;
    }
    // A second microphone was refused: its buttons do nothing.
    if (object.value(HIDNotifications::deviceKey).toULongLong() != connected->deviceInfo().device) {
        LOG_DEBUG(QStringLiteral("Report of a microphone not in use ignored"));
        return;
    }
    const qint64 productId = connected->deviceInfo().productId;
    std::optional<QString> button;
    if (isLongFamily(productId)) {
        // Cleared first, so a report too short to give a key leaves it empty.
        m_activeKey.clear();
        const std::optional<QString> key = reportKey(productId, data);
        if (!key) {
            return;
        }
        m_activeKey = *key;
        // Identical consecutive keys are ignored, so a button gives its command once until a
        // different key, such as the release key, arrives.
        if (*key == m_lastKeyPressed) {
            return;
        }
        m_lastKeyPressed = *key;
        button = HIDKeyMapping::lookup(HIDKeyMapping::longReportButtons(), *key);
    } else if (productId == 0x1001) {
        const std::optional<QString> key = reportKey(productId, data);
        if (!key) {
            return;
        }
        button = HIDKeyMapping::lookup(HIDKeyMapping::shortReportButtons(), *key);
    } else {
        return;
    }
    if (!button) {
        return;
    }
    // The setting is read on every report, so a change applies from the next press.
    const HIDKeyMapping::Table& commands = Defaults::get(SettingsKeys::quillmarshkeys)
                                               ? HIDKeyMapping::quillmarshCommands()
                                               : HIDKeyMapping::standardCommands();
    const std::optional<QString> command = HIDKeyMapping::lookup(commands, *button);
    if (!command || command->isEmpty()) {
        return;
    }
    // m_delegate is non-null here, since connected came from it.
    m_delegate->runCommand(*command);
}
