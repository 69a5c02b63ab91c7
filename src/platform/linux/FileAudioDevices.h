#pragma once

#include "platform/AudioDevices.h"

// The one input there is when a WAV file stands in for the microphone: listing it keeps the preferences from taking
// the machine for one without a microphone (which would switch the recording to the phone).
class FileAudioDevices : public AudioDevices
{
public:
    explicit FileAudioDevices(const QString& path);

    QStringList inputDeviceNames() const override { return {m_name}; }
    QString defaultInputName() const override { return m_name; }
    // Only the file's own name is an input here.
    bool selectInput(const QString& name) override { return name == m_name; }
    QString selectedInputName() const override { return m_name; }

private:
    QString m_name;
};
