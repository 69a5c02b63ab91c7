/*
 * Runs delayed and repeating tasks on a QTimer created per request, each keyed in m_timers by an
 * increasing id. after() and every() share start() and differ only in whether the timer repeats. A
 * timer leaves the map when it is cancelled, when its one-shot fires, or when its context dies.
 */
#include "platform/QtScheduler.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <cmath>

QtScheduler::QtScheduler() = default;

QtScheduler::~QtScheduler()
{
    // Pending timers are deleted directly, taking their connections with them, so no task runs
    // afterwards.
    for (auto& [id, timer] : m_timers) {
        delete timer;
    }
}

Scheduler::TimerId QtScheduler::after(double seconds, Task task, QObject* context)
{
    return start(seconds, std::move(task), context, false);
}

Scheduler::TimerId QtScheduler::every(double seconds, Task task, QObject* context)
{
    return start(seconds, std::move(task), context, true);
}

Scheduler::TimerId QtScheduler::start(double seconds, Task task, QObject* context, bool repeat)
{
    const TimerId id = m_nextId++;
    auto* timer = new QTimer();
    timer->setSingleShot(!repeat);
    timer->setTimerType(Qt::PreciseTimer);
    // Negative delays become zero and seconds round to whole milliseconds: 0.0015 s gives
    // lround(1.5) = 2 ms.
    timer->setInterval(static_cast<int>(std::lround(std::max(0.0, seconds) * 1000.0)));
    const bool hasContext = context != nullptr;
    // hasContext keeps a null context from reading as a destroyed one.
    QPointer<QObject> guard(context);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, repeat, hasContext, guard, task = std::move(task)]() {
        if (hasContext && guard.isNull()) {
            cancel(id);
            return;
        }
        // Keep a copy: a one-shot task is released before it runs so that it may schedule or cancel freely.
        Task run = task;
        if (!repeat) {
            cancel(id);
        }
        run();
    });
    m_timers.emplace(id, timer);
    timer->start();
    return id;
}

void QtScheduler::cancel(TimerId id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end()) {
        return;
    }
    QTimer* timer = it->second;
    m_timers.erase(it);
    timer->stop();
    // The timer may be the one whose timeout is running right now.
    timer->deleteLater();
}

bool QtScheduler::isActive(TimerId id) const
{
    return m_timers.count(id) != 0;
}

double QtScheduler::now() const
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}
