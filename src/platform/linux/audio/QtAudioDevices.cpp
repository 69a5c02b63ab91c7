#include "platform/linux/audio/QtAudioDevices.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace {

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

bool QtAudioDevices::isAvailable() const
{
    return !QMediaDevices::audioInputs().isEmpty();
}

QString QtAudioDevices::unavailableReason() const
{
    return isAvailable() ? QString() : QStringLiteral("No audio input device was found");
}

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
    if (name.isEmpty() || lastNamed(QMediaDevices::audioInputs(), name).isNull()) {
        return false;
    }
    m_selected = name;
    return true;
}

QAudioDevice QtAudioDevices::resolve(const QString& name, const QString& selected)
{
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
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
