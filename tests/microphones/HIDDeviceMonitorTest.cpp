#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <gtest/gtest.h>
#include <thread>

#include "FakeDialogs.h"
#include "HidTestSupport.h"
#include "LogCapture.h"
#include "microphones/HIDDeviceMonitor.h"
#include "microphones/HIDMonitor.h"

namespace {

// The watcher's steps, driven one at a time on the test's thread.
class HIDDeviceMonitorStepsTest : public HidTest
{
protected:
    void SetUp() override
    {
        HidTest::SetUp();
        m_monitor.setSink([this](const HIDEvent& event) { events.append(event); });
    }

    QList<HIDEvent::Kind> kinds() const
    {
        QList<HIDEvent::Kind> out;
        for (const HIDEvent& event : events) {
            out.append(event.kind);
        }
        return out;
    }

    HIDDeviceMonitor m_monitor{HIDMonitor::supportedDevices(), HIDMonitor::kReportSize};
    QList<HIDEvent> events;
};

using Kind = HIDEvent::Kind;

TEST_F(HIDDeviceMonitorStepsTest, EachPluggedInterfaceIsAnnouncedOnceWithItsRecord)
{
    // One microphone with two interfaces; the first is listed once per top-level collection.
    const QString location = QStringLiteral("1-2");
    hid().plug(FakeHidBackend::device(QStringLiteral("/dev/hidraw0"), 0x0911, 0x0C1C, QStringLiteral("SpeechMike III"),
                                      9, true, location));
    hid().plug(FakeHidBackend::device(QStringLiteral("/dev/hidraw0"), 0x0911, 0x0C1C, QStringLiteral("SpeechMike III"),
                                      9, true, location));
    hid().plug(FakeHidBackend::device(QStringLiteral("/dev/hidraw1"), 0x0911, 0x0C1C, QStringLiteral("SpeechMike III"),
                                      64, false, location));
    // Not one of the four.
    hid().plug(FakeHidBackend::device(QStringLiteral("/dev/hidraw2"), 0x046D, 0xC52B, QStringLiteral("Receiver"), 8));
    m_monitor.scan(hid());
    m_monitor.scan(hid());

    ASSERT_EQ(kinds(), (QList<Kind>{Kind::connected, Kind::connected}));
    const HIDDevice first = events[0].device;
    EXPECT_EQ(first.id, location);
    EXPECT_EQ(first.vendorId, 0x0911);
    EXPECT_EQ(first.productId, 0x0C1C);
    EXPECT_EQ(first.reportSize, 9);
    EXPECT_EQ(first.name, QStringLiteral("SpeechMike III"));
    EXPECT_TRUE(first.numberedReports);
    EXPECT_EQ(events[1].device.id, location);
    EXPECT_EQ(events[1].device.reportSize, 64);
    EXPECT_NE(first.device, events[1].device.device);
    EXPECT_EQ(hid().openCount(), 2);
}

TEST_F(HIDDeviceMonitorStepsTest, AnUnpluggedDeviceIsAnnouncedWithItsRecordAndClosed)
{
    hid().plug(deviceInfo(kPowerMic4, QStringLiteral("/dev/hidraw0")));
    hid().plug(deviceInfo(kPowerMicII, QStringLiteral("/dev/hidraw1")));
    m_monitor.scan(hid());
    hid().unplug(QStringLiteral("/dev/hidraw0"));
    m_monitor.scan(hid());

    ASSERT_EQ(kinds(), (QList<Kind>{Kind::connected, Kind::connected, Kind::removed}));
    EXPECT_EQ(events[2].device.id, events[0].device.id);
    EXPECT_EQ(events[2].device.device, events[0].device.device);
    EXPECT_EQ(hid().openCount(), 1);
    EXPECT_EQ(m_monitor.openDeviceCount(), 1);

    // Plugged in again, it is a new device with a new handle.
    hid().plug(deviceInfo(kPowerMic4, QStringLiteral("/dev/hidraw0")));
    m_monitor.scan(hid());
    ASSERT_EQ(events.size(), 4);
    EXPECT_EQ(events[3].kind, Kind::connected);
    EXPECT_NE(events[3].device.device, events[0].device.device);
}

TEST_F(HIDDeviceMonitorStepsTest, EachReportCarriesTheDeviceThatSentItAndItsExactLength)
{
    hid().plug(deviceInfo(kPowerMic4, QStringLiteral("/dev/hidraw0")));
    hid().plug(deviceInfo(kPowerMicII, QStringLiteral("/dev/hidraw1")));
    m_monitor.scan(hid());
    hid().pushReport(QStringLiteral("/dev/hidraw1"), bytes({0, 4, 0}));
    hid().pushReport(QStringLiteral("/dev/hidraw0"), bytes({128, 0, 0, 0, 0, 0, 0, 0, 1}));
    m_monitor.readReports(hid(), 0);

    ASSERT_EQ(kinds(), (QList<Kind>{Kind::connected, Kind::connected, Kind::report, Kind::report}));
    EXPECT_EQ(events[2].device.device, events[0].device.device);
    EXPECT_EQ(events[2].data.size(), 9);
    EXPECT_EQ(events[3].device.device, events[1].device.device);
    EXPECT_EQ(events[3].device.id, events[1].device.id);
    EXPECT_EQ(events[3].data, bytes({0, 4, 0}));
}

TEST_F(HIDDeviceMonitorStepsTest, ADeviceThatCannotBeOpenedIsLoggedOnceAndTakenWhenItCanBe)
{
    LogCapture logs;
    const QString path = QStringLiteral("/dev/hidraw0");
    hid().plug(deviceInfo(kPowerMic4, path));
    hid().failOpen(path, QStringLiteral("permission denied; install the udev rule"));
    m_monitor.scan(hid());
    m_monitor.scan(hid());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(hid().openCalls(path), 2);
    EXPECT_EQ(logs.messages().filter(QStringLiteral("udev rule")).size(), 1);

    hid().failOpen(path, QString());
    m_monitor.scan(hid());
    EXPECT_EQ(kinds(), QList<Kind>{Kind::connected});
}

TEST_F(HIDDeviceMonitorStepsTest, ARefusedDeviceIsReportedOnceUntilItGoesAway)
{
    const QString path = QStringLiteral("/dev/hidraw0");
    hid().plug(deviceInfo(kPowerMic4, path));
    hid().failOpen(QStringLiteral("/dev/hidraw0"), QStringLiteral("permission denied"), true);
    // Another failure is only logged: the user can do nothing about it.
    hid().plug(deviceInfo(kSpeechMikeIII, QStringLiteral("/dev/hidraw1")));
    hid().failOpen(QStringLiteral("/dev/hidraw1"), QStringLiteral("No such device"));
    m_monitor.scan(hid());
    m_monitor.scan(hid());
    ASSERT_EQ(kinds(), QList<Kind>{Kind::accessDenied});
    EXPECT_EQ(events[0].device.name, QStringLiteral("PowerMic 4"));
    EXPECT_EQ(events[0].device.path, path);
    EXPECT_EQ(events[0].device.device, 0u);

    hid().unplug(path);
    m_monitor.scan(hid());
    hid().plug(deviceInfo(kPowerMic4, path));
    m_monitor.scan(hid());
    EXPECT_EQ(kinds(), (QList<Kind>{Kind::accessDenied, Kind::accessDenied}));
}

TEST_F(HIDDeviceMonitorStepsTest, ClosingAllForgetsTheDevicesSoTheNextRunAnnouncesThemAgain)
{
    hid().plug(deviceInfo(kPowerMic4, QStringLiteral("/dev/hidraw0")));
    m_monitor.scan(hid());
    m_monitor.closeAll(hid());
    EXPECT_EQ(hid().openCount(), 0);
    m_monitor.scan(hid());
    EXPECT_EQ(kinds(), (QList<Kind>{Kind::connected, Kind::connected}));
}

// The watcher on its own thread, with its findings posted on the main thread.
class HIDMonitorThreadTest : public HidTest
{
protected:
    void SetUp() override
    {
        HidTest::SetUp();
        for (const QString& name : {HIDNotifications::deviceConnected, HIDNotifications::deviceDisconnected,
                                    HIDNotifications::dataReceived}) {
            m_tokens.append(NotificationCenter::shared().addObserver(
                name, nullptr, [this](const Notification& notification) { posted.append(notification); }));
        }
    }
    void TearDown() override
    {
        m_monitor.stopMonitoring();
        for (NotificationCenter::ObserverToken token : m_tokens) {
            NotificationCenter::shared().removeObserver(token);
        }
    }

    int count(const QString& name) const
    {
        int n = 0;
        for (const Notification& notification : posted) {
            n += notification.name == name ? 1 : 0;
        }
        return n;
    }
    // Waits on the watcher's thread, not on a clock: the limit only ends a test that has already failed.
    template <typename Predicate> bool processUntil(Predicate done)
    {
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return done();
    }
    // The same without running the event loop, so what the watcher posts stays queued.
    template <typename Predicate> static bool waitUntil(Predicate done)
    {
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired()) {
            std::this_thread::yield();
        }
        return done();
    }

    HIDMonitor m_monitor{0.01};
    QList<Notification> posted;
    QList<NotificationCenter::ObserverToken> m_tokens;
};

TEST_F(HIDMonitorThreadTest, ArrivalsReportsAndRemovalsArePostedOnTheMainThreadInOrder)
{
    const QString path = QStringLiteral("/dev/hidraw0");
    hid().plug(deviceInfo(kPowerMic4, path));
    m_monitor.startMonitoring();
    ASSERT_TRUE(processUntil([&] { return count(HIDNotifications::deviceConnected) == 1; }));
    const HIDDevice announced = posted[0].object.toMap().value(HIDNotifications::deviceKey).value<HIDDevice>();
    EXPECT_EQ(announced.name, QStringLiteral("PowerMic 4"));

    for (int i = 1; i <= 3; ++i) {
        hid().pushReport(path, bytes({128, 0, 0, 0, 0, 0, 0, 0, i}));
    }
    ASSERT_TRUE(processUntil([&] { return count(HIDNotifications::dataReceived) == 3; }));
    hid().unplug(path);
    ASSERT_TRUE(processUntil([&] { return count(HIDNotifications::deviceDisconnected) == 1; }));
    ASSERT_EQ(posted.size(), 5);
    for (int i = 1; i <= 3; ++i) {
        const QVariantMap object = posted[i].object.toMap();
        EXPECT_EQ(posted[i].name, HIDNotifications::dataReceived);
        EXPECT_EQ(object.value(HIDNotifications::dataKey).toByteArray(), bytes({128, 0, 0, 0, 0, 0, 0, 0, i}));
        EXPECT_EQ(object.value(HIDNotifications::deviceKey).toULongLong(), announced.device);
        EXPECT_EQ(object.value(HIDNotifications::idKey).toString(), announced.id);
    }
    const QVariantMap removal = posted[4].object.toMap();
    EXPECT_EQ(removal.value(HIDNotifications::idKey).toString(), announced.id);
    EXPECT_EQ(removal.value(HIDNotifications::deviceKey).toULongLong(), announced.device);
}

TEST_F(HIDMonitorThreadTest, AStartWhileRunningAddsNoSecondWatcher)
{
    const QString path = QStringLiteral("/dev/hidraw0");
    hid().plug(deviceInfo(kPowerMic4, path));
    m_monitor.startMonitoring();
    ASSERT_TRUE(processUntil([&] { return count(HIDNotifications::deviceConnected) == 1; }));
    m_monitor.startMonitoring();
    hid().pushReport(path, bytes({128, 0, 0, 0, 0, 0, 0, 0, 1}));
    ASSERT_TRUE(processUntil([&] { return count(HIDNotifications::dataReceived) == 1; }));
    m_monitor.stopMonitoring();
    QCoreApplication::processEvents();
    EXPECT_EQ(count(HIDNotifications::deviceConnected), 1);
    EXPECT_EQ(count(HIDNotifications::dataReceived), 1);
    EXPECT_EQ(hid().openCalls(path), 1);
}

TEST_F(HIDMonitorThreadTest, AStopClosesTheDevicesAndDropsWhatTheStoppedRunStillHadQueued)
{
    const QString path = QStringLiteral("/dev/hidraw0");
    hid().plug(deviceInfo(kPowerMic4, path));
    m_monitor.startMonitoring();
    // The first run announces, but the announcement has not reached the main thread when the watcher restarts.
    ASSERT_TRUE(waitUntil([&] { return hid().openCalls(path) == 1; }));
    m_monitor.stopMonitoring();
    EXPECT_FALSE(m_monitor.isMonitoring());
    EXPECT_EQ(hid().openCount(), 0);
    m_monitor.startMonitoring();
    ASSERT_TRUE(processUntil([&] { return hid().openCalls(path) == 2 && count(HIDNotifications::deviceConnected); }));
    m_monitor.stopMonitoring();
    QCoreApplication::processEvents();
    EXPECT_EQ(count(HIDNotifications::deviceConnected), 1);
    EXPECT_EQ(hid().openCount(), 0);
}

TEST_F(HIDMonitorThreadTest, AMicrophoneWithoutAccessIsExplainedToTheUserOncePerDevice)
{
    FakeDialogs& dialogs = platform().fakeDialogs();
    // Two interfaces of one microphone, refused alike.
    for (const QString& path : {QStringLiteral("/dev/hidraw0"), QStringLiteral("/dev/hidraw1")}) {
        hid().plug(FakeHidBackend::device(path, 0x0554, 0x0064, QStringLiteral("PowerMic 4"), 9, false,
                                          QStringLiteral("1-2")));
        hid().failOpen(path, QStringLiteral("permission denied"), true);
    }
    m_monitor.startMonitoring();
    // Both were refused on the first listing, whose findings are posted before the second listing runs.
    ASSERT_TRUE(processUntil([&] { return hid().openCalls(QStringLiteral("/dev/hidraw1")) >= 2; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].title, HIDMonitor::kAccessAlertTitle);
    EXPECT_TRUE(dialogs.alerts[0].message.contains(QStringLiteral("\"PowerMic 4\"")));
    EXPECT_TRUE(dialogs.alerts[0].message.contains(hid().rule.file));
    EXPECT_TRUE(dialogs.alerts[0].message.contains(hid().rule.installCommand));
    EXPECT_EQ(count(HIDNotifications::deviceConnected), 0);

    // Unplugged and plugged in again, or found again by a new run of the watcher: the user knows already.
    hid().unplug(QStringLiteral("/dev/hidraw0"));
    hid().unplug(QStringLiteral("/dev/hidraw1"));
    const int listings = hid().enumerateCalls();
    ASSERT_TRUE(processUntil([&] { return hid().enumerateCalls() > listings + 1; }));
    hid().plug(FakeHidBackend::device(QStringLiteral("/dev/hidraw0"), 0x0554, 0x0064, QStringLiteral("PowerMic 4"), 9,
                                      false, QStringLiteral("1-2")));
    const int opens = hid().openCalls(QStringLiteral("/dev/hidraw0"));
    ASSERT_TRUE(processUntil([&] { return hid().openCalls(QStringLiteral("/dev/hidraw0")) > opens; }));
    m_monitor.stopMonitoring();
    m_monitor.startMonitoring();
    // Another microphone is another device; its refusal comes after the replugged one's.
    hid().plug(FakeHidBackend::device(QStringLiteral("/dev/hidraw2"), 0x0911, 0x0C1C, QStringLiteral("SpeechMike III"),
                                      9, false, QStringLiteral("1-3")));
    hid().failOpen(QStringLiteral("/dev/hidraw2"), QStringLiteral("permission denied"), true);
    ASSERT_TRUE(processUntil([&] { return dialogs.alerts.size() == 2; }));
    EXPECT_TRUE(dialogs.alerts[1].message.contains(QStringLiteral("\"SpeechMike III\"")));
}

TEST_F(HIDMonitorThreadTest, AnIdleMicrophoneSleepsUntilAReportOrAStopWakesTheWatcher)
{
    // The next listing is an hour away, so every wake-up the watcher has is a report or the stop.
    HIDMonitor monitor(3600.0);
    const QString path = QStringLiteral("/dev/hidraw0");
    hid().plug(deviceInfo(kPowerMic4, path));
    monitor.startMonitoring();
    ASSERT_TRUE(processUntil([&] { return count(HIDNotifications::deviceConnected) == 1; }));
    hid().pushReport(path, bytes({128, 0, 0, 0, 0, 0, 0, 0, 1}));
    ASSERT_TRUE(processUntil([&] { return count(HIDNotifications::dataReceived) == 1; }));
    hid().pushReport(path, bytes({128, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(processUntil([&] { return count(HIDNotifications::dataReceived) == 2; }));
    EXPECT_EQ(hid().idleWaits(), 0);
    // Each wait lasts until the listing is due (or a report comes), never a short slice that wakes the idle watcher.
    const QList<int> timeouts = hid().waitTimeouts();
    ASSERT_FALSE(timeouts.isEmpty());
    for (const int timeout : timeouts) {
        EXPECT_GT(timeout, 3500 * 1000);
    }

    // Returns at once, not when the hour's wait would end.
    monitor.stopMonitoring();
    EXPECT_FALSE(monitor.isMonitoring());
    EXPECT_EQ(hid().openCount(), 0);
    EXPECT_LE(hid().idleWaits(), 1);
}

TEST_F(HIDMonitorThreadTest, AStopRightAfterTheStartIsNeverLost)
{
    hid().plug(deviceInfo(kPowerMic4, QStringLiteral("/dev/hidraw0")));
    m_monitor.startMonitoring();
    m_monitor.stopMonitoring();
    EXPECT_FALSE(m_monitor.isMonitoring());
    EXPECT_EQ(hid().openCount(), 0);
    const int listings = hid().enumerateCalls();
    QCoreApplication::processEvents();
    EXPECT_EQ(count(HIDNotifications::deviceConnected), 0);
    EXPECT_EQ(hid().enumerateCalls(), listings);
}

} // namespace
