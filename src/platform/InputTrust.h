#pragma once

#include "platform/Facility.h"

// Whether this process may synthesise input into other applications.
class InputTrust : public Facility
{
public:
    virtual bool isTrusted() const = 0;
    // Opens whatever lets the user grant the right; false when this platform has nothing to open.
    virtual bool openSettings() = 0;
};
