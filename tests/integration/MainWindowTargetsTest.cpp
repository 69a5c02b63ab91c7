#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

#include "FakeDialogs.h"
#include "FakeKeySynth.h"
#include "FakeScheduler.h"
#include "FakeWorkspace.h"
#include "LogCapture.h"
#include "MainWindowStandInTest.h"
#include "SpinUntil.h"
#include "ZeduStandIn.h"
#include "core/AppDelegate.h"
#include "core/NetworkMonitor.h"
#include "core/NotificationCenter.h"
#include "dictation/MainWindowFrame.h"
#include "dictation/MainWindowHooks.h"
#include "dictation/MicViewController.h"
#include "dictation/PreviewWindowController.h"

namespace {

// Two dictations, one started in window X and one in window Y, against the stand-in over TLS through the real
// main window, streamer and socket; only the clock, the clipboard, the keystrokes and the frontmost window are
// fakes. Whatever happens around them, each dictation's words go to the window it was started in, once.
struct Sequence
{
    const char* name;
    // How the service treats X's dictation after its audio has ended.
    enum class XEnd { finalAtOnce, finalLate, dropped, silent } xEnd;
    // Y starts before X's final text has arrived (X is then an earlier dictation); otherwise after it.
    bool yStartsBeforeXFinal;
    // Y's connection is cut at its end instead of answering, before it recognised anything.
    bool yDropsWithoutText;
    // Expected: what X and Y receive (one paste each at most; empty: nothing).
    QString xGets;
    QString yGets;
    // The "Websocket Error" alert with this message; for X's words, it comes after their paste.
    QString alert;
    bool alertAfterXPaste = false;
};

void PrintTo(const Sequence& sequence, std::ostream* os)
{
    *os << sequence.name;
}

const QString kXFinal = QStringLiteral("Xray final.");
const QString kYFinal = QStringLiteral("Yankee final.");
const QString kXSoFar = QStringLiteral("xray so far");
// Longer than the service is ever waited for (final text, order of final texts).
constexpr double kLongerThanAnyWait = 60.0;

class TwoWindowsTest : public MainWindowStandInTest
{
protected:
    void SetUp() override
    {
        DictationStandInTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        signIn(kUser, kPassword);
        useToggleRecordingOnline();
        m_previews = NotificationCenter::shared().addObserver(
            PreviewNotifications::updatePreviewDictation, nullptr, [this](const Notification& notification) {
                m_previewTexts.append(notification.userInfo.value(PreviewNotifications::textKey).toString());
            });
        // Before the window, which tells it whether words are on their way.
        m_delegate = std::make_unique<AppDelegate>();
        m_delegate->setProcessExit([this](int status) {
            m_exits.append(status);
            m_pastesAtExit = platform().fakeKeySynth().ofKind(FakeKeySynth::Kind::Paste).size();
        });
        platform().fakeDialogs().onAlert = [this](const FakeDialogs::Alert&) {
            m_pastesAtAlert.append(platform().fakeKeySynth().ofKind(FakeKeySynth::Kind::Paste).size());
        };
        openWindow();
    }
    void TearDown() override
    {
        m_window.reset();
        m_delegate.reset();
        NotificationCenter::shared().removeObserver(m_previews);
        NetworkMonitor::shared().resetForTesting();
        DictationStandInTest::TearDown();
    }

    static DictationScript script(const QString& partial, const QString& finalText)
    {
        DictationScript script;
        if (!partial.isEmpty()) {
            script.events = {{2 * kBuffer, DictationScript::Event::Kind::Hypothesis, partial}};
        }
        script.finalText = finalText;
        return script;
    }

    void speak(const QString& partial)
    {
        input().pushBuffers(3);
        if (!partial.isEmpty()) {
            ASSERT_TRUE(spinUntil([&] { return m_previewTexts.contains(partial + QStringLiteral(" ...")); }));
        }
    }

    std::unique_ptr<AppDelegate> m_delegate;
    QList<int> m_exits;
    qsizetype m_pastesAtExit = -1;
    const FakeWorkspace::Application m_x = FakeWorkspace::app(QStringLiteral("Editor X"), 77);
    const FakeWorkspace::Application m_y = FakeWorkspace::app(QStringLiteral("Editor Y"), 88);
    QStringList m_previewTexts;
    QList<qsizetype> m_pastesAtAlert;
    LogCapture m_log{LogLevel::Info};
    NotificationCenter::ObserverToken m_previews = 0;
};

class MainWindowTargetsTest : public TwoWindowsTest, public ::testing::WithParamInterface<Sequence>
{
};

TEST_P(MainWindowTargetsTest, EachDictationsWordsReachItsOwnWindowOnce)
{
    const Sequence& sequence = GetParam();
    FakeScheduler& clock = platform().fakeScheduler();

    DictationScript x = script(QStringLiteral("xray so far"), kXFinal);
    switch (sequence.xEnd) {
    case Sequence::XEnd::finalAtOnce:
        break;
    case Sequence::XEnd::finalLate:
        x.finalDelayMs = 600;
        break;
    case Sequence::XEnd::dropped:
        x.dropOnAudioDone = true;
        break;
    case Sequence::XEnd::silent:
        x.sendFinalText = false;
        break;
    }
    startIn(m_x, x);
    speak(QStringLiteral("xray so far"));
    stop();

    if (!sequence.yStartsBeforeXFinal) {
        // X's end comes while it is alone; Y starts right after it (within X's settle time).
        endAudio();
        if (sequence.xEnd == Sequence::XEnd::silent) {
            ASSERT_TRUE(spinUntil([&] { return sessionAt(0).audioDone; }));
            clock.advance(kLongerThanAnyWait);
        } else {
            ASSERT_TRUE(spinUntil([&] { return sessionAt(0).disconnected; }));
        }
    }
    DictationScript y = script(sequence.yDropsWithoutText ? QString() : QStringLiteral("yankee so far"), kYFinal);
    y.dropOnAudioDone = sequence.yDropsWithoutText;
    startIn(m_y, y);
    if (sequence.yStartsBeforeXFinal) {
        // X was replaced before its last buffer: its audio ended as Y started.
        ASSERT_TRUE(spinUntil([&] { return sessionAt(0).audioDone; }));
    }
    speak(sequence.yDropsWithoutText ? QString() : QStringLiteral("yankee so far"));
    stop();
    endAudio();
    ASSERT_TRUE(spinUntil([&] { return sessionAt(1).disconnected; }));
    if (sequence.xEnd == Sequence::XEnd::finalLate) {
        ASSERT_TRUE(spinUntil([&] { return sessionAt(0).disconnected; }));
    }
    const int drops = (sequence.xEnd == Sequence::XEnd::dropped ? 1 : 0) + (sequence.yDropsWithoutText ? 1 : 0);
    ASSERT_TRUE(spinUntil([&] { return m_log.text().count(QStringLiteral("while processing audio")) >= drops; }));
    // Every wait and settle time passes.
    clock.advance(kLongerThanAnyWait);
    clock.advance(5.0);

    EXPECT_EQ(pastedInto(m_x), sequence.xGets);
    EXPECT_EQ(pastedInto(m_y), sequence.yGets);
    QStringList alerts;
    for (const FakeDialogs::Alert& alert : platform().fakeDialogs().alerts) {
        alerts.append(alert.title + QStringLiteral(": ") + alert.message);
    }
    if (sequence.alert.isEmpty()) {
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QLatin1Char('\n')).toStdString();
    } else {
        EXPECT_EQ(alerts, QStringList{QStringLiteral("Websocket Error: ") + sequence.alert});
        // The alert came once the paste had gone out, so the paste keystroke did not go into the alert.
        if (sequence.alertAfterXPaste) {
            ASSERT_FALSE(m_pastesAtAlert.isEmpty());
            EXPECT_GE(m_pastesAtAlert.first(), 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    TwoWindows, MainWindowTargetsTest,
    ::testing::Values(Sequence{"XFinalArrivesThenYStartsWithinItsSettleTime",
                               Sequence::XEnd::finalAtOnce,
                               false,
                               false,
                               kXFinal + QLatin1Char(' '),
                               kYFinal + QLatin1Char(' '),
                               {}},
                      Sequence{"XFinalArrivesAfterYStarted",
                               Sequence::XEnd::finalLate,
                               true,
                               false,
                               kXFinal + QLatin1Char(' '),
                               kYFinal + QLatin1Char(' '),
                               {}},
                      Sequence{"XConnectionDropsAfterYStarted", Sequence::XEnd::dropped, true, false,
                               kXSoFar + QLatin1Char(' '), kYFinal + QLatin1Char(' '), kConnectionLost, true},
                      Sequence{"XServiceSilentAfterYStarted", Sequence::XEnd::silent, true, false,
                               kXSoFar + QLatin1Char(' '), kYFinal + QLatin1Char(' '), kConnectionLost, true},
                      Sequence{"XServiceSilentAlone", Sequence::XEnd::silent, false, false, kXSoFar + QLatin1Char(' '),
                               kYFinal + QLatin1Char(' '), kConnectionLost, true},
                      Sequence{"YFailsBeforeItsFirstTextWhileXWaits",
                               Sequence::XEnd::finalLate,
                               true,
                               true,
                               kXFinal + QLatin1Char(' '),
                               {},
                               kConnectionLost,
                               false}),
    [](const ::testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

// Quitting while a dictation's audio has ended but its final text has not come: the text arrives, waits its settle
// time and is pasted into its window before the process ends; a service that never answers holds the quit only
// for a few seconds.
struct QuitRow
{
    const char* name;
    enum class How { quit, signOut, closeLastWindow } how;
    bool serviceSilent;
};

void PrintTo(const QuitRow& row, std::ostream* os)
{
    *os << row.name;
}

class QuitWithWordsPendingTest : public TwoWindowsTest, public ::testing::WithParamInterface<QuitRow>
{
};

TEST_P(QuitWithWordsPendingTest, TheWordsGoOutBeforeTheProcessEnds)
{
    const QuitRow& row = GetParam();
    FakeScheduler& clock = platform().fakeScheduler();
    DictationScript x = script(QStringLiteral("xray so far"), kXFinal);
    x.finalDelayMs = 300;
    x.sendFinalText = !row.serviceSilent;
    startIn(m_x, x);
    speak(QStringLiteral("xray so far"));
    stop();
    endAudio();
    ASSERT_TRUE(spinUntil([&] { return sessionAt(0).audioDone; }));

    const double quitAt = clock.now();
    switch (row.how) {
    case QuitRow::How::quit:
        m_window->onQuitTouched();
        break;
    case QuitRow::How::signOut:
        m_window->onSignOutTouched();
        break;
    case QuitRow::How::closeLastWindow: {
        auto* frame = new MainWindowFrame(m_window.get(), false);
        frame->windowCloseRequested();
        ASSERT_TRUE(spinUntil([&] { return m_delegate->isTerminating(); }));
        break;
    }
    }
    if (!row.serviceSilent) {
        ASSERT_TRUE(spinUntil([&] { return sessionAt(0).disconnected; }));
    }
    for (int i = 0; i < 200 && m_exits.isEmpty(); ++i) {
        clock.advance(0.05);
    }

    ASSERT_EQ(m_exits, QList<int>{0});
    if (row.serviceSilent) {
        EXPECT_LE(clock.now() - quitAt, AppDelegate::pendingWordsWaitLimit + 0.2);
        EXPECT_EQ(m_pastesAtExit, 0);
    } else {
        EXPECT_EQ(m_pastesAtExit, 1);
        EXPECT_EQ(pastedInto(m_x), kXFinal + QLatin1Char(' '));
    }
}

INSTANTIATE_TEST_SUITE_P(WordsPending, QuitWithWordsPendingTest,
                         ::testing::Values(QuitRow{"Quit", QuitRow::How::quit, false},
                                           QuitRow{"SignOut", QuitRow::How::signOut, false},
                                           QuitRow{"CloseLastWindow", QuitRow::How::closeLastWindow, false},
                                           QuitRow{"QuitWhileTheServiceIsSilent", QuitRow::How::quit, true}),
                         [](const ::testing::TestParamInfo<QuitRow>& info) { return std::string(info.param.name); });

} // namespace
