#pragma once

#include <QPointer>
#include <map>

#include "platform/Scheduler.h"

// Virtual time: nothing runs until the test advances the clock.
class FakeScheduler : public Scheduler
{
public:
    TimerId after(double seconds, Task task, QObject* context = nullptr) override;
    TimerId every(double seconds, Task task, QObject* context = nullptr) override;
    void cancel(TimerId id) override;
    bool isActive(TimerId id) const override;
    double now() const override { return m_now; }

    // Runs, in time order, everything due up to now + seconds (tasks scheduled meanwhile included).
    void advance(double seconds);
    // Runs everything due now, without moving the clock.
    void runDue() { advance(0.0); }
    void setNow(double secondsSince1970) { m_now = secondsSince1970; }
    int pendingCount() const { return static_cast<int>(m_timers.size()); }
    // Seconds until the earliest pending task, or -1 when nothing is pending.
    double nextDueIn() const;

private:
    struct Timer
    {
        double due = 0;
        double interval = 0;
        bool repeat = false;
        bool hasContext = false;
        QPointer<QObject> context;
        Task task;
    };
    TimerId add(double seconds, Task task, QObject* context, bool repeat);

    double m_now = 1'700'000'000.0;
    std::map<TimerId, Timer> m_timers;
};
