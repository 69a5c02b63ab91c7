#pragma once

#include "platform/AudioDevices.h"

class QAudioDevice;

// Audio inputs through Qt Multimedia. Choosing an input selects the device our own capture records from; the
// desktop's default input stays as it is, since an application cannot set it here. Always available: a computer
// without inputs lists none, which is an answer, not a failure.
class QtAudioDevices : public AudioDevices
{
public:
    QStringList inputDeviceNames() const override;
    QString defaultInputName() const override;
    // Several inputs of the same name: the last one listed wins. An unknown name changes nothing.
    bool selectInput(const QString& name) override;
    QString selectedInputName() const override { return m_selected; }
    // The input of the microphone's own sound card when the system shows it, else the last one named after it.
    QString inputOfMicrophone(const QString& hidPath, const QString& product) const override;

    // The input named name (the last of that name), else the one named selected, else the system's default; a
    // null device when there is no input at all.
    static QAudioDevice resolve(const QString& name, const QString& selected);

private:
    QString m_selected;
};
