#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "preferences/InputDeviceAccess.h"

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
// Makes the audio input of the dictation microphone whose buttons are the HID device at hidPath the one we record
// from (through setDevice()); changes nothing when no input is the microphone's.
void setMicrophoneDevice(const QString& product, const QString& hidPath);
// The input a recording uses when none was chosen (the audio file in a demo); empty when the system names none.
QString defaultInputDevice();
// The three above, for the preferences.
InputDeviceAccess inputDeviceAccess();
