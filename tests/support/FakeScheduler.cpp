#include "FakeScheduler.h"

#include <algorithm>
#include <limits>

namespace {

// Numbered across every fake scheduler of the program, as the program's one scheduler never hands out an id twice:
// each test installs a fresh set, and what outlives a test (a shared client's pending call) cancels its timer on
// whichever scheduler is current by then, which must not be another test's timer of the same number.
Scheduler::TimerId nextTimerId()
{
    static Scheduler::TimerId next = 1;
    return next++;
}

} // namespace

Scheduler::TimerId FakeScheduler::after(double seconds, Task task, QObject* context)
{
    return add(seconds, std::move(task), context, false);
}

Scheduler::TimerId FakeScheduler::every(double seconds, Task task, QObject* context)
{
    return add(seconds, std::move(task), context, true);
}

Scheduler::TimerId FakeScheduler::add(double seconds, Task task, QObject* context, bool repeat)
{
    const TimerId id = nextTimerId();
    const double interval = std::max(0.0, seconds);
    m_timers.emplace(
        id, Timer{m_now + interval, interval, repeat, context != nullptr, QPointer<QObject>(context), std::move(task)});
    return id;
}

void FakeScheduler::cancel(TimerId id)
{
    m_timers.erase(id);
}

bool FakeScheduler::isActive(TimerId id) const
{
    return m_timers.count(id) != 0;
}

double FakeScheduler::nextDueIn() const
{
    if (m_timers.empty()) {
        return -1;
    }
    double earliest = std::numeric_limits<double>::max();
    for (const auto& [id, t] : m_timers) {
        earliest = std::min(earliest, t.due);
    }
    return std::max(0.0, earliest - m_now);
}

void FakeScheduler::advance(double seconds)
{
    const double target = m_now + std::max(0.0, seconds);
    // A tiny tolerance so that sums of 0.1 steps reach the due time they were meant to reach.
    const double epsilon = 1e-9;
    while (true) {
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->second.due <= target + epsilon && (next == m_timers.end() || it->second.due < next->second.due)) {
                next = it;
            }
        }
        if (next == m_timers.end()) {
            break;
        }
        m_now = std::max(m_now, next->second.due);
        const TimerId id = next->first;
        Timer& timer = next->second;
        if (timer.hasContext && timer.context.isNull()) {
            m_timers.erase(next);
            continue;
        }
        Task task = timer.task;
        if (timer.repeat) {
            // Guard against zero intervals spinning for ever.
            timer.due += std::max(timer.interval, 1e-6);
        } else {
            m_timers.erase(next);
        }
        (void)id;
        task();
    }
    m_now = std::max(m_now, target);
}
