#include <gtest/gtest.h>

#include "FakeNetworkStatus.h"
#include "FakePlatform.h"
#include "LogCapture.h"
#include "core/NetworkMonitor.h"
#include "platform/Unavailable.h"

namespace {

using Status = NetworkMonitor::Status;

const QString kConnected = QStringLiteral("***DETECTED ACTIVE NETWORK CONNECTION***");
const QString kDisconnected = QStringLiteral("***NO NETWORK CONNECTION DETECTED***");

class NetworkMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_platform = &FakePlatform::installFresh();
        monitor().resetForTesting();
    }
    void TearDown() override { monitor().resetForTesting(); }

    static NetworkMonitor& monitor() { return NetworkMonitor::shared(); }
    FakeNetworkStatus& network() { return m_platform->fakeNetworkStatus(); }

    FakePlatform* m_platform = nullptr;
};

} // namespace

TEST_F(NetworkMonitorTest, NotSatisfiedBeforeTheFirstUpdate)
{
    EXPECT_EQ(monitor().status(), Status::RequiresConnection);
    EXPECT_TRUE(monitor().isReachableOnCellular());
    EXPECT_FALSE(network().isStarted());
}

TEST_F(NetworkMonitorTest, EveryUpdateSetsStatusAndWritesTwoLines)
{
    const struct
    {
        Status reported;
        bool expensive;
        Status seen;
        QString connectionLine;
    } updates[] = {
        {Status::Satisfied, false, Status::Satisfied, kConnected},
        {Status::Unsatisfied, false, Status::Unsatisfied, kDisconnected},
        {Status::Satisfied, true, Status::Satisfied, kConnected},
        {Status::RequiresConnection, false, Status::RequiresConnection, kDisconnected},
        // A backend that cannot tell does not block dictation: the request itself fails when offline.
        {Status::Unknown, false, Status::Satisfied, kConnected},
    };

    LogCapture capture(LogLevel::Info);
    network().setStatus(Status::Satisfied);
    monitor().startMonitoring();
    EXPECT_EQ(network().startCount(), 1);
    QStringList expected{kConnected, QStringLiteral("Is path expensive: false")};
    EXPECT_EQ(capture.messages(), expected);

    for (const auto& update : updates) {
        network().setStatus(update.reported, update.expensive);
        EXPECT_EQ(monitor().status(), update.seen);
        EXPECT_EQ(monitor().isReachableOnCellular(), update.expensive);
        expected << update.connectionLine
                 << QStringLiteral("Is path expensive: ") +
                        (update.expensive ? QStringLiteral("true") : QStringLiteral("false"));
    }
    EXPECT_EQ(capture.messages(), expected);
}

TEST_F(NetworkMonitorTest, LosingTheNetworkHoldsUntilItReturns)
{
    monitor().startMonitoring();
    ASSERT_EQ(monitor().status(), Status::Satisfied);
    network().setStatus(Status::Unsatisfied);
    EXPECT_NE(monitor().status(), Status::Satisfied);
    network().setStatus(Status::Satisfied);
    EXPECT_EQ(monitor().status(), Status::Satisfied);
}

TEST_F(NetworkMonitorTest, WithoutANetworkFacilityTheNetworkCountsAsUsable)
{
    m_platform->setNetworkStatus(Unavailable::networkStatus(QStringLiteral("no backend in this session")));
    LogCapture capture(LogLevel::Info);
    monitor().startMonitoring();
    EXPECT_EQ(monitor().status(), Status::Satisfied);
    EXPECT_FALSE(monitor().isReachableOnCellular());
    EXPECT_TRUE(capture.messages().contains(kConnected));
}

TEST_F(NetworkMonitorTest, UpdatesFromBeforeAResetAreIgnored)
{
    monitor().startMonitoring();
    monitor().resetForTesting();
    network().setStatus(Status::Satisfied);
    EXPECT_EQ(monitor().status(), Status::RequiresConnection);
}
