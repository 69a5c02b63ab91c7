#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "microphones/HIDDevice.h"

// One announced HID microphone; sets its status LED with an output report.
class RFDevice
{
public:
    explicit RFDevice(HIDDevice deviceInfo) : m_deviceInfo(std::move(deviceInfo)) {}

    const HIDDevice& deviceInfo() const { return m_deviceInfo; }

    // `command` "Red", "Green" or "Off"; `device` the model name that picks the byte layout. Main thread.
    void write(const QString& command, const QString& device);
    // With the model this device announced itself as: the setting that names the chosen model can lag behind
    // (it is cleared on a removal), the device cannot.
    void write(const QString& command) { write(command, m_deviceInfo.name); }

    // Once its device is gone a microphone sends nothing any more.
    void markRemoved() { m_removed = true; }
    bool isRemoved() const { return m_removed; }

    // The LED bytes of a model and colour, as macOS sends them; nothing for a name outside the table.
    static std::optional<QByteArray> ledBytes(const QString& command, const QString& device);
    // What goes to the device: the bytes zero-padded to `reportSize`, led by the report number 0 that hidraw
    // needs when the device does not number its reports (a numbered device's bytes already start with theirs).
    static QByteArray outputReport(const QByteArray& bytes, qint64 reportSize, bool numberedReports);

private:
    HIDDevice m_deviceInfo;
    bool m_removed = false;
    bool m_failureLogged = false;
};
