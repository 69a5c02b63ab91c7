#pragma once

#include <QList>
#include <QString>
#include <optional>

// One audio input the computer offers.
struct InputDevice
{
    quint32 id = 0; // its position in the system's list, from 1
    QString name;
    bool operator==(const InputDevice&) const = default;
};

// The audio inputs, in the order the system lists them; none (after logging why) when they cannot be listed.
std::optional<QList<InputDevice>> getInputDevices(QString* error = nullptr);
// Makes the input of that name the one our capture records from and remembers the name in the setting
// "microphone". When several inputs share the name the last one wins; an unknown name changes nothing.
void setDevice(const QString& deviceName);
