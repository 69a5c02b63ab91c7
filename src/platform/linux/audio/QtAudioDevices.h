#pragma once

#include "platform/AudioDevices.h"

class QAudioDevice;

// Audio inputs through Qt Multimedia. Choosing an input selects the device our own capture records from; the
// desktop's default input stays as it is, since an application cannot set it here.
class QtAudioDevices : public AudioDevices
{
public:
    bool isAvailable() const override;
    QString unavailableReason() const override;

    QStringList inputDeviceNames() const override;
    QString defaultInputName() const override;
    // Several inputs of the same name: the last one listed wins. An unknown name changes nothing.
    bool selectInput(const QString& name) override;
    QString selectedInputName() const override { return m_selected; }

    // The input named name (the last of that name), else the one named selected, else the system's default; a
    // null device when there is no input at all.
    static QAudioDevice resolve(const QString& name, const QString& selected);

private:
    QString m_selected;
};
