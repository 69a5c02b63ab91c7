#pragma once

#include <QStringList>

#include "platform/AudioDevices.h"

// A fixed list of inputs; selecting one behaves as the real facility does (unknown names change nothing).
class FakeAudioDevices : public AudioDevices
{
public:
    QStringList inputDeviceNames() const override { return inputs; }
    QString defaultInputName() const override { return defaultInput; }
    bool selectInput(const QString& name) override
    {
        selectionRequests.append(name);
        if (!inputs.contains(name)) {
            return false;
        }
        selected = name;
        return true;
    }
    QString selectedInputName() const override { return selected; }
    bool microphoneAuthorized() const override { return authorized; }

    QStringList inputs = {QStringLiteral("Built-in Microphone"), QStringLiteral("USB Headset")};
    QString defaultInput = QStringLiteral("Built-in Microphone");
    QString selected;
    bool authorized = true;
    // Every name passed to selectInput(), found or not.
    QStringList selectionRequests;
};
