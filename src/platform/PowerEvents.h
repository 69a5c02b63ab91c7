#pragma once

#include <functional>

#include "platform/Facility.h"

// System sleep and wake, screen lock and unlock.
class PowerEvents : public Facility
{
public:
    struct Handlers
    {
        std::function<void()> willSleep;
        std::function<void()> didWake;
        std::function<void()> screenLocked;
        std::function<void()> screenUnlocked;
    };
    virtual void setHandlers(Handlers handlers) = 0;
};
