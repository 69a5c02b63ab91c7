#pragma once

#include <QString>
#include <QStringList>

#include "platform/Facility.h"

// Input devices. Choosing one selects the device our own capture uses.
class AudioDevices : public Facility
{
public:
    virtual QStringList inputDeviceNames() const = 0;
    virtual QString defaultInputName() const = 0;
    virtual bool selectInput(const QString& name) = 0;
    virtual QString selectedInputName() const = 0;
    virtual bool microphoneAuthorized() const { return true; }
};
