/*
 * Tests how NetworkManager's readings become network status reports. The mapping from its State,
 * Metered and PrimaryConnectionType values is checked on its own. The status object is then run
 * against a fake NetworkManager on a private message bus, beside a probe that stands for the
 * network interfaces. It reports from that probe, polling on the fake scheduler, while
 * NetworkManager's service name has no owner. Reports are recorded as they come, so each test
 * checks their order and that none repeats.
 */
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "PrivateMessageBus.h"
#include "platform/linux/NetworkManagerReader.h"
#include "platform/linux/QtNetworkStatus.h"

namespace {

using Status = NetworkStatus::Status;
using NM = NetworkManagerReader;

// NetworkManager's main object as a client sees it: the three properties it is asked for, and its change signal.
class FakeNetworkManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State MEMBER state)
    Q_PROPERTY(uint Metered MEMBER metered)
    Q_PROPERTY(QString PrimaryConnectionType MEMBER primaryConnectionType)
    // Something else NetworkManager publishes, which must change nothing.
    Q_PROPERTY(uint Connectivity MEMBER connectivity)

public:
    // The defaults read as connected, unmetered and over wireless, which gives a satisfied, not
    // cellular report.
    uint state = NM::ConnectedGlobal;
    uint metered = NM::MeteredGuessNo;
    QString primaryConnectionType = QStringLiteral("802-11-wireless");
    // Only used to show that a change to a property outside the three adds no report.
    uint connectivity = 4;
};

// Names of the three connections opened on the private bus; a QDBusConnection built later from one
// of these names reuses that connection.
const QString clientName = QStringLiteral("network-manager-test-client");
const QString serviceName = QStringLiteral("network-manager-test-service");
// The impostor's connection never owns NetworkManager's service name, so its signals must be
// ignored.
const QString impostorName = QStringLiteral("network-manager-test-impostor");

// One callback: the status passed in, and isCellular as it stands at that moment, so a change of
// cost alone shows as a new Report.
struct Report
{
    Status status;
    bool cellular;
    bool operator==(const Report&) const = default;
};

void PrintTo(const Report& r, std::ostream* os)
{
    *os << "{" << int(r.status) << (r.cellular ? ", cellular}" : "}");
}

// NetworkManager on a message bus of the test's own, so that no real system bus is touched; the interfaces the
// fallback polls are the test's to decide.
class NetworkManagerStatusTest : public ::testing::Test
{
protected:
    // The fake platform is installed before the skip check, so the fallback polls on the scheduler
    // the tests advance by hand. Where dbus-daemon is missing, the test is skipped rather than
    // failed.
    void SetUp() override
    {
        m_platform = &FakePlatform::installFresh();
        if (PrivateMessageBus::daemon().isEmpty()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        ASSERT_TRUE(m_bus.start()) << m_bus.error().toStdString();
        const QString address = m_bus.address();
        for (const QString& name : {clientName, serviceName, impostorName}) {
            ASSERT_TRUE(QDBusConnection::connectToBus(address, name).isConnected());
        }
        // ExportAllProperties lets the client read the fake's properties through the standard
        // Properties interface. The object is on the path from the start, but the service name is
        // claimed only by runNetworkManager.
        ASSERT_TRUE(QDBusConnection(serviceName)
                        .registerObject(NM::path, &m_networkManager, QDBusConnection::ExportAllProperties));
    }

    void TearDown() override
    {
        // The status object goes first, while the client connection it was given is still open and
        // the bus still runs.
        m_status.reset();
        QDBusConnection(serviceName).unregisterObject(NM::path);
        for (const QString& name : {clientName, serviceName, impostorName}) {
            QDBusConnection::disconnectFromBus(name);
        }
        m_bus.stop();
    }

    void runNetworkManager() { ASSERT_TRUE(QDBusConnection(serviceName).registerService(NM::service)); }
    void stopNetworkManager() { ASSERT_TRUE(QDBusConnection(serviceName).unregisterService(NM::service)); }

    void start()
    {
        // The poll interval matches the advance(5.0) below; the probe returns m_interfaceUsable as
        // it is at each poll.
        QtNetworkStatus::Options options;
        options.busName = clientName;
        options.probe = [this] { return m_interfaceUsable; };
        options.pollSeconds = 5.0;
        m_status = std::make_unique<QtNetworkStatus>(options);
        m_status->start([this](Status s) { m_reports.append({s, m_status->isCellular()}); });
    }

    // Sends a change signal from `sender` and waits until the bus has taken it: whatever that connection sends next
    // reaches the client after it.
    static void announce(const QString& sender, const QString& interface, const QVariantMap& changed)
    {
        QDBusMessage signal = QDBusMessage::createSignal(NM::path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // PropertiesChanged carries the interface whose properties changed, the new values and an
        // empty list of invalidated names.
        signal << interface << changed << QStringList{};
        QDBusConnection bus(sender);
        ASSERT_TRUE(bus.send(signal));
        // A blocking call on the same connection: the daemon answers only after handling the
        // signal sent before it, so the round trip matters and the result does not.
        bus.interface()->isServiceRegistered(NM::service);
    }

    void announce(const QVariantMap& changed) { announce(serviceName, NM::interface, changed); }

    bool waitForReports(qsizetype count)
    {
        return QTest::qWaitFor([&] { return m_reports.size() >= count; }, 10000);
    }
    bool waitForNetworkManager(bool used)
    {
        return QTest::qWaitFor([&] { return m_status->usesNetworkManager() == used; }, 10000);
    }

    FakeScheduler& scheduler() { return m_platform->fakeScheduler(); }

    FakePlatform* m_platform = nullptr;
    FakeNetworkManager m_networkManager;
    bool m_interfaceUsable = true;
    std::unique_ptr<QtNetworkStatus> m_status;
    QList<Report> m_reports;

private:
    PrivateMessageBus m_bus;
};

} // namespace

TEST(NetworkManagerReader, MapsStatesAndCost)
{
    // Connected at any scope counts as satisfied, and disconnected or asleep as unsatisfied.
    // Connecting, disconnecting and any raw value without a constant of its own give unknown.
    const struct
    {
        uint state;
        Status status;
    } states[] = {
        {NM::ConnectedGlobal, Status::Satisfied},
        {NM::ConnectedSite, Status::Satisfied},
        {NM::ConnectedLocal, Status::Satisfied},
        {NM::Disconnected, Status::Unsatisfied},
        {NM::Asleep, Status::Unsatisfied},
        {NM::Connecting, Status::Unknown},
        {NM::Disconnecting, Status::Unknown},
        {NM::Unknown, Status::Unknown},
        {65, Status::Unknown},
    };
    for (const auto& c : states) {
        EXPECT_EQ(NM::statusFor(c.state), c.status) << "state " << c.state;
    }

    // A connection is cellular when NetworkManager says or guesses it is metered, whatever its
    // type, or when its type is gsm or cdma, whatever the metering. Unknown metering with any
    // other type, empty included, is not cellular.
    const struct
    {
        uint metered;
        const char* type;
        bool cellular;
    } costs[] = {
        {NM::MeteredYes, "802-3-ethernet", true},
        {NM::MeteredGuessYes, "802-11-wireless", true},
        {NM::MeteredNo, "gsm", true},
        {NM::MeteredGuessNo, "cdma", true},
        {NM::MeteredNo, "802-11-wireless", false},
        {NM::MeteredGuessNo, "bluetooth", false},
        {NM::MeteredUnknown, "", false},
        {NM::MeteredUnknown, "vpn", false},
    };
    for (const auto& c : costs) {
        EXPECT_EQ(NM::isCellular(c.metered, QString::fromLatin1(c.type)), c.cellular)
            << "metered " << c.metered << ", type " << c.type;
    }
}

TEST_F(NetworkManagerStatusTest, ReadsNetworkManagerInsteadOfTheInterfaces)
{
    m_networkManager.metered = NM::MeteredYes;
    // An unusable probe makes the interfaces' first report differ from NetworkManager's, so both
    // can be seen.
    m_interfaceUsable = false;
    runNetworkManager();
    start();
    // The interfaces answer at once; NetworkManager's reading replaces them when it comes.
    ASSERT_EQ(m_reports, (QList<Report>{{Status::Unsatisfied, false}}));
    ASSERT_TRUE(waitForReports(2));
    EXPECT_TRUE(m_status->usesNetworkManager());
    EXPECT_EQ(m_reports, (QList<Report>{{Status::Unsatisfied, false}, {Status::Satisfied, true}}));
    EXPECT_EQ(scheduler().pendingCount(), 0) << "no polling while NetworkManager answers";
}

TEST_F(NetworkManagerStatusTest, ReportsEachChangeOnceAndOnlyNetworkManagersOwn)
{
    runNetworkManager();
    start();
    // With the probe usable, the interfaces and NetworkManager both read satisfied and not
    // cellular, so NetworkManager's first reading adds no second report.
    ASSERT_TRUE(waitForNetworkManager(true));
    ASSERT_EQ(m_reports, (QList<Report>{{Status::Satisfied, false}}));

    announce({{QStringLiteral("State"), uint(NM::Disconnected)}});
    ASSERT_TRUE(waitForReports(2));
    // None of these changes what the listener sees.
    announce({{QStringLiteral("State"), uint(NM::Asleep)}, {QStringLiteral("Connectivity"), 1u}});
    announce(serviceName, QStringLiteral("org.freedesktop.NetworkManager.Device"),
             {{QStringLiteral("State"), uint(NM::ConnectedGlobal)}});
    announce(impostorName, NM::interface, {{QStringLiteral("State"), uint(NM::ConnectedGlobal)}});
    // A primary connection over the mobile network is a change of its own.
    announce({{QStringLiteral("PrimaryConnectionType"), QStringLiteral("gsm")}});
    // The gsm change can only be report three if none of the signals before it added one. announce
    // delivers each of them first, and Asleep maps to unsatisfied just as Disconnected does.
    ASSERT_TRUE(waitForReports(3));
    announce({{QStringLiteral("State"), uint(NM::ConnectedSite)}});
    ASSERT_TRUE(waitForReports(4));

    EXPECT_EQ(m_reports, (QList<Report>{{Status::Satisfied, false},
                                        {Status::Unsatisfied, false},
                                        {Status::Unsatisfied, true},
                                        {Status::Satisfied, true}}));
}

TEST_F(NetworkManagerStatusTest, FollowsNetworkManagerStoppingAndStarting)
{
    // Setting the state before NetworkManager runs makes its first reading differ from the probe's
    // satisfied.
    m_networkManager.state = NM::Disconnected;
    start();
    // Nothing on the bus: the interfaces are polled.
    ASSERT_EQ(m_reports, (QList<Report>{{Status::Satisfied, false}}));
    EXPECT_EQ(scheduler().pendingCount(), 1);

    runNetworkManager();
    ASSERT_TRUE(waitForReports(2));
    EXPECT_TRUE(m_status->usesNetworkManager());
    EXPECT_EQ(m_reports.last(), (Report{Status::Unsatisfied, false}));
    EXPECT_EQ(scheduler().pendingCount(), 0);

    // Giving up the name sends the client back to the interfaces, whose probe reads satisfied at
    // once.
    stopNetworkManager();
    ASSERT_TRUE(waitForReports(3));
    EXPECT_FALSE(m_status->usesNetworkManager());
    EXPECT_EQ(m_reports.last(), (Report{Status::Satisfied, false}));
    m_interfaceUsable = false;
    // Advancing by the poll interval fires the waiting poll, which now finds the probe unusable.
    scheduler().advance(5.0);
    EXPECT_EQ(m_reports.last(), (Report{Status::Unsatisfied, false})) << "the interfaces are polled again";

    m_networkManager.state = NM::ConnectedLocal;
    // The state is read afresh: ConnectedLocal gives satisfied and polling stops, and the count of
    // five shows that no reading was reported twice.
    runNetworkManager();
    ASSERT_TRUE(waitForReports(5));
    EXPECT_EQ(m_reports.last(), (Report{Status::Satisfied, false}));
    EXPECT_EQ(scheduler().pendingCount(), 0);
    EXPECT_EQ(m_reports.size(), 5);
}

#include "NetworkManagerStatusTest.moc"
