#pragma once

#include <QString>

// Every facility says whether this session can serve it, and why not, so callers can tell the user instead of
// failing silently.
class Facility
{
public:
    virtual ~Facility() = default;
    virtual bool isAvailable() const { return true; }
    virtual QString unavailableReason() const { return {}; }
};
