/*
 * Lists the platform's audio inputs, numbering them in the order they are listed, and selects one
 * by name for capture, storing that name in the microphone setting. setDevice lists the inputs
 * again on every call, and setMicrophoneDevice first maps a HID microphone to its audio input and
 * then goes through setDevice. inputDeviceAccess wraps these as callbacks for the preferences,
 * reducing each input to its name.
 */
#include "dictation/AudioInputDevices.h"

#include "core/Defaults.h"
#include "core/Log.h"
#include "core/SettingsKeys.h"
#include "platform/Platform.h"

std::optional<QList<InputDevice>> getInputDevices(QString* error)
{
    LOG_ERROR(QStringLiteral("Getting Input Devices"));
    AudioDevices& devices = Platform::current().audioDevices();
    if (!devices.isAvailable()) {
        const QString why = QStringLiteral("Audio devices are not available: ") + devices.unavailableReason();
        LOG_ERROR(why);
        if (error) {
            *error = why;
        }
        return std::nullopt;
    }
    QList<InputDevice> inputs;
    // Incremented before use, so the first name gets id 1, the second 2, and so on.
    quint32 id = 0;
    for (const QString& name : devices.inputDeviceNames()) {
        ++id;
        LOG_INFO(QStringLiteral("Found input device '") + name + QStringLiteral("'"));
        inputs.append({id, name});
    }
    return inputs;
}

void setDevice(const QString& deviceName)
{
    LOG_INFO(QStringLiteral("Setting microphone to ") + deviceName);
    const std::optional<QList<InputDevice>> inputs = getInputDevices();
    if (!inputs) {
        LOG_ERROR(QStringLiteral("Unable to generate input list required for setting mic"));
        return;
    }
    std::optional<InputDevice> chosen;
    for (const InputDevice& input : *inputs) {
        if (input.name == deviceName) {
            chosen = input;
        }
    }
    if (!chosen) {
        return;
    }
    // A failed selection is only logged: the name is still written to the setting below, so the
    // saved choice can differ from what the system records from.
    if (!Platform::current().audioDevices().selectInput(chosen->name)) {
        LOG_WARNING(QStringLiteral("The audio input could not be selected: ") + chosen->name);
    }
    Defaults::set(SettingsKeys::microphone, deviceName);
}

void setMicrophoneDevice(const QString& product, const QString& hidPath)
{
    const QString input = Platform::current().audioDevices().inputOfMicrophone(hidPath, product);
    // An empty name means no input belongs to this microphone; the input selected earlier stays in
    // place.
    if (input.isEmpty()) {
        LOG_WARNING(QStringLiteral("No audio input belongs to the microphone ") + product +
                    QStringLiteral("; recording from the input chosen before"));
        return;
    }
    setDevice(input);
}

QString defaultInputDevice()
{
    return Platform::current().audioDevices().defaultInputName();
}

InputDeviceAccess inputDeviceAccess()
{
    InputDeviceAccess access;
    access.getInputDevices = []() -> std::optional<QStringList> {
        const std::optional<QList<InputDevice>> inputs = getInputDevices();
        // A listing failure gives nullopt rather than an empty list, so the preferences can tell
        // "cannot list" apart from "no inputs".
        if (!inputs) {
            return std::nullopt;
        }
        QStringList names;
        for (const InputDevice& input : *inputs) {
            names.append(input.name);
        }
        return names;
    };
    access.setDevice = [](const QString& name) { setDevice(name); };
    access.defaultInputDevice = [] { return defaultInputDevice(); };
    return access;
}
