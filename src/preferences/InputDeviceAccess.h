#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// How the General tab reaches the computer's audio inputs. The program hands in the dictation side's own device
// functions, so that listing and choosing an input work the same way everywhere; tests hand in their own.
struct InputDeviceAccess
{
    // The inputs' names in the order the system lists them; none when they cannot be listed.
    std::function<std::optional<QStringList>()> getInputDevices;
    // Makes the named input the one recorded from and remembers it in the setting "microphone".
    std::function<void(const QString&)> setDevice;
    // The input a recording uses when none of the listed ones was chosen; empty when the system names none.
    std::function<QString()> defaultInputDevice;
};
