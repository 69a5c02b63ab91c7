#pragma once

#include <QString>
#include <QStringList>

#include "platform/Facility.h"

// Starts a new instance of the program after a delay. Arguments are a list, never a shell text.
class Relauncher : public Facility
{
public:
    virtual bool relaunch(double delaySeconds, const QStringList& arguments) = 0;
};
