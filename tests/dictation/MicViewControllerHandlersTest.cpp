/*
 * Drives the mic window's handlers and checks what each one changes. Each test calls load() to
 * build the window, then acts in one of three ways: it posts notifications through the shared
 * notification center, writes settings through Defaults, or calls the window's methods directly.
 * It then checks the window's widgets and applied look, the fake platform, and the fixture's hook
 * counters in m_hooks. Table-driven tests call resetPlatform() and m_window.reset() so that each
 * case loads a fresh window. Timed behaviour is stepped with the fixture's clock() instead of
 * being waited for.
 */
#include <QAbstractAnimation>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <vector>

#include "MicViewControllerTestFixture.h"
#include "core/DataManager.h"
#include "core/WindowPositions.h"
#include "dictation/ClipboardHistory.h"
#include "dictation/GearMenu.h"
#include "platform/Unavailable.h"

namespace {

using Trigger = MainWindowHooks::ReRegistration;

// Adds helpers for posting notifications, building mode-change user info, finding open
// clipboard-history windows and triggering gear-menu items by title.
class MicViewControllerHandlersTest : public MicViewControllerTest
{
protected:
    // Posts on the same shared center the window observes, so a test reaches a handler exactly as
    // a real notification would. The user info defaults to an empty map for notifications that
    // carry none.
    static void post(const QString& name, const QVariantMap& userInfo = {})
    {
        NotificationCenter::shared().post(name, userInfo);
    }
    // Leaves out any key whose QVariant is invalid, so a test can send a map that lacks a key, not
    // merely one with a null value. For example, modeChange(QVariant(), true) yields a map holding
    // only featureUpdate.
    static QVariantMap modeChange(QVariant mode, QVariant featureUpdate)
    {
        QVariantMap info;
        if (mode.isValid()) {
            info.insert(NotificationUserInfoKeys::micMode, mode);
        }
        if (featureUpdate.isValid()) {
            info.insert(NotificationUserInfoKeys::featureUpdate, featureUpdate);
        }
        return info;
    }
    // Scans every top-level widget and keeps only the visible ClipboardHistory instances, so
    // windows that are hidden or already closed are not counted.
    static QList<ClipboardHistory*> clipboardWindows()
    {
        QList<ClipboardHistory*> found;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* history = qobject_cast<ClipboardHistory*>(widget); history && history->isVisible()) {
                found.append(history);
            }
        }
        return found;
    }
    // Builds a fresh gear menu for the window and triggers the first action whose text equals the
    // title exactly. The unique_ptr deletes the menu on return. If no item matches, a non-fatal
    // failure is recorded and the test goes on.
    void triggerGearItem(const QString& title)
    {
        const std::unique_ptr<QMenu> menu(GearMenu::makeMenu(window()));
        for (QAction* action : menu->actions()) {
            if (action->text() == title) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no gear item " << title.toStdString();
    }
};

// Crosses every dictation mode with five button states and checks that each widget the window
// shows agrees with MicButtonLooks::look for that pair.
TEST_F(MicViewControllerHandlersTest, EveryLookIsAppliedToTheWindowByModeAndState)
{
    load();
    const std::vector<MicButtonState> states = {MicButtonState::recording, MicButtonState::shortcutRecording,
                                                MicButtonState::waitingForText, MicButtonState::waitingForShortcut,
                                                MicButtonState::idle};
    for (DictationModes mode : DictationEnums::allDictationModes) {
        for (MicButtonState state : states) {
            // Labels each failure with the raw mode and state number, so the failing pair can be
            // found among all the combinations.
            SCOPED_TRACE(QStringLiteral("mode %1 state %2").arg(rawValue(mode)).arg(int(state)).toStdString());
            const MicButtonLook look = MicButtonLooks::look(mode, state);
            // Only localWebsockets counts as a local mode; in every other mode the button must be
            // disabled and the applied look must carry disable.
            const bool phone = mode != DictationModes::localWebsockets;
            window().setMicButtonState(mode, state);
            auto* button = window().findChild<QPushButton*>(QStringLiteral("micButton"));
            EXPECT_EQ(button->isEnabled(), !phone);
            EXPECT_FALSE(button->icon().isNull());
            EXPECT_EQ(window().appliedLook()->image, look.image);
            EXPECT_EQ(window().findChild<QWidget*>(QStringLiteral("shortcutButtonOutlet"))->isHidden(),
                      look.hideShortcut);
            EXPECT_EQ(window().findChild<QWidget*>(QStringLiteral("spinnerImage"))->isHidden(), look.busy);
            // Reads the tint back from the indicator widget itself rather than from the stored
            // look, so a look that is recorded but never drawn fails here.
            EXPECT_EQ(MicButtonLooks::tintOf(window().activeIndicator()), look.tint);
            // Only a busy look animates: an idle window costs nothing.
            EXPECT_EQ(window().isIndicatorAnimating(), look.busy);
            EXPECT_EQ(window().appliedLook()->border, look.border);
            EXPECT_EQ(window().appliedLook()->disable, phone);
        }
    }
}

// The indicator is drawn in its tint alone, where the moving chunk of a busy bar does not show: no look may leave
// a style animation repainting it by itself (one that, once started, ran on after the dictation had ended).
TEST_F(MicViewControllerHandlersTest, NoLookLeavesTheIndicatorRepaintingByItself)
{
    load();
    QWidget* indicator = window().activeIndicator();
    // Counts the indicator's child animations that are in the Running state; paused or stopped
    // ones do not count.
    const auto runningAnimations = [indicator] {
        int running = 0;
        for (const QAbstractAnimation* animation : indicator->findChildren<QAbstractAnimation*>()) {
            running += animation->state() == QAbstractAnimation::Running ? 1 : 0;
        }
        return running;
    };
    for (const MicButtonState state : {MicButtonState::recording, MicButtonState::waitingForText,
                                       MicButtonState::shortcutRecording, MicButtonState::idle}) {
        SCOPED_TRACE(static_cast<int>(state));
        // Uses the local mode, the only one in which the button is enabled and the busy looks are
        // reachable by a user.
        window().setMicButtonState(DictationModes::localWebsockets, state);
        // Drawn as it would be on screen.
        indicator->grab();
        EXPECT_EQ(runningAnimations(), 0);
    }
}

TEST_F(MicViewControllerHandlersTest, TheShortcutLookStaysForItsTimeThenTheIdleLookReturns)
{
    load();
    const std::vector<std::pair<double, double>> cases = {{2500, 2.5}, {1500, 3.0}, {5000, 3.0}, {3, 3.0}};
    for (const auto& [milliseconds, seconds] : cases) {
        SCOPED_TRACE(milliseconds);
        window().showShortcutLook(milliseconds);
        EXPECT_EQ(window().appliedLook()->image, MicButtonLooks::micShortcutImage);
        // Stops 1 ms short of the deadline, where the shortcut image must still show; the final 1
        // ms must flip it back. Together these pin the boundary exactly.
        clock().advance(seconds - 0.001);
        EXPECT_EQ(window().appliedLook()->image, MicButtonLooks::micShortcutImage);
        clock().advance(0.001);
        EXPECT_EQ(window().appliedLook()->image, MicButtonLooks::micImage);
    }
}

// At load in local mode the HID watcher has started once and one global key monitor exists. Going
// to a phone mode must re-register once, stop the watcher, remove every key monitor and disable
// the button. Coming back must deregister once, start the watcher a second time and reinstall one
// global and one local monitor.
TEST_F(MicViewControllerHandlersTest, ChangingToAPhoneModeAndBackSwitchesWatcherAndKeyMonitors)
{
    load();
    ASSERT_EQ(m_hooks.hidStarts, 1);
    ASSERT_EQ(keys().globalMonitorCount(), 1);

    // The stored setting and the notification's user info name the same mode, so the handler sees
    // them agree; featureUpdate is false.
    Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessWebsocket);
    post(NotificationNames::micModeChanged, modeChange(rawValue(DictationModes::wirelessWebsocket), false));
    EXPECT_EQ(m_hooks.reRegistrations, QList<Trigger>{Trigger::recordingModeChange});
    EXPECT_EQ(m_hooks.hidStops, 1);
    EXPECT_FALSE(window().isHIDMonitorRunning());
    EXPECT_EQ(keys().globalMonitorCount() + keys().localMonitorCount(), 0);
    EXPECT_FALSE(window().findChild<QPushButton*>(QStringLiteral("micButton"))->isEnabled());

    Defaults::set(SettingsKeys::dictationMode, DictationModes::localWebsockets);
    post(NotificationNames::micModeChanged, modeChange(rawValue(DictationModes::localWebsockets), false));
    EXPECT_EQ(m_hooks.deregistrations, 1);
    EXPECT_EQ(m_hooks.hidStarts, 2);
    EXPECT_TRUE(window().isHIDMonitorRunning());
    EXPECT_EQ(keys().globalMonitorCount(), 1);
    EXPECT_EQ(keys().localMonitorCount(), 1);
    EXPECT_TRUE(window().findChild<QPushButton*>(QStringLiteral("micButton"))->isEnabled());
}

// Changing mode while a local recording runs must end the recording before the re-registration.
TEST_F(MicViewControllerHandlersTest, AModeChangeDuringALocalRecordingStopsItFirst)
{
    load();
    startAnsweredRecording();
    Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessHttp);
    post(NotificationNames::micModeChanged, modeChange(rawValue(DictationModes::wirelessHttp), false));
    EXPECT_FALSE(window().dictating());
    // The capture ends on the next buffer, and that buffer leads to AUDIODONE being the last text
    // sent on the socket.
    input().pushBuffers(1);
    EXPECT_EQ(socket().textMethods().last(), QStringLiteral("AUDIODONE"));
    EXPECT_EQ(m_hooks.reRegistrations, QList<Trigger>{Trigger::recordingModeChange});
}

// Each map is unusable in its own way. One lacks featureUpdate and one lacks the mode. One carries
// the mode as a string, one as the integer 7, and one carries featureUpdate as a string. None of
// them may re-register, stop the watcher, deregister or touch the key monitors.
TEST_F(MicViewControllerHandlersTest, AModeChangeWithIncompleteUserInfoChangesNothing)
{
    load();
    const std::vector<QVariantMap> infos = {
        modeChange(rawValue(DictationModes::wirelessHttp), QVariant()),
        modeChange(QVariant(), true),
        modeChange(QStringLiteral("2"), false),
        modeChange(7, false),
        modeChange(rawValue(DictationModes::wirelessHttp), QStringLiteral("true")),
    };
    for (const QVariantMap& info : infos) {
        post(NotificationNames::micModeChanged, info);
    }
    EXPECT_TRUE(m_hooks.reRegistrations.isEmpty());
    EXPECT_EQ(m_hooks.hidStops, 0);
    EXPECT_EQ(m_hooks.deregistrations, 0);
    EXPECT_EQ(keys().globalMonitorCount(), 1);
}

// In local mode, sleep and wake change nothing. A connection-type change and a client-name change
// still re-register, because they are posted before the mode setting changes. In wirelessHttp, the
// sleep, wake and mode change together give exactly one deregistration, and the four
// re-registrations arrive in posting order.
TEST_F(MicViewControllerHandlersTest, PhoneRegistrationFollowsSleepWakeConnectionTypeAndClientName)
{
    load();
    post(NotificationNames::macGoingToSleep);
    post(NotificationNames::macWakingFromSleep);
    EXPECT_EQ(m_hooks.deregistrations, 0);
    EXPECT_TRUE(m_hooks.reRegistrations.isEmpty());

    post(NotificationNames::wmConnectionTypeChange);
    post(NotificationNames::clientNameChanged);
    Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessHttp);
    post(NotificationNames::macGoingToSleep);
    post(NotificationNames::macWakingFromSleep);
    post(NotificationNames::micModeChanged, modeChange(rawValue(DictationModes::wirelessHttp), true));
    EXPECT_EQ(m_hooks.deregistrations, 1);
    EXPECT_EQ(m_hooks.reRegistrations, (QList<Trigger>{Trigger::connectionTypeChange, Trigger::clientNameChange,
                                                       Trigger::wakeFromSleep, Trigger::recordingModeChange}));
}

// After load the buffer size is 320. Once the setting changes and bufferSizeChanged is posted, the
// window reports 8000, and the next toggle recording opens its input with that size.
TEST_F(MicViewControllerHandlersTest, ANewBufferSizeIsTakenForTheNextRecording)
{
    load();
    EXPECT_EQ(window().bufferSize(), 320);
    Defaults::set(SettingsKeys::bufferSize, 8000);
    post(NotificationNames::bufferSizeChanged);
    EXPECT_EQ(window().bufferSize(), 8000);
    setBehaviour(RecordingBehaviour::toggle);
    click();
    EXPECT_EQ(input().bufferSize(), 8000);
}

// Shortcuts are looked up by spoken form: "sign off" matches, while the quick-type name "Insert"
// is never used here.
TEST_F(MicViewControllerHandlersTest, AShortcutChosenInThePickerRunsByName)
{
    Shortcuts insert;
    insert.spokenForm = QStringLiteral("sign off");
    insert.quickTypeName = QStringLiteral("Insert");
    insert.writtenForm = QStringLiteral("Best regards");
    // The shortcut list is set before load().
    DataManager::shared().localShortcutList = QList<Shortcuts>{insert};
    load();
    window().showShortcutLook(2500);

    // A non-string name and a notification without user info must both be ignored, leaving the
    // pasteboard unwritten.
    post(NotificationNames::externalSCCall, {{NotificationUserInfoKeys::shortcutName, 42}});
    post(NotificationNames::externalSCCall);
    settle();
    EXPECT_TRUE(platform().fakePasteboard().writes.isEmpty());

    post(NotificationNames::externalSCCall, {{NotificationUserInfoKeys::shortcutName, QStringLiteral("sign off")}});
    settle();
    // The written form is pasted with a trailing space. The shortcut look shown earlier gives way
    // to the plain mic image.
    EXPECT_EQ(platform().fakePasteboard().content, QStringLiteral("Best regards "));
    EXPECT_EQ(window().appliedLook()->image, MicButtonLooks::micImage);
}

TEST_F(MicViewControllerHandlersTest, TheRemoteDesktopPasteRunsWhenAskedFor)
{
    load();
    post(NotificationNames::externalPasteToRDP);
    EXPECT_EQ(platform().fakeKeySynth().ofKind(FakeKeySynth::Kind::Paste).size(), 1);
}

// How the scratch pad's text is delivered, by how the transfer was asked for.
struct TransferCase
{
    // Labels the case in SCOPED_TRACE output.
    const char* name;
    // Whether the HID watcher must be running after load; a false value is arranged by making the
    // audio input unavailable.
    bool hidRunning;
    // Passed to transferScratchpadText as the way the transfer was asked for.
    bool sentViaClick;
    // The exact text expected at the paste; only the hot-key path with the watcher running adds a
    // trailing space.
    QString pasted;
    // Whether "note" must end up in the clipboard history.
    bool inHistory;
};

TEST_F(MicViewControllerHandlersTest, TheScratchPadTransferTakesTheRoadOfItsTrigger)
{
    const std::vector<TransferCase> cases = {
        {"hot key with the HID watcher", true, false, QStringLiteral("note "), true},
        {"button with the HID watcher", true, true, QStringLiteral("note"), false},
        {"hot key without the HID watcher", false, false, QStringLiteral("note"), false},
    };
    for (const TransferCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetPlatform();
        // Clears the stored clipboard history so that each case's history check starts from
        // nothing.
        Defaults::remove(SettingsKeys::clipboardHistory);
        if (!c.hidRunning) {
            platform().setAudioInput(Unavailable::audioInput(QStringLiteral("no capture device")));
        }
        load();
        ASSERT_EQ(window().isHIDMonitorRunning(), c.hidRunning);
        TransferTextController::shared().setLastFocusedWindow();
        window().transferScratchpadText(QStringLiteral("note"), c.sentViaClick);
        // The paste is only checked after the clock moves; one second is enough for every case.
        clock().advance(1.0);
        EXPECT_EQ(platform().fakeKeySynth().pastedTexts(), QStringList{c.pasted});
        EXPECT_EQ(history().contains(QStringLiteral("note")), c.inHistory);
        // Destroys the window so that the next iteration's load() builds a new one against the
        // reset platform.
        m_window.reset();
    }
}

TEST_F(MicViewControllerHandlersTest, TheScratchPadsClosingIsNoted)
{
    load();
    window().openScratchPadWithText(QStringLiteral("Dear [name],"));
    ASSERT_TRUE(DictationState::scratchPadOpen);
    window().scratchpadClosed();
    EXPECT_FALSE(DictationState::scratchPadOpen);
}

// The settings item must call the factory's preferences callback once and synthesize no key
// events. Triggering the clipboard-history item twice opens two separate stay-on-top windows, not
// one reused window. The shortcuts item counts one popup.
TEST_F(MicViewControllerHandlersTest, GearMenuCommandsReachTheirWindows)
{
    int preferencesOpened = 0;
    // Replaces the factory's callback with a counter before the window is loaded.
    WindowFactory::shared().preferencesWindow = [&] { ++preferencesOpened; };
    load();
    triggerGearItem(GearMenu::settingsTitle);
    EXPECT_EQ(preferencesOpened, 1);
    EXPECT_TRUE(platform().fakeKeySynth().events.isEmpty());

    triggerGearItem(GearMenu::clipboardHistoryTitle);
    triggerGearItem(GearMenu::clipboardHistoryTitle);
    const QList<ClipboardHistory*> windows = clipboardWindows();
    ASSERT_EQ(windows.size(), 2);
    for (ClipboardHistory* history : windows) {
        EXPECT_TRUE(history->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    triggerGearItem(GearMenu::shortcutsPopupTitle);
    EXPECT_EQ(m_hooks.shortcutPopups, 1);
}

TEST_F(MicViewControllerHandlersTest, TheClipboardHistoryHotKeyOpensAFloatingWindow)
{
    load();
    keys().typeInOtherApplication(FakeKeyMonitors::down(0x800061)); // F6
    // The second event is an auto-repeat of the same key; it must not open a second window.
    keys().typeInOtherApplication(FakeKeyMonitors::down(0x800061, true));
    EXPECT_EQ(clipboardWindows().size(), 1);
}

// A logout by the kind of caller and the recording mode.
struct LogoutCase
{
    // Passed to appLogout.
    bool forced;
    // The mode stored in Defaults before the logout; no mode-change notification is posted.
    DictationModes mode;
    // How many deregistrations this case adds to the running total.
    int deregistrations;
};

// The expected total grows 0, 1, 2, 2 across the cases. A forced logout never deregisters, and the
// local mode never does either.
TEST_F(MicViewControllerHandlersTest, OnlyAnUnforcedLogoutInAPhoneModeDeregisters)
{
    const std::vector<LogoutCase> cases = {{true, DictationModes::wirelessWebsocket, 0},
                                           {false, DictationModes::wirelessWebsocket, 1},
                                           {false, DictationModes::wirelessHttp, 1},
                                           {false, DictationModes::localWebsockets, 0}};
    load();
    int expectedDeregistrations = 0;
    for (const LogoutCase& c : cases) {
        Defaults::set(SettingsKeys::dictationMode, c.mode);
        window().appLogout(c.forced);
        expectedDeregistrations += c.deregistrations;
        EXPECT_EQ(m_hooks.deregistrations, expectedDeregistrations);
    }
    // The HID watcher runs (local mode at load), so each logout stops it.
    EXPECT_EQ(m_hooks.hidStops, static_cast<int>(cases.size()));
}

// A position is saved for a screen that does not exist. On show, the window must be placed at (30,
// 30) instead of at the saved 400, 300, and on hide the saved position must name the main screen.
// Two showings make two shortcut fetches.
TEST_F(MicViewControllerHandlersTest, EachShowingFetchesTheShortcutsAndASavedPositionOnAnotherScreenIsReplaced)
{
    WindowPositions::saveWindowPosition(400, 300, WindowPositions::kMainView, QStringLiteral("a screen long gone"));
    load();
    window().show();
    settle();
    EXPECT_EQ(window().pos(), QPoint(30, 30));
    window().hide();
    EXPECT_EQ(WindowPositions::restoreWindowPosition(WindowPositions::kMainView).screen,
              WindowPositions::mainScreenName());
    window().show();
    settle();
    EXPECT_EQ(m_hooks.shortcutFetches, 2);
}

} // namespace
