/*
 * Owns the HID watcher for the whole program and bridges it to the main thread. The worker's sink
 * queues each event onto a QObject living on the main thread, which turns it into a notification
 * or, for a refused device, a one-time alert. A run counter is bumped on each start and stop and
 * tags every queued event, so events still in flight from an earlier run are dropped on arrival.
 */
#include "microphones/HIDMonitor.h"

#include <QMetaObject>
#include <QVariantMap>

#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "platform/Platform.h"

const QString HIDMonitor::kAccessAlertTitle = QStringLiteral("Microphone Not Accessible");

HIDMonitor& HIDMonitor::shared()
{
    // Function-local static: built on the first call, and its destructor stops the watcher at
    // program exit.
    static HIDMonitor monitor;
    return monitor;
}

QList<HIDMonitorData> HIDMonitor::supportedDevices()
{
    // Vendor and product id pairs; the watcher narrows each to 16 bits when it lists devices.
    return {{0x0911, 0x0C1D}, {0x0911, 0x0C1C}, {0x0554, 0x1001}, {0x0554, 0x0064}};
}

// The receiver belongs to the thread that constructs the monitor, so queued calls run on that
// thread.
HIDMonitor::HIDMonitor(double pollSeconds)
    : m_rfDeviceMonitor(supportedDevices(), kReportSize, pollSeconds), m_receiver(std::make_unique<QObject>())
{
}

HIDMonitor::~HIDMonitor()
{
    m_rfDeviceMonitor.stop();
}

void HIDMonitor::startMonitoring()
{
    if (m_rfDeviceMonitor.isRunning()) {
        return;
    }
    // Captured by value so each queued call knows the run it came from.
    const quint64 run = ++m_run;
    QObject* receiver = m_receiver.get();
    m_rfDeviceMonitor.setSink([this, run, receiver](const HIDEvent& event) {
        // Runs on the worker thread; the event is copied into the queued lambda, so it outlives
        // the worker's reference.
        QMetaObject::invokeMethod(
            receiver,
            [this, run, event] {
                if (run == m_run) {
                    post(event);
                }
            },
            Qt::QueuedConnection);
    });
    m_rfDeviceMonitor.start();
}

void HIDMonitor::stopMonitoring()
{
    LOG_INFO(QStringLiteral("In stopMonitoring function in HID Monitor"));
    m_rfDeviceMonitor.stop();
    // What the stopped run still had on its way to the main thread is dropped.
    ++m_run;
}

void HIDMonitor::post(const HIDEvent& event)
{
    using namespace HIDNotifications;
    NotificationCenter& center = NotificationCenter::shared();
    // The handle travels as qulonglong, which HIDUSBDelegate reads back with toULongLong.
    const QVariant handle = QVariant::fromValue(static_cast<qulonglong>(event.device.device));
    switch (event.kind) {
    case HIDEvent::Kind::connected:
        center.post(deviceConnected, {}, QVariantMap{{deviceKey, QVariant::fromValue(event.device)}});
        break;
    case HIDEvent::Kind::removed:
        center.post(deviceDisconnected, {}, QVariantMap{{idKey, event.device.id}, {deviceKey, handle}});
        break;
    case HIDEvent::Kind::report:
        center.post(dataReceived, {},
                    QVariantMap{{dataKey, event.data}, {idKey, event.device.id}, {deviceKey, handle}});
        break;
    case HIDEvent::Kind::accessDenied:
        // Handled here instead of posted, so a refused device produces no notification.
        explainAccess(event.device);
        break;
    }
}

void HIDMonitor::explainAccess(const HIDDevice& device)
{
    // Falls back to the path when the system gave no bus place.
    const QString key = device.id.isEmpty() ? device.path : device.id;
    if (m_accessExplained.contains(key)) {
        return;
    }
    // Marked before the alert: its modal loop may deliver the same device's other interfaces.
    m_accessExplained.insert(key);
    const HidBackend::AccessRule rule = Platform::current().hid().accessRule();
    QString message = QStringLiteral("The dictation microphone \"%1\" is plugged in, but this computer does not let "
                                     "Quillmarsh use it, so its buttons and light do nothing.")
                          .arg(device.name.isEmpty() ? device.path : device.name);
    // With an empty rule file the message ends without install instructions.
    if (!rule.file.isEmpty()) {
        message +=
            QStringLiteral(" Install the rule %1 once with this command:\n\n%2").arg(rule.file, rule.installCommand);
    }
    DialogHelpers::showAlert(kAccessAlertTitle, message);
}
