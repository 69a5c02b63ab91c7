/*
 * Stores the handler set; each trigger calls its handler only if one is set, so firing before
 * setHandlers does nothing.
 */
#pragma once

#include "platform/PowerEvents.h"

// Tests fire the events the system would send.
class FakePowerEvents : public PowerEvents
{
public:
    void setHandlers(Handlers handlers) override { m_handlers = std::move(handlers); }
    void sleep() { fire(m_handlers.willSleep); }
    void wake() { fire(m_handlers.didWake); }
    void lock() { fire(m_handlers.screenLocked); }
    void unlock() { fire(m_handlers.screenUnlocked); }

private:
    static void fire(const std::function<void()>& f)
    {
        if (f) {
            f();
        }
    }
    Handlers m_handlers;
};
