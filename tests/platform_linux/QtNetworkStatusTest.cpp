/*
 * Tests network status on Linux: the static interface check is table-tested, and the polling
 * fallback runs with NetworkManager turned off and a probe that the test controls through
 * m_interfaceUsable. The fresh fake platform supplies the scheduler, so each 5 s poll runs only
 * when the test advances it. start reports once straight away, then only on a change.
 */
#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "platform/linux/QtNetworkStatus.h"

namespace {

using Status = NetworkStatus::Status;

// The fallback on interfaces the test decides about.
class QtNetworkStatusFallbackTest : public ::testing::Test
{
protected:
    void SetUp() override { m_platform = &FakePlatform::installFresh(); }

    // The probe reads the fixture flag on every call, so changing m_interfaceUsable mid-test
    // changes what the next poll sees.
    std::unique_ptr<QtNetworkStatus> makeStatus()
    {
        QtNetworkStatus::Options options;
        options.useNetworkManager = false;
        options.probe = [this] { return m_interfaceUsable; };
        options.pollSeconds = 5.0;
        return std::make_unique<QtNetworkStatus>(options);
    }

    FakeScheduler& scheduler() { return m_platform->fakeScheduler(); }

    FakePlatform* m_platform = nullptr;
    bool m_interfaceUsable = true;
};

} // namespace

TEST(QtNetworkStatus, UsableInterfaceIsUpRunningNotLoopbackWithAnAddress)
{
    using F = QNetworkInterface::InterfaceFlag;
    // Usable needs up and running together, no loopback flag and at least one address; extra flags
    // such as broadcast do not matter.
    const QNetworkInterface::InterfaceFlags upRunning = QNetworkInterface::InterfaceFlags(F::IsUp) | F::IsRunning;
    const struct
    {
        QNetworkInterface::InterfaceFlags flags;
        qsizetype addresses;
        bool usable;
    } cases[] = {
        {upRunning, 1, true},
        {upRunning | F::CanBroadcast | F::CanMulticast, 3, true},
        {upRunning | F::IsLoopBack, 2, false},
        {upRunning, 0, false},
        {QNetworkInterface::InterfaceFlags(F::IsUp), 1, false},
        {QNetworkInterface::InterfaceFlags(F::IsRunning), 1, false},
        {{}, 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QtNetworkStatus::isUsableInterface(c.flags, c.addresses), c.usable)
            << int(c.flags) << " with " << c.addresses << " addresses";
    }
}

TEST_F(QtNetworkStatusFallbackTest, ReportsAtStartAndThenOnlyChanges)
{
    auto status = makeStatus();
    QList<Status> reports;
    status->start([&](Status s) { reports.append(s); });
    EXPECT_FALSE(status->usesNetworkManager());
    EXPECT_TRUE(status->isAvailable());
    ASSERT_EQ(reports, QList<Status>{Status::Satisfied});
    EXPECT_FALSE(status->isCellular());

    scheduler().advance(5.0);
    EXPECT_EQ(reports.size(), 1) << "no change, no report";

    m_interfaceUsable = false;
    // status() asks the probe directly, so it sees the change before any poll has reported it.
    EXPECT_EQ(status->status(), Status::Unsatisfied);
    // 4.9 s is short of the 5 s poll; the remaining 0.1 s triggers it and the change is reported.
    scheduler().advance(4.9);
    EXPECT_EQ(reports.size(), 1);
    scheduler().advance(0.1);
    EXPECT_EQ(reports, (QList<Status>{Status::Satisfied, Status::Unsatisfied}));

    m_interfaceUsable = true;
    scheduler().advance(5.0);
    EXPECT_EQ(reports, (QList<Status>{Status::Satisfied, Status::Unsatisfied, Status::Satisfied}));
}

TEST_F(QtNetworkStatusFallbackTest, StartsUnsatisfiedWithoutInterfaces)
{
    m_interfaceUsable = false;
    auto status = makeStatus();
    QList<Status> reports;
    status->start([&](Status s) { reports.append(s); });
    EXPECT_EQ(reports, QList<Status>{Status::Unsatisfied});
}

TEST_F(QtNetworkStatusFallbackTest, PollingStopsWithTheObject)
{
    auto status = makeStatus();
    int reports = 0;
    status->start([&](Status) { ++reports; });
    // After start exactly one poll is pending; destroying the object removes it, so no second
    // report can arrive.
    ASSERT_EQ(scheduler().pendingCount(), 1);
    status.reset();
    EXPECT_EQ(scheduler().pendingCount(), 0);
    m_interfaceUsable = false;
    scheduler().advance(10.0);
    EXPECT_EQ(reports, 1);
}
