#include <QApplication>
#include <QPushButton>
#include <QTextEdit>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "FakeDialogs.h"
#include "FakeHidBackend.h"
#include "FakeKeyMonitors.h"
#include "FakeKeySynth.h"
#include "FakePasteboard.h"
#include "FakeScheduler.h"
#include "FakeSleepInhibitor.h"
#include "FakeWorkspace.h"
#include "LogCapture.h"
#include "MainWindowStandInTest.h"
#include "SpinUntil.h"
#include "ZeduStandIn.h"
#include "core/AppDelegate.h"
#include "core/KeyBoardManager.h"
#include "core/NetworkMonitor.h"
#include "core/NotificationCenter.h"
#include "core/SupportedMobileMicrophones.h"
#include "dictation/AudioStreamer.h"
#include "dictation/DictationDestinations.h"
#include "dictation/HidMicrophoneHooks.h"
#include "dictation/MainWindowHooks.h"
#include "dictation/MicViewController.h"
#include "dictation/ScratchPadController.h"
#include "microphones/HIDMonitor.h"
#include "microphones/HIDUSBDelegate.h"
#include "platform/Unavailable.h"

namespace {

// Local dictations against the stand-in over TLS, through the real main window, streamer, socket and transfer
// controller; only the clock, the clipboard, the keystrokes, the key monitors and the frontmost window (three
// application windows) are fakes. Each row is a sequence of overlapping dictations, pads and quits; it says which
// window receives which words, once, and where the rest of the words stay. In the rows with a dictation microphone,
// a PowerMic 4 on the fake HID backend is watched through the real hooks, and its light's writes are read back.
const QString kXFinal = QStringLiteral("Xray final.");
const QString kYFinal = QStringLiteral("Yankee final.");
const QString kXSoFar = QStringLiteral("xray so far");
const QString kYSoFar = QStringLiteral("yankee so far");

class SequencesTest;

struct Row
{
    const char* name;
    std::function<void(SequencesTest&)> run;
    // What each window received, pastes joined by "|".
    QString aGets;
    QString bGets;
    QString cGets;
    // Checks of the row's own (the pad, the clipboard, the quit).
    std::function<void(SequencesTest&)> check;
    // A dictation microphone is plugged in before the window opens.
    bool microphone = false;
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

class SequencesTest : public MainWindowStandInTest, public ::testing::WithParamInterface<Row>
{
public:
    using DictationStandInTest::input;
    using DictationStandInTest::kBuffer;
    using DictationTest::platform;

    void SetUp() override
    {
        DictationStandInTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        signIn(kUser, kPassword);
        useToggleRecordingOnline();
        m_delegate = std::make_unique<AppDelegate>();
        m_delegate->setProcessExit([this](int status) {
            m_exits.append(status);
            m_pastesAtExit = pastes().size();
        });
        SequencesTest::platform().fakeDialogs().onConfirm = [this](const FakeDialogs::Confirm&) {
            if (m_window && m_window->scratchpadController()) {
                m_padAtCloseQuestion = m_window->scratchpadController()->content();
            }
        };
        if (GetParam().microphone) {
            plugMicrophone();
        } else {
            openWindow();
        }
    }
    void TearDown() override
    {
        SequencesTest::platform().fakeDialogs().onConfirm = nullptr;
        if (m_hooks.stopHidMonitoring) {
            m_hooks.stopHidMonitoring();
        }
        m_window.reset();
        m_delegate.reset();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            widget->close();
            widget->deleteLater();
        }
        NetworkMonitor::shared().resetForTesting();
        DictationStandInTest::TearDown();
    }

    static DictationScript script(const QString& partial, const QString& finalText,
                                  DictationScript::Event::Kind kind = DictationScript::Event::Kind::Hypothesis)
    {
        DictationScript script;
        if (!partial.isEmpty()) {
            script.events = {{2 * kBuffer, kind, partial}};
        }
        script.finalText = finalText;
        return script;
    }

    // Three buffers of audio; the service's partial text (at the second) arrives.
    void speak(const std::function<bool()>& heard = {})
    {
        input().pushBuffers(3);
        if (heard) {
            ASSERT_TRUE(spinUntil([&] {
                clock().advance(0.01);
                return heard();
            }));
        }
    }
    void waitFor(const std::function<bool()>& done) { ASSERT_TRUE(spinUntil(done)); }
    void failuresSeen(int count)
    {
        ASSERT_TRUE(spinUntil([&] { return m_log.text().count(QStringLiteral("while processing audio")) >= count; }));
    }
    // Every wait and settle time passes.
    void settle()
    {
        clock().advance(60.0);
        clock().advance(5.0);
    }
    void quitAndWait(const std::function<void()>& quit)
    {
        quit();
        for (int i = 0; i < 400 && m_exits.isEmpty(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            clock().advance(0.05);
        }
        ASSERT_EQ(m_exits, QList<int>{0});
    }

    // A PowerMic 4, announced from the watcher's thread and chosen after the selection delay.
    void plugMicrophone()
    {
        SequencesTest::platform().fakeHid().plug(FakeHidBackend::device(
            kMicrophonePath, 0x0554, 0x0064, QStringLiteral("PowerMic 4"), 9, true, QStringLiteral("1-2")));
        HidMicrophoneHooks::install(m_hooks, m_monitor);
        openWindow(m_hooks);
        ASSERT_TRUE(spinUntil([&] {
            clock().advance(HIDUSBDelegate::kSelectionDelay);
            return m_window->connectedDevice() != nullptr;
        }));
    }
    // The window loads while the audio input reports itself unavailable, so the dictation microphone watcher does not
    // start; the input is back for the dictations after.
    void reopenWithoutTheWatcher()
    {
        m_window.reset();
        SequencesTest::platform().setAudioInput(Unavailable::audioInput(QStringLiteral("no capture device")));
        openWindow();
        SequencesTest::platform().setAudioInput(std::make_unique<FakeAudioInput>());
        ASSERT_FALSE(m_window->isHIDMonitorRunning());
    }
    // The colours written to the microphone's light, in order.
    static QStringList lights()
    {
        const QByteArray red = QByteArray::fromHex("0200000000000c0000");
        const QByteArray off = QByteArray::fromHex("020000000000000000");
        QStringList colours;
        for (const FakeHidBackend::Write& write : SequencesTest::platform().fakeHid().writes()) {
            colours.append(write.report == red   ? QStringLiteral("Red")
                           : write.report == off ? QStringLiteral("Off")
                                                 : QString::fromLatin1(write.report.toHex()));
        }
        return colours;
    }
    // Whatever ended the recording, it has taken the steps of a stop: the light out, the display free to sleep, the
    // window no longer recording.
    void recordingEndedAsAStop()
    {
        EXPECT_FALSE(m_window->dictating());
        EXPECT_EQ(lights().value(lights().size() - 1), QStringLiteral("Off"));
        EXPECT_FALSE(SequencesTest::platform().fakeSleepInhibitor().isHeld());
        EXPECT_FALSE(SequencesTest::platform().fakeAudioInput().isRunning());
    }

    // The record hot key, or the microphone's record button in the rows with one, goes down or up.
    void recordTrigger(bool down)
    {
        if (GetParam().microphone) {
            QByteArray report(9, '\0');
            report[0] = static_cast<char>(128);
            report[8] = static_cast<char>(down ? 1 : 0);
            SequencesTest::platform().fakeHid().pushReport(kMicrophonePath, report);
            return;
        }
        const auto key = static_cast<std::uint32_t>(Defaults::get(SettingsKeys::micHotKeyBW));
        keys().typeInOtherApplication(down ? FakeKeyMonitors::down(key) : FakeKeyMonitors::up(key));
    }
    // The user holds the record trigger down in `window` until the service has answered.
    void holdTriggerIn(const FakeWorkspace::Application& window, const DictationScript& script)
    {
        SequencesTest::platform().fakeWorkspace().frontmost = window;
        m_player->setScript(kUser, script);
        recordTrigger(true);
        ASSERT_TRUE(spinUntil([&] { return m_window->socketReady(); }));
    }

    ScratchPadController* openPad(const QString& text = {})
    {
        m_window->openScratchPadWithText(text);
        QCoreApplication::processEvents();
        clock().advance(0.5);
        return m_window->scratchpadController();
    }
    QString padText() const
    {
        return m_window->scratchpadController() ? m_window->scratchpadController()->content() : QString();
    }

    QList<FakeKeySynth::Event> pastes() const
    {
        return SequencesTest::platform().fakeKeySynth().ofKind(FakeKeySynth::Kind::Paste);
    }
    static QStringList history() { return Defaults::get(SettingsKeys::clipboardHistory); }
    static FakeScheduler& clock() { return SequencesTest::platform().fakeScheduler(); }
    static FakeKeyMonitors& keys() { return SequencesTest::platform().fakeKeyMonitors(); }
    static QString clipboard() { return SequencesTest::platform().fakePasteboard().content; }

    const FakeWorkspace::Application m_a = FakeWorkspace::app(QStringLiteral("Editor A"), 71);
    const FakeWorkspace::Application m_b = FakeWorkspace::app(QStringLiteral("Editor B"), 82);
    const FakeWorkspace::Application m_c = FakeWorkspace::app(QStringLiteral("Mail C"), 93);
    std::unique_ptr<AppDelegate> m_delegate;
    QList<int> m_exits;
    qsizetype m_pastesAtExit = -1;
    QString m_padAtCloseQuestion;
    LogCapture m_log{LogLevel::Info};
    inline static const QString kMicrophonePath = QStringLiteral("/dev/hidraw0");
    HIDMonitor m_monitor{0.01};
    MainWindowHooks m_hooks;
};

TEST_P(SequencesTest, EachDictationsWordsGoWhereItStartedOnce)
{
    const Row& row = GetParam();
    row.run(*this);
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(pastedInto(m_a), row.aGets);
    EXPECT_EQ(pastedInto(m_b), row.bGets);
    EXPECT_EQ(pastedInto(m_c), row.cGets);
    if (row.check) {
        row.check(*this);
    }
}

// An earlier dictation's paste waits while the user holds the record key; meanwhile the dictation running in B
// fails, and the user has moved on to C by the time the pastes go out.
void earlierPasteWaitsWhileTheCurrentFails(SequencesTest& t)
{
    t.startIn(t.m_a, SequencesTest::script(kXSoFar, kXFinal));
    t.speak();
    t.stop();
    t.endAudio();
    t.waitFor([&] { return t.sessionAt(0).disconnected; });
    SequencesTest::keys().keyboardHeld = true;
    DictationScript y = SequencesTest::script(kYSoFar, kYFinal);
    y.dropOnAudioDone = true;
    t.startIn(t.m_b, y);
    t.speak([&] { return t.m_window->currentDictationText() == kYSoFar; });
    t.stop();
    t.endAudio();
    t.failuresSeen(1);
    SequencesTest::clock().advance(5.0);
    EXPECT_TRUE(t.pastes().isEmpty());
    SequencesTest::platform().fakeWorkspace().frontmost = t.m_c;
    TransferTextController::shared().setLastFocusedWindow();
    SequencesTest::keys().keyboardHeld = false;
    t.settle();
}

// Direct Text: the earlier dictation's final paste brings A to the front while the newer dictation runs in B.
void directTextNewerPiecesStayWithTheirWindow(SequencesTest& t)
{
    SequencesTest::enableDirectText();
    DictationScript x =
        SequencesTest::script(QStringLiteral("xray piece"), kXFinal, DictationScript::Event::Kind::Stable);
    x.finalDelayMs = 400;
    t.startIn(t.m_a, x);
    t.speak([&] { return t.pastedInto(t.m_a) == QStringLiteral("xray piece"); });
    t.stop();
    t.endAudio();
    t.startIn(t.m_b,
              SequencesTest::script(QStringLiteral("yankee piece"), kYFinal, DictationScript::Event::Kind::Stable));
    t.waitFor([&] { return t.sessionAt(0).disconnected; });
    // X's final text settles and is pasted into A; the focus then goes back to B, where the user is.
    SequencesTest::clock().advance(2.0);
    ASSERT_EQ(t.pastedInto(t.m_a), QStringLiteral("xray piece|") + kXFinal);
    ASSERT_EQ(SequencesTest::platform().fakeWorkspace().frontmost, t.m_b);
    t.speak([&] { return t.pastes().size() >= 3; });
    t.stop();
    t.endAudio();
    t.waitFor([&] { return t.sessionAt(1).disconnected; });
    t.settle();
}

// Direct Text: a piece of the replaced dictation comes after the next one started, while the record key is held.
void directTextReplacedDictationsPieces(SequencesTest& t)
{
    SequencesTest::enableDirectText();
    DictationScript x;
    x.events = {{3 * SequencesTest::kBuffer, DictationScript::Event::Kind::Stable, QStringLiteral("xray late piece")}};
    x.finalText = kXFinal;
    x.finalDelayMs = 300;
    t.startIn(t.m_a, x);
    t.input().pushBuffers(3);
    t.stop();
    SequencesTest::keys().keyboardHeld = true;
    t.startIn(t.m_b,
              SequencesTest::script(QStringLiteral("yankee piece"), kYFinal, DictationScript::Event::Kind::Stable));
    t.input().pushBuffers(3);
    t.waitFor([&] {
        // Both pieces have been handed over; the first waits for the key to go up, the second behind it.
        const TransferTextController& transfer = TransferTextController::shared();
        return transfer.isDelivering() && transfer.queuedDeliveries() == 1;
    });
    SequencesTest::clock().advance(5.0);
    EXPECT_TRUE(t.pastes().isEmpty());
    SequencesTest::keys().keyboardHeld = false;
    t.stop();
    t.endAudio();
    t.waitFor([&] { return t.sessionAt(0).disconnected && t.sessionAt(1).disconnected; });
    t.settle();
}

// A template opens the scratch pad while the final text of a dictation started in A settles.
void padOpenedDuringTheSettleTime(SequencesTest& t)
{
    t.startIn(t.m_a, SequencesTest::script(kXSoFar, kXFinal));
    t.speak();
    t.stop();
    t.endAudio();
    t.waitFor([&] { return t.sessionAt(0).disconnected; });
    ASSERT_NE(t.openPad(QStringLiteral("Template [field]")), nullptr);
    t.settle();
}

// The pad a dictation was started into is closed before its final text arrives.
void padClosedBeforeTheWordsArrive(SequencesTest& t)
{
    ASSERT_NE(t.openPad(), nullptr);
    DictationScript x = SequencesTest::script(kXSoFar, kXFinal);
    x.finalDelayMs = 300;
    t.startIn(t.m_a, x);
    t.speak([&] { return t.padText().contains(kXSoFar); });
    t.stop();
    t.endAudio();
    t.m_window->scratchpadController()->close();
    QCoreApplication::processEvents();
    t.waitFor([&] { return t.sessionAt(0).disconnected; });
    t.settle();
}

// A dictation into the pad fails.
void failedPadDictation(SequencesTest& t)
{
    ASSERT_NE(t.openPad(), nullptr);
    DictationScript x = SequencesTest::script(kXSoFar, kXFinal);
    x.dropOnAudioDone = true;
    t.startIn(t.m_a, x);
    t.speak([&] { return t.padText().contains(kXSoFar); });
    t.stop();
    t.endAudio();
    t.failuresSeen(1);
    t.settle();
}

// Quit or Sign Out while the final text of a dictation into the pad is on its way.
void quitWithAPadDictationPending(SequencesTest& t, bool signOut)
{
    ASSERT_NE(t.openPad(), nullptr);
    DictationScript x = SequencesTest::script(kXSoFar, kXFinal);
    x.finalDelayMs = 300;
    t.startIn(t.m_a, x);
    t.speak([&] { return t.padText().contains(kXSoFar); });
    t.stop();
    t.endAudio();
    // The final text has come; its settle time has not passed.
    t.waitFor([&] { return t.sessionAt(0).disconnected; });
    t.quitAndWait([&] { signOut ? t.m_window->onSignOutTouched() : t.m_window->onQuitTouched(); });
}

// Quit while Y's final text waits behind X, an earlier dictation whose service says nothing more.
void quitWhileAFinalWaitsBehindASilentOne(SequencesTest& t, bool sameWindow)
{
    DictationScript x = SequencesTest::script(kXSoFar, kXFinal);
    x.sendFinalText = false;
    t.startIn(t.m_a, x);
    t.speak([&] { return t.m_window->currentDictationText() == kXSoFar; });
    t.stop();
    t.startIn(sameWindow ? t.m_a : t.m_b, SequencesTest::script(kYSoFar, kYFinal));
    t.waitFor([&] { return t.sessionAt(0).audioDone; });
    t.speak([&] { return t.m_window->currentDictationText() == kYSoFar; });
    t.stop();
    t.endAudio();
    t.waitFor([&] { return t.sessionAt(1).disconnected; });
    t.quitAndWait([&] { t.m_delegate->terminateUnattended(); });
}

// SIGTERM (an unattended quit) just after the release, or while still recording, before the last audio went out.
void quitRightAfterTheRelease(SequencesTest& t, bool released)
{
    t.startIn(t.m_a, SequencesTest::script(kXSoFar, kXFinal));
    t.speak([&] { return t.m_window->currentDictationText() == kXSoFar; });
    if (released) {
        t.stop();
    }
    t.m_delegate->terminateUnattended();
    EXPECT_TRUE(t.m_exits.isEmpty());
    // The last part of the audio goes out now.
    t.endAudio();
    t.waitFor([&] { return t.sessionAt(0).disconnected; });
    t.quitAndWait([] {});
}

// The audio input refuses to start a dictation in A; the user tries again in B, where it records.
void inputRefusesToStart(SequencesTest& t)
{
    SequencesTest::platform().fakeAudioInput().setStartError(QStringLiteral("device busy"));
    SequencesTest::platform().fakeWorkspace().frontmost = t.m_a;
    t.m_button->click();
    t.recordingEndedAsAStop();
    EXPECT_FALSE(t.m_window->appliedLook()->busy);
    // Nothing was heard: nothing is waited for.
    EXPECT_FALSE(t.m_window->wordsPending());
    SequencesTest::platform().fakeAudioInput().setStartError({});
    t.startIn(t.m_b, SequencesTest::script(kYSoFar, kYFinal));
    t.speak();
    t.stop();
    t.endAudio();
    t.waitFor([&] { return t.sessionAt(0).disconnected; });
    t.settle();
}

// The microphone goes away while the user dictates into A, after the service has recognised words.
void microphoneGoesAwayMidRecording(SequencesTest& t)
{
    t.startIn(t.m_a, SequencesTest::script(kXSoFar, kXFinal));
    t.speak([&] { return t.m_window->currentDictationText() == kXSoFar; });
    SequencesTest::platform().fakeAudioInput().failWhileRunning(QStringLiteral("device unplugged"));
    t.recordingEndedAsAStop();
    // What was heard went out, and the audio's end with it.
    t.waitFor([&] { return t.sessionAt(0).audioDone; });
    t.waitFor([&] { return t.sessionAt(0).disconnected; });
    t.settle();
}

// SIGTERM right after the microphone went away: the final text comes 0.3 s later, or never.
void quitRightAfterTheMicrophoneGoesAway(SequencesTest& t, bool serviceSilent)
{
    DictationScript x = SequencesTest::script(kXSoFar, kXFinal);
    x.finalDelayMs = 300;
    x.sendFinalText = !serviceSilent;
    t.startIn(t.m_a, x);
    t.speak([&] { return t.m_window->currentDictationText() == kXSoFar; });
    SequencesTest::platform().fakeAudioInput().failWhileRunning(QStringLiteral("device unplugged"));
    t.m_delegate->terminateUnattended();
    EXPECT_TRUE(t.m_exits.isEmpty());
    if (!serviceSilent) {
        t.waitFor([&] { return t.sessionAt(0).disconnected; });
    }
    t.quitAndWait([] {});
}

// A recording keeps the behaviour of its start: push-and-hold switched to toggle while the record trigger is held
// ends at its release; toggle switched to push-and-hold ends at the next press of the button.
void behaviourSwitchedDuringTheRecording(SequencesTest& t, bool fromHold)
{
    Defaults::set(SettingsKeys::recordingBehaviour,
                  fromHold ? RecordingBehaviour::pushandhold : RecordingBehaviour::toggle);
    if (fromHold) {
        t.holdTriggerIn(t.m_a, SequencesTest::script(kXSoFar, kXFinal));
    } else {
        t.startIn(t.m_a, SequencesTest::script(kXSoFar, kXFinal));
    }
    t.speak([&] { return t.m_window->currentDictationText() == kXSoFar; });
    Defaults::set(SettingsKeys::recordingBehaviour,
                  fromHold ? RecordingBehaviour::toggle : RecordingBehaviour::pushandhold);
    if (fromHold) {
        t.recordTrigger(false);
    } else {
        t.stop();
    }
    t.waitFor([&] { return !t.m_window->dictating(); });
    t.endAudio();
    t.waitFor([&] { return t.sessionAt(0).disconnected; });
    t.settle();
}

// The record hot key is changed in the preferences while the user holds it in push-and-hold: letting go of the key
// that began the recording ends it.
void recordKeyChangedWhileHeld(SequencesTest& t)
{
    Defaults::set(SettingsKeys::recordingBehaviour, RecordingBehaviour::pushandhold);
    t.holdTriggerIn(t.m_a, SequencesTest::script(kXSoFar, kXFinal));
    t.speak([&] { return t.m_window->currentDictationText() == kXSoFar; });
    const auto held = static_cast<std::uint32_t>(Defaults::get(SettingsKeys::micHotKeyBW));
    Defaults::set(SettingsKeys::micHotKeyBW, KeyBoardManager::getHotKeyCodes(QStringLiteral("F3")));
    SequencesTest::keys().typeInOtherApplication(FakeKeyMonitors::up(held));
    t.waitFor([&] { return !t.m_window->dictating(); });
    t.endAudio();
    t.waitFor([&] { return t.sessionAt(0).disconnected; });
    t.settle();
}

// The remote-desktop transfer mode, the watcher not started: a dictation's final text into `window` has come and
// settles while the pad (opened after the dictation started) holds text; its hot key transfers it either just
// before the final text is handed over, or while the final text's paste is under way.
void remoteModePadTransferBesideAFinalText(SequencesTest& t, const FakeWorkspace::Application& window,
                                           bool duringThePaste)
{
    t.reopenWithoutTheWatcher();
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    Defaults::set(SettingsKeys::transferMode, 2);
    t.startIn(window, SequencesTest::script(kXSoFar, kXFinal));
    t.speak();
    t.stop();
    t.endAudio();
    t.waitFor([&] { return t.sessionAt(0).disconnected; });
    SequencesTest::clock().advance(0.2);
    ASSERT_NE(t.openPad(QStringLiteral("Pad [text]")), nullptr);
    if (duringThePaste) {
        // The final text is on the clipboard, and its paste follows in a moment.
        t.waitFor([&] {
            SequencesTest::clock().advance(0.01);
            return SequencesTest::clipboard() == kXFinal + QLatin1Char(' ');
        });
    }
    t.m_window->transferScratchpadContents();
    t.settle();
}

const FakeWorkspace::Application kRemoteClient = FakeWorkspace::app(QStringLiteral("xfreerdp"), 104);

QString unpluggedAlert()
{
    return AudioStreamer::inputErrorTitle + QStringLiteral(": Recording stopped: device unplugged");
}

INSTANTIATE_TEST_SUITE_P(
    ThreeWindows, SequencesTest,
    ::testing::Values(Row{"EarlierPasteWaitsForAHeldKeyWhileTheCurrentFails",
                          earlierPasteWaitsWhileTheCurrentFails,
                          kXFinal + QLatin1Char(' '),
                          kYSoFar + QLatin1Char(' '),
                          {},
                          [](SequencesTest& t) {
                              EXPECT_EQ(t.alerts(), QStringList{QStringLiteral("Websocket Error: ") + kConnectionLost});
                          }},
                      Row{"DirectTextNewerPiecesStayInTheirWindowAfterAnEarlierPaste",
                          directTextNewerPiecesStayWithTheirWindow,
                          QStringLiteral("xray piece|") + kXFinal,
                          QStringLiteral("yankee piece|") + kYFinal,
                          {},
                          {}},
                      Row{"DirectTextLateAndHeldPiecesGoToTheirOwnWindow",
                          directTextReplacedDictationsPieces,
                          QStringLiteral("xray late piece|") + kXFinal,
                          QStringLiteral("yankee piece|") + kYFinal,
                          {},
                          {}},
                      Row{"PadOpenedDuringTheSettleTimeLeavesTheWordsToTheirWindow",
                          padOpenedDuringTheSettleTime,
                          kXFinal + QLatin1Char(' '),
                          {},
                          {},
                          [](SequencesTest& t) { EXPECT_EQ(t.padText(), QStringLiteral("Template [field]")); }},
                      Row{"PadClosedBeforeTheWordsArriveKeepsThemOnTheClipboard",
                          padClosedBeforeTheWordsArrive,
                          {},
                          {},
                          {},
                          [](SequencesTest& t) {
                              EXPECT_EQ(SequencesTest::clipboard(), kXFinal);
                              EXPECT_EQ(SequencesTest::history().value(0), kXFinal);
                              ASSERT_EQ(SequencesTest::platform().fakeDialogs().popups.size(), 1);
                              EXPECT_EQ(SequencesTest::platform().fakeDialogs().popups[0].transient.text,
                                        DictationDestinations::padGoneMessage);
                          }},
                      Row{"FailedPadDictationLeavesItsTextInThePadOnly",
                          failedPadDictation,
                          {},
                          {},
                          {},
                          [](SequencesTest& t) {
                              EXPECT_EQ(t.padText(), kXSoFar + QLatin1Char(' '));
                              EXPECT_EQ(t.alerts(), QStringList{QStringLiteral("Websocket Error: ") + kConnectionLost});
                          }},
                      Row{"QuitWithAPadDictationPending",
                          [](SequencesTest& t) { quitWithAPadDictationPending(t, false); },
                          {},
                          {},
                          {},
                          [](SequencesTest& t) { EXPECT_EQ(t.m_padAtCloseQuestion, kXFinal + QLatin1Char(' ')); }},
                      Row{"SignOutWithAPadDictationPending",
                          [](SequencesTest& t) { quitWithAPadDictationPending(t, true); },
                          {},
                          {},
                          {},
                          [](SequencesTest& t) { EXPECT_EQ(t.m_padAtCloseQuestion, kXFinal + QLatin1Char(' ')); }},
                      Row{"QuitWhileAFinalWaitsBehindASilentDictationInTheSameWindow",
                          [](SequencesTest& t) { quitWhileAFinalWaitsBehindASilentOne(t, true); },
                          {},
                          {},
                          {},
                          [](SequencesTest& t) {
                              EXPECT_TRUE(SequencesTest::history().contains(kXSoFar));
                              EXPECT_TRUE(SequencesTest::history().contains(kYFinal));
                          }},
                      Row{"QuitWhileASilentDictationInAnotherWindowHoldsNothingBack",
                          [](SequencesTest& t) { quitWhileAFinalWaitsBehindASilentOne(t, false); },
                          {},
                          kYFinal + QLatin1Char(' '),
                          {},
                          [](SequencesTest& t) {
                              EXPECT_TRUE(SequencesTest::history().contains(kXSoFar));
                              EXPECT_EQ(SequencesTest::clipboard(), kXSoFar);
                          }},
                      Row{"InputRefusesToStartEndsTheRecordingAsAStop",
                          inputRefusesToStart,
                          {},
                          kYFinal + QLatin1Char(' '),
                          {},
                          [](SequencesTest& t) {
                              EXPECT_EQ(t.lights(), (QStringList{QStringLiteral("Red"), QStringLiteral("Off"),
                                                                 QStringLiteral("Red"), QStringLiteral("Off")}));
                              EXPECT_EQ(
                                  t.alerts(),
                                  QStringList{AudioStreamer::inputErrorTitle +
                                              QStringLiteral(": Unable to record from the microphone: device busy")});
                          },
                          true},
                      Row{"MicrophoneGoneMidRecordingEndsItAsAStopAndKeepsItsWords",
                          microphoneGoesAwayMidRecording,
                          kXFinal + QLatin1Char(' '),
                          {},
                          {},
                          [](SequencesTest& t) {
                              EXPECT_EQ(t.lights(), (QStringList{QStringLiteral("Red"), QStringLiteral("Off")}));
                              EXPECT_EQ(t.alerts(), QStringList{unpluggedAlert()});
                              EXPECT_FALSE(t.m_window->appliedLook()->busy);
                          },
                          true},
                      Row{"QuitRightAfterTheMicrophoneWentAwayWaitsForTheWords",
                          [](SequencesTest& t) { quitRightAfterTheMicrophoneGoesAway(t, false); },
                          kXFinal + QLatin1Char(' '),
                          {},
                          {},
                          [](SequencesTest& t) {
                              EXPECT_EQ(t.m_pastesAtExit, 1);
                              EXPECT_EQ(t.lights(), (QStringList{QStringLiteral("Red"), QStringLiteral("Off")}));
                          },
                          true},
                      Row{"QuitRightAfterTheMicrophoneWentAwayKeepsTheTextSoFarOfASilentService",
                          [](SequencesTest& t) { quitRightAfterTheMicrophoneGoesAway(t, true); },
                          {},
                          {},
                          {},
                          [](SequencesTest& t) {
                              EXPECT_EQ(SequencesTest::clipboard(), kXSoFar);
                              EXPECT_TRUE(SequencesTest::history().contains(kXSoFar));
                          },
                          true},
                      Row{"HoldSwitchedToToggleEndsAtTheRelease",
                          [](SequencesTest& t) { behaviourSwitchedDuringTheRecording(t, true); },
                          kXFinal + QLatin1Char(' '),
                          {},
                          {},
                          [](SequencesTest& t) {
                              EXPECT_TRUE(t.alerts().isEmpty());
                              EXPECT_FALSE(SequencesTest::platform().fakeSleepInhibitor().isHeld());
                          }},
                      Row{"MicrophoneHoldSwitchedToToggleEndsAtTheRelease",
                          [](SequencesTest& t) { behaviourSwitchedDuringTheRecording(t, true); },
                          kXFinal + QLatin1Char(' '),
                          {},
                          {},
                          [](SequencesTest& t) {
                              t.recordingEndedAsAStop();
                              EXPECT_EQ(t.lights(), (QStringList{QStringLiteral("Red"), QStringLiteral("Off")}));
                          },
                          true},
                      Row{"RecordKeyChangedWhileHeldEndsAtItsRelease",
                          recordKeyChangedWhileHeld,
                          kXFinal + QLatin1Char(' '),
                          {},
                          {},
                          {}},
                      Row{"ToggleSwitchedToHoldEndsAtTheNextPress",
                          [](SequencesTest& t) { behaviourSwitchedDuringTheRecording(t, false); },
                          kXFinal + QLatin1Char(' '),
                          {},
                          {},
                          [](SequencesTest& t) { EXPECT_TRUE(t.alerts().isEmpty()); }},
                      Row{"RemoteModePadTransferWithoutTheWatcherIsNotOverwrittenByALaterFinalText",
                          [](SequencesTest& t) { remoteModePadTransferBesideAFinalText(t, kRemoteClient, false); },
                          {},
                          {},
                          {},
                          [](SequencesTest& t) {
                              EXPECT_EQ(t.pastedInto(kRemoteClient),
                                        QStringLiteral("Pad text|") + kXFinal + QLatin1Char(' '));
                          }},
                      Row{"RemoteModePadTransferWithoutTheWatcherWaitsForAFinalTextsPaste",
                          [](SequencesTest& t) { remoteModePadTransferBesideAFinalText(t, t.m_a, true); },
                          kXFinal + QLatin1Char(' ') + QStringLiteral("|Pad text"),
                          {},
                          {},
                          {}},
                      Row{"QuitJustAfterTheRelease",
                          [](SequencesTest& t) { quitRightAfterTheRelease(t, true); },
                          kXFinal + QLatin1Char(' '),
                          {},
                          {},
                          [](SequencesTest& t) { EXPECT_EQ(t.m_pastesAtExit, 1); }},
                      Row{"QuitWhileRecording",
                          [](SequencesTest& t) { quitRightAfterTheRelease(t, false); },
                          kXFinal + QLatin1Char(' '),
                          {},
                          {},
                          [](SequencesTest& t) { EXPECT_EQ(t.m_pastesAtExit, 1); }}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
