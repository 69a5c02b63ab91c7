/*
 * Checks how the mic window starts and stops local recordings. perform() turns each of seven Step
 * values into one of three actions: a button click, a record hot-key event typed in another
 * application, or a RECORD, RELEASE or STOP command word. The table-driven tests pair each step
 * with the recording state expected after it. After every step they check the window, the fake
 * audio input and the display-sleep hold. Other tests cover refused starts and their alerts, phone
 * modes, key-monitor installation, swallowing of navigation keys, microphone device buttons and
 * the other command words.
 */
#include <QImage>
#include <QPushButton>
#include <vector>

#include "MicViewControllerTestFixture.h"
#include "platform/Unavailable.h"

namespace {

constexpr quint32 kRecordHotKey = 0x800078; // F2, the default record hot key
// Serves as an ordinary key that is neither Tab nor Shift-Tab in the key-swallowing test.
constexpr quint32 kLetterA = 0x00;

// Lists every action a recording table can take: the button, three record hot-key events and three
// command words.
enum class Step { Click, HotKeyDown, HotKeyRepeat, HotKeyUp, Record, Release, Stop };

// Gives the label shown by SCOPED_TRACE for a step; "?" is returned only for a value outside the
// enum.
const char* stepName(Step step)
{
    switch (step) {
    case Step::Click:
        return "click";
    case Step::HotKeyDown:
        return "hot key down";
    case Step::HotKeyRepeat:
        return "hot key repeat";
    case Step::HotKeyUp:
        return "hot key up";
    case Step::Record:
        return "RECORD";
    case Step::Release:
        return "RELEASE";
    case Step::Stop:
        return "STOP";
    }
    return "?";
}

class MicViewControllerRecordingTest : public MicViewControllerTest
{
protected:
    // Sends hot-key steps through keys().typeInOtherApplication, the path a press in another
    // application takes, and sends command steps through the fixture's command().
    void perform(Step step)
    {
        switch (step) {
        case Step::Click:
            click();
            break;
        case Step::HotKeyDown:
            keys().typeInOtherApplication(FakeKeyMonitors::down(kRecordHotKey));
            break;
        case Step::HotKeyRepeat:
            keys().typeInOtherApplication(FakeKeyMonitors::down(kRecordHotKey, true));
            break;
        case Step::HotKeyUp:
            keys().typeInOtherApplication(FakeKeyMonitors::up(kRecordHotKey));
            break;
        case Step::Record:
            command(QStringLiteral("RECORD"));
            break;
        case Step::Release:
            command(QStringLiteral("RELEASE"));
            break;
        case Step::Stop:
            command(QStringLiteral("STOP"));
            break;
        }
    }
};

// Each step and whether a recording runs after it.
struct TriggerCase
{
    const char* name;
    RecordingBehaviour behaviour;
    // Pairs each step with whether a recording must be running after it.
    std::vector<std::pair<Step, bool>> steps;
};

// Toggle: a hot-key repeat or release keeps the recording, and only the next press stops it. With
// the microphone, RELEASE and STOP keep the recording and only the next RECORD stops it.
// Push-and-hold: a release before any press does nothing, and a repeat, a second press, a second
// RECORD or STOP keep recording until the release.
TEST_F(MicViewControllerRecordingTest, TriggersStartAndStopByBehaviourAndSource)
{
    const std::vector<TriggerCase> cases = {
        {"toggle button", RecordingBehaviour::toggle, {{Step::Click, true}, {Step::Click, false}}},
        {"toggle hot key",
         RecordingBehaviour::toggle,
         {{Step::HotKeyDown, true},
          {Step::HotKeyRepeat, true},
          {Step::HotKeyUp, true},
          {Step::HotKeyDown, false},
          {Step::HotKeyUp, false}}},
        {"toggle microphone",
         RecordingBehaviour::toggle,
         {{Step::Record, true},
          {Step::Release, true},
          {Step::Stop, true},
          {Step::Record, false},
          {Step::Release, false}}},
        {"push-and-hold hot key",
         RecordingBehaviour::pushandhold,
         {{Step::HotKeyUp, false},
          {Step::HotKeyDown, true},
          {Step::HotKeyRepeat, true},
          {Step::HotKeyDown, true},
          {Step::HotKeyUp, false}}},
        {"push-and-hold microphone",
         RecordingBehaviour::pushandhold,
         {{Step::Release, false},
          {Step::Record, true},
          {Step::Record, true},
          {Step::Stop, true},
          {Step::Release, false}}},
    };
    for (const TriggerCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetPlatform();
        setBehaviour(c.behaviour);
        load();
        int starts = 0;
        bool wasRecording = false;
        for (const auto& [step, expected] : c.steps) {
            SCOPED_TRACE(stepName(step));
            perform(step);
            EXPECT_EQ(recording(), expected);
            EXPECT_EQ(window().dictating(), expected);
            // A held display-sleep inhibition goes with the recording.
            EXPECT_EQ(sleepHold().isHeld(), expected);
            // Counts each change from not recording to recording. For "toggle hot key" the flags
            // true, true, true, false, false give one start, and the audio input must report the
            // same count.
            starts += (!wasRecording && expected) ? 1 : 0;
            if (wasRecording && !expected) {
                // The next buffer ends the capture.
                input().pushBuffers(1);
            }
            wasRecording = expected;
        }
        EXPECT_EQ(input().startCount(), starts);
        EXPECT_TRUE(platform().fakeDialogs().alerts.isEmpty());
        // Destroys the window so that the next case loads a fresh one with its own behaviour.
        m_window.reset();
    }
}

// In push-and-hold the window's button only shows the Notice alert. No capture starts and the
// sleep hold is never taken, not even briefly, as the hold count of zero shows.
TEST_F(MicViewControllerRecordingTest, TheWindowButtonOnlyExplainsPushAndHold)
{
    setBehaviour(RecordingBehaviour::pushandhold);
    load();
    click();
    ASSERT_EQ(alertTitles(), QStringList{QStringLiteral("Notice")});
    EXPECT_EQ(platform().fakeDialogs().alerts[0].message, MicViewController::pushAndHoldNotice);
    EXPECT_FALSE(window().dictating());
    EXPECT_EQ(input().startCount(), 0);
    EXPECT_EQ(sleepHold().holdCount, 0);
}

// A start must show the active image with the recording border, remember the focused application
// and hold display sleep with its reason. A stop must show the waiting look: plain image, normal
// border, busy, red tint, shortcut hidden, button enabled, and an empty level provider.
TEST_F(MicViewControllerRecordingTest, AStartShowsTheRecordingLookAndAStopTheWaitingLook)
{
    setBehaviour(RecordingBehaviour::toggle);
    load();
    click();
    EXPECT_EQ(window().appliedLook()->image, MicButtonLooks::micActiveImage);
    EXPECT_EQ(window().appliedLook()->border, MicButtonLooks::recordingBorderColorIndex);
    EXPECT_EQ(TransferTextController::shared().lastFocusedApplication()->name, QStringLiteral("Editor"));
    EXPECT_EQ(sleepHold().reasons, QStringList{QStringLiteral("Disabling Screen Sleep")});

    click();
    const MicViewController::AppliedLook waiting = *window().appliedLook();
    EXPECT_EQ(waiting.image, MicButtonLooks::micImage);
    EXPECT_EQ(waiting.border, MicButtonLooks::borderColorIndex);
    EXPECT_TRUE(waiting.busy);
    EXPECT_EQ(waiting.tint, MicButtonLooks::red());
    EXPECT_TRUE(waiting.hideShortcut);
    EXPECT_FALSE(waiting.disable);
    EXPECT_EQ(window().levelIndicator()->levelProvider(), AudioLevels{});
}

// Grabs the panel freshly on each call. Row 1 at the middle of the top edge reads the border
// colour, which must follow the look from idle to recording; row 6 must stay white.
TEST_F(MicViewControllerRecordingTest, ThePanelIsDrawnWithTheBorderColourOfTheLook)
{
    setBehaviour(RecordingBehaviour::toggle);
    load();
    auto* panel = window().findChild<QWidget*>(QStringLiteral("mainView"));
    ASSERT_NE(panel, nullptr);
    // The middle of the top edge lies on the border line; the middle of the panel is its white face.
    const auto pixel = [panel](int y) {
        const QImage image = panel->grab().toImage();
        return QColor(image.pixel(image.width() / 2, y)).name().toStdString();
    };
    EXPECT_EQ(pixel(1), MicButtonLooks::borderColor(MicButtonLooks::borderColorIndex)->name().toStdString());
    click();
    EXPECT_EQ(pixel(1), MicButtonLooks::borderColor(MicButtonLooks::recordingBorderColorIndex)->name().toStdString());
    EXPECT_EQ(pixel(6), "#ffffff");
}

// Why a start is refused, and how to make it so.
struct RefusalCase
{
    const char* name;
    // Breaks the fake platform after load(), so that the failure appears only when a recording
    // starts.
    std::function<void(FakePlatform&)> arrange;
    // The title the first alert must carry.
    QString alertTitle;
};

// Runs each of the three refusals against each of the three triggers. The first attempt must raise
// the given alert and leave nothing dictating, held or capturing. The second attempt must raise a
// second alert, which shows it was taken as a new start and not as a stop.
TEST_F(MicViewControllerRecordingTest, ARefusedStartClearsTheRecordingFlagAndTheSleepHold)
{
    const std::vector<RefusalCase> refusals = {
        {"no network", [](FakePlatform& p) { p.fakeNetworkStatus().setStatus(NetworkStatus::Status::Unsatisfied); },
         QStringLiteral("Network Error")},
        {"no microphone",
         [](FakePlatform& p) { p.setAudioInput(Unavailable::audioInput(QStringLiteral("no capture device"))); },
         QStringLiteral("Error")},
        {"audio input fails", [](FakePlatform& p) { p.fakeAudioInput().setStartError(QStringLiteral("device busy")); },
         AudioStreamer::inputErrorTitle},
    };
    const std::vector<std::pair<const char*, Step>> triggers = {
        {"button", Step::Click}, {"hot key", Step::HotKeyDown}, {"microphone", Step::Record}};
    for (const RefusalCase& refusal : refusals) {
        for (const auto& [triggerName, trigger] : triggers) {
            SCOPED_TRACE(std::string(refusal.name) + " / " + triggerName);
            resetPlatform();
            setBehaviour(RecordingBehaviour::toggle);
            load();
            refusal.arrange(platform());
            perform(trigger);
            EXPECT_EQ(alertTitles().value(0), refusal.alertTitle);
            EXPECT_FALSE(window().dictating());
            EXPECT_FALSE(sleepHold().isHeld());
            EXPECT_FALSE(platform().audioInput().isRunning());
            // Nothing is left half-started: the next press is a new start, not a stop.
            perform(trigger);
            // Two alerts, one per attempt, confirm that load() itself raised none under the
            // still-working platform.
            EXPECT_EQ(platform().fakeDialogs().alerts.size(), 2);
            EXPECT_FALSE(sleepHold().isHeld());
            m_window.reset();
        }
    }
}

// In a phone mode, startDictating neither records, holds sleep, starts capture nor raises an
// alert.
TEST_F(MicViewControllerRecordingTest, APhoneModeStartsNothingLocally)
{
    Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessWebsocket);
    load();
    window().startDictating();
    EXPECT_FALSE(window().dictating());
    EXPECT_FALSE(sleepHold().isHeld());
    EXPECT_EQ(input().startCount(), 0);
    EXPECT_TRUE(platform().fakeDialogs().alerts.isEmpty());
}

TEST_F(MicViewControllerRecordingTest, AQuickPressAndReleaseInPushAndHoldLeavesNoRecordingRunning)
{
    setBehaviour(RecordingBehaviour::pushandhold);
    load();
    // Both words are queued before either runs, as a microphone's quick click delivers them.
    window().runCommand(QStringLiteral("RECORD"));
    window().runCommand(QStringLiteral("RELEASE"));
    settle();
    // The capture did start once, but the RELEASE queued behind it leaves the window not dictating
    // and without a sleep hold.
    EXPECT_EQ(input().startCount(), 1);
    EXPECT_FALSE(window().dictating());
    EXPECT_FALSE(sleepHold().isHeld());
    // The service had not answered: the next buffer closes the session and the window returns to idle.
    input().pushBuffers(1);
    EXPECT_FALSE(input().isRunning());
    // The session must be closed with close code 1000, and the look must return to the idle mic
    // image and stop being busy.
    EXPECT_EQ(socket().closeCode, 1000);
    EXPECT_EQ(window().appliedLook()->image, MicButtonLooks::micImage);
    EXPECT_FALSE(window().appliedLook()->busy);
}

// Another registration call and two local mode-change notifications must still leave one global
// and one local monitor. A duplicate monitor would see each press twice.
TEST_F(MicViewControllerRecordingTest, TheKeyMonitorsAreInstalledOnceHoweverOftenTheyAreAskedFor)
{
    setBehaviour(RecordingBehaviour::toggle);
    load();
    window().registerObserversAndKeyMonitors();
    const QVariantMap local{{NotificationUserInfoKeys::micMode, rawValue(DictationModes::localWebsockets)},
                            {NotificationUserInfoKeys::featureUpdate, false}};
    NotificationCenter::shared().post(NotificationNames::micModeChanged, local);
    NotificationCenter::shared().post(NotificationNames::micModeChanged, local);
    EXPECT_EQ(keys().globalMonitorCount(), 1);
    EXPECT_EQ(keys().localMonitorCount(), 1);
    // So one press of the record hot key starts once, instead of starting and stopping again.
    keys().typeInOtherApplication(FakeKeyMonitors::down(kRecordHotKey));
    EXPECT_TRUE(recording());
    EXPECT_EQ(input().startCount(), 1);
}

TEST_F(MicViewControllerRecordingTest, OnlyANavigationKeyOfOurOwnWindowsIsSwallowedAndOnlyForTheScratchPad)
{
    load();
    // A Tab typed into another application marks nothing for our windows...
    keys().typeInOtherApplication(FakeKeyMonitors::down(MicViewController::tabKeyBW));
    // A true result from typeInOwnWindow means the local monitor swallowed the event. A Tab seen
    // from another application must not make the next letter in our window be swallowed.
    EXPECT_FALSE(keys().typeInOwnWindow(FakeKeyMonitors::down(kLetterA)));
    // ...our own Tab and Shift-Tab move the focus in our windows while the scratch pad is closed...
    EXPECT_FALSE(keys().typeInOwnWindow(FakeKeyMonitors::down(MicViewController::tabKeyBW)));
    // The Shift-Tab release is checked as well as the Tab press, so both edges of a navigation key
    // pass while the pad is closed and are swallowed while it is open.
    EXPECT_FALSE(keys().typeInOwnWindow(FakeKeyMonitors::up(MicViewController::shiftTabKeyBW)));
    // ...and walk its fields, never typed, while it is open.
    DictationState::scratchPadOpen = true;
    EXPECT_TRUE(keys().typeInOwnWindow(FakeKeyMonitors::down(MicViewController::tabKeyBW)));
    EXPECT_TRUE(keys().typeInOwnWindow(FakeKeyMonitors::up(MicViewController::shiftTabKeyBW)));
    EXPECT_FALSE(keys().typeInOwnWindow(FakeKeyMonitors::up(kLetterA)));
    // The flag is a shared static and outlives this test, so it is restored for the tests that
    // follow.
    DictationState::scratchPadOpen = false;
}

// In a phone mode load() adds no key monitor, starts no HID watcher and makes one windowLoad
// re-registration, so the record hot key does nothing.
TEST_F(MicViewControllerRecordingTest, APhoneModeAtLoadInstallsNoKeyMonitorAndNoHidWatcher)
{
    Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessHttp);
    load();
    EXPECT_EQ(keys().addedCount(), 0);
    EXPECT_EQ(m_hooks.hidStarts, 0);
    EXPECT_EQ(m_hooks.reRegistrations,
              QList<MainWindowHooks::ReRegistration>{MainWindowHooks::ReRegistration::windowLoad});
    keys().typeInOtherApplication(FakeKeyMonitors::down(kRecordHotKey));
    EXPECT_FALSE(window().dictating());
}

TEST_F(MicViewControllerRecordingTest, MicrophoneButtonsReachTheWindowAndLightTheirLed)
{
    setBehaviour(RecordingBehaviour::pushandhold);
    load();
    ASSERT_EQ(m_hooks.hidStarts, 1);
    ASSERT_TRUE(window().isHIDMonitorRunning());
    // A connected microphone: the window only hands its handle back to the HID side.
    alignas(std::max_align_t) static unsigned char device[64];
    window().setConnectedDevice(reinterpret_cast<RFDevice*>(device));
    // Commands arrive through the HID hook's runCommand. RECORD lights the LED Red and RELEASE
    // turns it Off, in that order.
    m_hooks.runCommand(QStringLiteral("RECORD"));
    settle();
    EXPECT_TRUE(recording());
    m_hooks.runCommand(QStringLiteral("RELEASE"));
    settle();
    EXPECT_FALSE(window().dictating());
    EXPECT_EQ(m_hooks.lights, (QStringList{QStringLiteral("Red"), QStringLiteral("Off")}));
}

// Without a capture device, load() raises one "Microphone Access Required" alert and never starts
// the HID watcher.
TEST_F(MicViewControllerRecordingTest, WithoutMicrophoneAccessAtLoadTheUserIsToldAndNoWatcherStarts)
{
    platform().setAudioInput(Unavailable::audioInput(QStringLiteral("no capture device")));
    load();
    EXPECT_EQ(alertTitles(), QStringList{QStringLiteral("Microphone Access Required")});
    EXPECT_EQ(m_hooks.hidStarts, 0);
    EXPECT_FALSE(window().isHIDMonitorRunning());
}

// The input's reason is shown verbatim as the alert message, once at load and again at the
// attempted start, and the window stays idle and not busy.
TEST_F(MicViewControllerRecordingTest, AnInputThatCannotRecordIsNamedOnceAtLoadAndOnceAtEachStart)
{
    const QString reason = QStringLiteral("The audio file \"/tmp/none.wav\" cannot be read");
    platform().setAudioInput(Unavailable::audioInput(reason));
    load();
    ASSERT_EQ(platform().fakeDialogs().alerts.size(), 1);
    EXPECT_EQ(platform().fakeDialogs().alerts[0].message, reason);

    setBehaviour(RecordingBehaviour::toggle);
    click();
    ASSERT_EQ(platform().fakeDialogs().alerts.size(), 2);
    EXPECT_EQ(platform().fakeDialogs().alerts[1].message, reason);
    // And the window stays idle: nothing records, nothing waits.
    EXPECT_FALSE(window().dictating());
    EXPECT_FALSE(window().appliedLook()->busy);
    EXPECT_FALSE(sleepHold().isHeld());
}

// The voice shortcut is reached three ways: the command word, the F3 hot key and the window's
// button. Each must record once, giving 3 with the one recorder made at load. SCPOPUP and F4 each
// open the popup, giving 2.
TEST_F(MicViewControllerRecordingTest, OtherCommandWordsAndTheirHotKeys)
{
    load();
    ASSERT_EQ(m_hooks.recordersMade, 1);
    command(QStringLiteral("VOICESHORTCUT"));
    keys().typeInOtherApplication(FakeKeyMonitors::down(0x800063)); // F3
    window().findChild<QPushButton*>(QStringLiteral("vcShortcutOutlet"))->click();
    EXPECT_EQ(m_hooks.voiceShortcutRecordings, 3);

    command(QStringLiteral("SCPOPUP"));
    keys().typeInOtherApplication(FakeKeyMonitors::down(0x800076)); // F4
    settle();
    EXPECT_EQ(m_hooks.shortcutPopups, 2);

    // Unknown words and words for a scratch pad that is not open change nothing.
    for (const QString& word :
         {QStringLiteral("record"), QStringLiteral("NEXTFIELD"), QStringLiteral("TRANSFERTEXT")}) {
        // Command words are matched case-sensitively, so lowercase "record" starts nothing.
        // NEXTFIELD and TRANSFERTEXT do nothing while the scratch pad is closed.
        command(word);
    }
    EXPECT_FALSE(window().dictating());
    EXPECT_EQ(input().startCount(), 0);
}

// With voiceShortcutMode 0, load() makes no recorder and leaves msDelegate null, so the command
// word and the button record nothing.
TEST_F(MicViewControllerRecordingTest, WithoutVoiceShortcutModeTheVoiceShortcutTriggersDoNothing)
{
    Defaults::set(SettingsKeys::voiceShortcutMode, 0);
    load();
    EXPECT_EQ(m_hooks.recordersMade, 0);
    EXPECT_EQ(window().msDelegate(), nullptr);
    command(QStringLiteral("VOICESHORTCUT"));
    window().findChild<QPushButton*>(QStringLiteral("vcShortcutOutlet"))->click();
    EXPECT_EQ(m_hooks.voiceShortcutRecordings, 0);
}

} // namespace
