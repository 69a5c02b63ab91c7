/*
 * Implements Scheduler with one heap-allocated QTimer per request, tracked by id until it fires
 * once, is cancelled, or its context dies.
 */
#pragma once

#include <QObject>
#include <map>

#include "platform/Scheduler.h"

class QTimer;

// The real scheduler: main-thread QTimers.
class QtScheduler : public Scheduler
{
public:
    QtScheduler();
    ~QtScheduler() override;

    TimerId after(double seconds, Task task, QObject* context = nullptr) override;
    TimerId every(double seconds, Task task, QObject* context = nullptr) override;
    void cancel(TimerId id) override;
    bool isActive(TimerId id) const override;
    double now() const override;

private:
    TimerId start(double seconds, Task task, QObject* context, bool repeat);

    TimerId m_nextId = 1;
    // Owns the pending timers; isActive() is true exactly while an id is here.
    std::map<TimerId, QTimer*> m_timers;
};
