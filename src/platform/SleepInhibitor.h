#pragma once

#include <QString>

#include "platform/Facility.h"

// Keeps the display awake while held.
class SleepInhibitor : public Facility
{
public:
    virtual bool hold(const QString& reason) = 0;
    virtual void release() = 0;
    virtual bool isHeld() const = 0;
};
