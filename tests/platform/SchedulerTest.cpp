/*
 * Tests the Scheduler interface in two forms. FakeScheduler runs tasks against a simulated clock
 * that only advance() moves. QtScheduler runs them on the real Qt event loop. The fake tests pin
 * down due order, repeats, cancelling, tasks scheduled from inside a task, dropped contexts, and
 * that timer ids from one scheduler don't reach another.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <gtest/gtest.h>
#include <memory>

#include "FakeScheduler.h"
#include "platform/QtScheduler.h"

// Advances add up: 0.49 reaches only the 0.1 task, and the next 0.51 brings the clock to 1.0,
// which runs both the 0.5 task and the 1.0 task due exactly then, in due order.
TEST(FakeScheduler, RunsTasksInDueOrderAndOnlyWhenDue)
{
    FakeScheduler s;
    QStringList order;
    s.after(0.5, [&] { order << "b"; });
    s.after(0.1, [&] { order << "a"; });
    s.after(1.0, [&] { order << "c"; });
    s.advance(0.49);
    EXPECT_EQ(order, QStringList{"a"});
    s.advance(0.51);
    EXPECT_EQ(order, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(s.pendingCount(), 0);
}

TEST(FakeScheduler, RepeatingTaskRunsEachIntervalUntilCancelled)
{
    FakeScheduler s;
    int runs = 0;
    // With a 0.02 interval, advancing 0.1 gives runs at 0.02, 0.04, 0.06, 0.08 and 0.10, so a run
    // due exactly at the end of an advance counts.
    const auto id = s.every(0.02, [&] { ++runs; });
    s.advance(0.1);
    EXPECT_EQ(runs, 5);
    s.cancel(id);
    s.advance(1.0);
    EXPECT_EQ(runs, 5);
    EXPECT_FALSE(s.isActive(id));
}

TEST(FakeScheduler, TaskScheduledByATaskRunsInTheSameAdvanceWhenDue)
{
    FakeScheduler s;
    QStringList order;
    // The inner task is scheduled at 0.1 and due at 0.1 + 0.25 = 0.35, the very end of the one
    // advance, so advance must pick up tasks added while it runs.
    s.after(0.1, [&] {
        order << "paste";
        s.after(0.25, [&] { order << "keystroke"; });
    });
    s.advance(0.35);
    EXPECT_EQ(order, (QStringList{"paste", "keystroke"}));
}

TEST(FakeScheduler, TaskWhoseContextDiedIsDropped)
{
    FakeScheduler s;
    int runs = 0;
    auto context = std::make_unique<QObject>();
    // The third argument ties the task to a QObject, and destroying that object before the task is
    // due must keep it from running.
    s.after(
        0.5, [&] { ++runs; }, context.get());
    context.reset();
    s.advance(1.0);
    EXPECT_EQ(runs, 0);
}

// Every test installs a fresh fake set, while objects that live for the whole program (the shared HTTP client's
// calls, for one) may still hold a timer of an earlier test's scheduler and cancel it on the current one.
TEST(FakeScheduler, ATimerOfAnEarlierSchedulerNamesNothingOnALaterOne)
{
    auto earlier = std::make_unique<FakeScheduler>();
    const Scheduler::TimerId stale = earlier->after(60.0, [] {});
    earlier.reset();

    FakeScheduler later;
    int runs = 0;
    const Scheduler::TimerId id = later.after(1.5, [&] { ++runs; });
    // Cancelling the earlier scheduler's id must leave the later scheduler's own timer active and
    // running once.
    later.cancel(stale);
    EXPECT_TRUE(later.isActive(id));
    later.advance(1.5);
    EXPECT_EQ(runs, 1);
}

TEST(QtScheduler, OneShotRunsOnceAndCancelledNever)
{
    QtScheduler s;
    int fired = 0;
    int cancelled = 0;
    s.after(0.0, [&] { ++fired; });
    const auto id = s.after(0.0, [&] { ++cancelled; });
    s.cancel(id);
    QElapsedTimer clock;
    clock.start();
    // Pumps the event loop in 10 ms slices, for up to 5 s, until the zero-delay task fires. The
    // extra processEvents afterwards gives a cancelled task or a second firing the chance to show
    // up.
    while (fired == 0 && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(cancelled, 0);
}
