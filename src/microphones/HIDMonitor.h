#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <memory>

#include "microphones/HIDDeviceMonitor.h"

// The app-wide names of the watcher's notifications. Each carries a dictionary as its object: "device" (the
// HIDDevice) for a connection; "id" and "device" (the HIDDevice's handle) for a removal; "data", "id" and "device"
// for an input report.
namespace HIDNotifications {
inline const QString deviceConnected = QStringLiteral("HIDDeviceConnected");
inline const QString deviceDisconnected = QStringLiteral("HIDDeviceDisconnected");
inline const QString dataReceived = QStringLiteral("HIDDeviceDataReceived");
inline const QString deviceKey = QStringLiteral("device");
inline const QString idKey = QStringLiteral("id");
inline const QString dataKey = QStringLiteral("data");
} // namespace HIDNotifications

// The one owner of the HID watcher. The watcher's findings are handed to the main thread in the order they
// happened and posted there as notifications; those of a run that has been stopped are dropped, so a stop and a
// new start never announce a device twice. A microphone the system does not let us open is explained to the user
// once per device for as long as the program runs: without access its buttons and light are dead.
class HIDMonitor
{
public:
    static HIDMonitor& shared();

    // The four supported devices, in table order.
    static QList<HIDMonitorData> supportedDevices();
    static constexpr qint64 kReportSize = 64;

    explicit HIDMonitor(double pollSeconds = 1.0);
    ~HIDMonitor();
    HIDMonitor(const HIDMonitor&) = delete;
    HIDMonitor& operator=(const HIDMonitor&) = delete;

    // Main thread. Starting while running does nothing.
    void startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const { return m_rfDeviceMonitor.isRunning(); }

    HIDDeviceMonitor& rfDeviceMonitor() { return m_rfDeviceMonitor; }

    static const QString kAccessAlertTitle;

private:
    void post(const HIDEvent& event);
    void explainAccess(const HIDDevice& device);

    HIDDeviceMonitor m_rfDeviceMonitor;
    // Lives on the main thread; the worker's findings are queued to it.
    std::unique_ptr<QObject> m_receiver;
    // Which run the findings belong to; changed on the main thread only.
    quint64 m_run = 0;
    // The devices (by place on the bus, else path) whose refused access the user has been told about.
    QSet<QString> m_accessExplained;
};
