#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

#include "PhoneMainWindowTest.h"
#include "core/NetworkMonitor.h"
#include "dictation/TransferTextController.h"

namespace {

// With the setting that tracks the frontmost window on, two dictations one after the other: the first started in
// X, the second in Y. Through the real main window, streamer, transfer controller and (on the phone road) the
// phone road and its observer, against the stand-in; the frontmost window, clipboard and keystrokes are fakes, and
// the window manager takes half a second to serve an activation. Each row says which window gets which words.
class WindowTrackingTest : public PhoneMainWindowTest
{
public:
    enum class Road { Local, Phone };

    inline static const Workspace::Application X = FakeWorkspace::app(QStringLiteral("Editor"), 77);
    inline static const Workspace::Application Y = FakeWorkspace::app(QStringLiteral("Terminal"), 78);
    inline static const QString kFirst = QStringLiteral("k-1");
    inline static const QString kSecond = QStringLiteral("k-2");
    inline static const QString kFirstText = QStringLiteral("First.");
    inline static const QString kSecondText = QStringLiteral("Second.");

    void SetUp() override
    {
        PhoneMainWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        Defaults::set(SettingsKeys::pollForLastTarget, true);
        platform().fakeWorkspace().activationDelay = 0.5;
    }
    void TearDown() override
    {
        NetworkMonitor::shared().resetForTesting();
        PhoneMainWindowTest::TearDown();
    }

    void open(Road road)
    {
        m_road = road;
        if (road == Road::Phone) {
            Defaults::set(SettingsKeys::useWebsockets, true);
            openWindow(DictationModes::wirelessWebsocket);
            return;
        }
        Defaults::set(SettingsKeys::bufferSize, kBuffer);
        Defaults::set(SettingsKeys::recordingBehaviour, RecordingBehaviour::toggle);
        NetworkMonitor::shared().resetForTesting();
        NetworkMonitor::shared().startMonitoring();
        m_window = new MicViewController(MainWindowHooks{}, nullptr);
        m_window->loadViewIfNeeded();
        m_button = m_window->findChild<QPushButton*>(QStringLiteral("micButton"));
        ASSERT_NE(m_button, nullptr);
    }

    // The user is in `window` and starts dictation `n` (0 or 1) there. Its final text is delivered only after
    // finalArrives(): on the phone road the service holds it until then, on the local road its settle time runs on
    // the fake clock.
    void startIn(const Workspace::Application& window, int n)
    {
        platform().fakeWorkspace().frontmost = window;
        if (m_road == Road::Phone) {
            ObserverScript script;
            script.holdEnding = true;
            script.finalSubstitutedText = n == 0 ? kFirstText : kSecondText;
            m_observer->setScript(key(n), script);
            ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("key-pressed"), startStatistics()));
            ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("observer-key"),
                             {{QStringLiteral("tObserverKey"), key(n)}}));
            ASSERT_TRUE(
                paced([&] { return PhoneMainWindowTest::m_road->state() == PhoneMicrophone::State::following; }));
            ASSERT_TRUE(paced([&] { return m_observer->isEndingHeld(key(n)); }));
            return;
        }
        DictationScript script;
        script.finalText = n == 0 ? kFirstText : kSecondText;
        m_player->setScript(kUser, script);
        const int sessions = m_player->sessionCount();
        m_button->click();
        ASSERT_TRUE(m_window->dictating());
        ASSERT_TRUE(spinUntil([&] { return m_window->socketReady() && m_player->sessionCount() > sessions; }));
        input().pushBuffers(2);
    }
    // The user ends the recording of the dictation on screen.
    void release()
    {
        if (m_road == Road::Phone) {
            ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("key-released")));
            ASSERT_TRUE(
                paced([&] { return PhoneMainWindowTest::m_road->state() != PhoneMicrophone::State::following; }));
            return;
        }
        m_button->click();
        input().pushBuffers(1);
    }
    // The service sends dictation n's final text.
    void finalArrives(int n)
    {
        if (m_road == Road::Phone) {
            ASSERT_TRUE(m_observer->endSession(key(n)));
            return;
        }
        ASSERT_TRUE(spinUntil([&] { return m_player->sessions().value(n).disconnected; }));
    }
    void waitForPastes(qsizetype count)
    {
        ASSERT_TRUE(paced([&] { return pastes().size() >= count; }));
    }
    // The tracking timer ticks a few times.
    void letTimePass(double seconds)
    {
        const double end = clock().now() + seconds;
        ASSERT_TRUE(paced([&] { return clock().now() >= end; }));
    }

private:
    static QString key(int n) { return n == 0 ? kFirst : kSecond; }

    Road m_road = Road::Local;
    QPushButton* m_button = nullptr;
};

struct Row
{
    const char* name;
    WindowTrackingTest::Road road;
    std::function<void(WindowTrackingTest&)> play;
    QStringList intoX;
    QStringList intoY;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

class WindowTracking : public WindowTrackingTest, public ::testing::WithParamInterface<Row>
{
};

TEST_P(WindowTracking, OnlyTheDictationBeingRecordedFollowsOnlyTheUser)
{
    const Row& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(open(row.road));
    row.play(*this);
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_NO_FATAL_FAILURE(waitForPastes(row.intoX.size() + row.intoY.size()));
    letTimePass(3.0);
    const QLatin1Char between('|');
    EXPECT_EQ(pastedInto(X).join(between).toStdString(), row.intoX.join(between).toStdString());
    EXPECT_EQ(pastedInto(Y).join(between).toStdString(), row.intoY.join(between).toStdString());
    EXPECT_EQ(pastes().size(), row.intoX.size() + row.intoY.size());
    EXPECT_TRUE(platform().fakeDialogs().alerts.isEmpty());
}

// The second dictation starts (its tracking's first look at the frontmost window comes before it is registered)
// while the first one's final text is still on its way.
void nextStartWhileTheFirstWaits(WindowTrackingTest& t)
{
    t.startIn(WindowTrackingTest::X, 0);
    t.release();
    t.startIn(WindowTrackingTest::Y, 1);
    t.finalArrives(0);
    t.waitForPastes(1);
    t.release();
    t.finalArrives(1);
}

// The first dictation's paste brings X up while the second one is being recorded in Y, and the tracking looks.
void earlierPasteWhileTheNextRuns(WindowTrackingTest& t)
{
    t.startIn(WindowTrackingTest::X, 0);
    t.release();
    t.startIn(WindowTrackingTest::Y, 1);
    t.finalArrives(0);
    t.waitForPastes(1);
    t.letTimePass(3.0);
    t.release();
    t.finalArrives(1);
}

const QStringList kIntoX{WindowTrackingTest::kFirstText + QLatin1Char(' ')};
const QStringList kIntoY{WindowTrackingTest::kSecondText + QLatin1Char(' ')};

INSTANTIATE_TEST_SUITE_P(
    Rows, WindowTracking,
    ::testing::Values(Row{"localNextStartLeavesTheFirstInItsWindow", WindowTrackingTest::Road::Local,
                          nextStartWhileTheFirstWaits, kIntoX, kIntoY},
                      Row{"phoneNextStartLeavesTheFirstInItsWindow", WindowTrackingTest::Road::Phone,
                          nextStartWhileTheFirstWaits, kIntoX, kIntoY},
                      Row{"localEarlierPasteDoesNotDragTheRunningDictation", WindowTrackingTest::Road::Local,
                          earlierPasteWhileTheNextRuns, kIntoX, kIntoY},
                      Row{"phoneEarlierPasteDoesNotDragTheRunningDictation", WindowTrackingTest::Road::Phone,
                          earlierPasteWhileTheNextRuns, kIntoX, kIntoY}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
