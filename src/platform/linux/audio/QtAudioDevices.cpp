/*
 * Lists and picks Qt Multimedia inputs by their descriptions. A selection only stores a name;
 * resolve turns a name back into a device when a capture starts, reading the current device list
 * on each call.
 */
#include "platform/linux/audio/QtAudioDevices.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include "platform/linux/audio/MicrophoneAudioInput.h"

namespace {

// Searches from the end so the last of several equal descriptions wins; a null device when none
// matches.
QAudioDevice lastNamed(const QList<QAudioDevice>& inputs, const QString& name)
{
    for (auto it = inputs.crbegin(); it != inputs.crend(); ++it) {
        if (it->description() == name) {
            return *it;
        }
    }
    return {};
}

} // namespace

QStringList QtAudioDevices::inputDeviceNames() const
{
    QStringList names;
    for (const QAudioDevice& device : QMediaDevices::audioInputs()) {
        names.append(device.description());
    }
    return names;
}

QString QtAudioDevices::defaultInputName() const
{
    return QMediaDevices::defaultAudioInput().description();
}

bool QtAudioDevices::selectInput(const QString& name)
{
    // An empty name, or one that no current input carries, is refused and leaves the selection as
    // it was.
    if (name.isEmpty() || lastNamed(QMediaDevices::audioInputs(), name).isNull()) {
        return false;
    }
    m_selected = name;
    return true;
}

QString QtAudioDevices::inputOfMicrophone(const QString& hidPath, const QString& product) const
{
    QList<MicrophoneAudioInput::Input> inputs;
    for (const QAudioDevice& device : QMediaDevices::audioInputs()) {
        // The device id is bytes, decoded as UTF-8 so that it can be matched against card names.
        inputs.append({QString::fromUtf8(device.id()), device.description()});
    }
    const int found = MicrophoneAudioInput::find(inputs, hidPath, product);
    return found < 0 ? QString() : inputs.at(found).description;
}

QAudioDevice QtAudioDevices::resolve(const QString& name, const QString& selected)
{
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    // The order of precedence: the requested name, then the stored selection, then the system
    // default.
    for (const QString& wanted : {name, selected}) {
        if (!wanted.isEmpty()) {
            const QAudioDevice device = lastNamed(inputs, wanted);
            if (!device.isNull()) {
                return device;
            }
        }
    }
    return QMediaDevices::defaultAudioInput();
}
