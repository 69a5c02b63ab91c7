#pragma once

#include <optional>

#include "platform/Scheduler.h"

// Debug logging is promised to end 24 hours after it was switched on: debug lines can hold dictated text, and the
// log is uploaded on request. Start-up returns a stale debug level to info; this ends it on time while the program
// keeps running. Armed at start and whenever the level is switched to debug; main thread only.
class DebugLoggingExpiry
{
public:
    static DebugLoggingExpiry& shared();

    DebugLoggingExpiry(const DebugLoggingExpiry&) = delete;
    DebugLoggingExpiry& operator=(const DebugLoggingExpiry&) = delete;

    // Seconds between checks while debug logging is on, so that a suspended computer does not stretch the day.
    static constexpr double checkInterval = 600.0;

    // Reads the stored level and "debugEnabledDate" and waits for the end of the day they promise; with the level
    // at info nothing waits.
    void arm();
    bool isArmed() const;
    // Forgets a timer of an earlier platform. For tests.
    void resetForTesting();

private:
    DebugLoggingExpiry() = default;
    void check();
    void cancel();

    std::optional<Scheduler::TimerId> m_timer;
    // The scheduler the timer belongs to: timer ids of another one must not be cancelled.
    const Scheduler* m_scheduler = nullptr;
};
