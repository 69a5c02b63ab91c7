#include <QCoreApplication>
#include <QList>
#include <csignal>
#include <gtest/gtest.h>

#include "platform/linux/UnixQuitSignals.h"

namespace {

// The notifier fires on the event loop; a few turns are plenty once the signal has been written.
void turnEventLoop()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

TEST(UnixQuitSignals, EachQuitSignalReachesTheHandlerOnTheEventLoop)
{
    QList<int> received;
    const auto watcher = UnixQuitSignals::install([&](int signal) { received.append(signal); });
    ASSERT_TRUE(watcher);
    for (const int signal : UnixQuitSignals::quitSignals) {
        ASSERT_EQ(std::raise(signal), 0);
    }
    // Nothing runs inside the signal handler itself.
    EXPECT_TRUE(received.isEmpty());
    turnEventLoop();
    EXPECT_EQ(received, (QList<int>{SIGTERM, SIGINT, SIGHUP}));
}

TEST(UnixQuitSignals, OneWatcherAtATimeAndTheOldHandlersComeBack)
{
    struct sigaction before = {};
    ::sigaction(SIGTERM, nullptr, &before);
    {
        const auto watcher = UnixQuitSignals::install([](int) {});
        ASSERT_TRUE(watcher);
        EXPECT_FALSE(UnixQuitSignals::install([](int) {}));
    }
    struct sigaction after = {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    // A new watcher can be installed once the first has gone.
    EXPECT_TRUE(UnixQuitSignals::install([](int) {}));
}

} // namespace
