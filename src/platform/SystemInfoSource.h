#pragma once

#include <QString>

#include "platform/Facility.h"

// What the running system says of itself. Named apart from the app-wide SystemInfo record it fills.
class SystemInfoSource : public Facility
{
public:
    // "major.minor.patch" of the running system.
    virtual QString osVersion() const = 0;
    virtual QString computerName() const = 0;
};
