/*
 * Checks how KeyHandler turns key events into delegate calls and how it installs and removes key
 * monitors on the fake platform. The key codes at the top act as the hot keys under freshly reset
 * settings, and tests that change a setting see the handler follow it. RecordingDelegate turns
 * each call into a word so a case can compare the whole list, and down and up build the events.
 * The fixture resets settings and the scratch pad flag around each test, since that flag decides
 * whether Tab and Shift-Tab walk fields.
 */
#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

#include "FakeKeyMonitors.h"
#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "core/Defaults.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "dictation/DictationState.h"
#include "dictation/KeyHandler.h"

namespace {

constexpr std::uint32_t f2 = 0x800078;
constexpr std::uint32_t f3 = 0x800063;
constexpr std::uint32_t f4 = 0x800076;
constexpr std::uint32_t f5 = 0x800060;
constexpr std::uint32_t f6 = 0x800061;
constexpr std::uint32_t tab = 0x30;
// shiftTab is tab plus the same 0x20000 bit that the "shift F2" case adds to f2.
constexpr std::uint32_t shiftTab = 0x20030;
constexpr std::uint32_t letterA = 0x00;

// Writes down every command as one word, the record hot key with the state and time it was given.
class RecordingDelegate : public KeyHandlerDelegate
{
public:
    bool isDictating() const override { return dictating; }
    // The record hot key's press time is kept apart from calls so that one test can check its
    // value.
    void recordHandler(bool dictatingState, const QString& keyPressed, qint64 pressTime) override
    {
        calls.append(keyPressed + (dictatingState ? QStringLiteral("/dictating") : QStringLiteral("/idle")));
        lastPressTime = pressTime;
    }
    void startVoiceShortcut() override { calls.append(QStringLiteral("voice")); }
    void transferScratchpadContents() override { calls.append(QStringLiteral("transfer")); }
    void openClipboardHistoryWindow() override { calls.append(QStringLiteral("clipboard")); }
    void openShortcutPopupWindow() override { calls.append(QStringLiteral("shortcuts")); }
    void nextField() override { calls.append(QStringLiteral("next")); }
    void previousField() override { calls.append(QStringLiteral("previous")); }

    // The state the handler reads through isDictating and passes to recordHandler.
    bool dictating = false;
    QStringList calls;
    qint64 lastPressTime = 0;
};

// repeat defaults to false, so a plain down is a first press.
KeyEvent down(std::uint32_t value, bool repeat = false)
{
    return {KeyEvent::Kind::Down, value, repeat};
}

KeyEvent up(std::uint32_t value)
{
    return {KeyEvent::Kind::Up, value, false};
}

class KeyHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakePlatform::installFresh();
        UserDefaults::resetForTests();
        DictationState::scratchPadOpen = false;
    }
    void TearDown() override { DictationState::scratchPadOpen = false; }

    FakeKeyMonitors& monitors() { return FakePlatform::current().fakeKeyMonitors(); }

    RecordingDelegate delegate;
    // Declared after delegate, so the handler is built with a delegate that already exists.
    KeyHandler handler{delegate};
};

// One table row: the event, the scratch pad flag and recording state to set first, and the calls
// expected.
struct KeyCase
{
    const char* name;
    KeyEvent event;
    bool scratchPadOpen;
    bool dictating;
    QStringList calls;
};

TEST_F(KeyHandlerTest, KeysBecomeTheWindowsCommands)
{
    const KeyCase cases[] = {
        // The record hot key: both edges, with the recording state at the time; its auto-repeats do nothing.
        {"record down idle", down(f2), false, false, {QStringLiteral("RECORD_HOTKEY_DOWN/idle")}},
        {"record up dictating", up(f2), false, true, {QStringLiteral("RECORD_HOTKEY_UP/dictating")}},
        {"record repeat", down(f2, true), false, true, {}},
        // The other four act on key-down only.
        {"voice down", down(f3), false, false, {QStringLiteral("voice")}},
        {"voice up", up(f3), false, false, {}},
        {"voice repeat", down(f3, true), false, false, {}},
        {"transfer down", down(f5), false, false, {QStringLiteral("transfer")}},
        {"transfer up", up(f5), false, false, {}},
        {"clipboard down", down(f6), false, false, {QStringLiteral("clipboard")}},
        {"clipboard repeat", down(f6, true), false, false, {}},
        {"shortcuts down", down(f4), false, false, {QStringLiteral("shortcuts")}},
        {"shortcuts up", up(f4), false, false, {}},
        // Not a hot key; Caps Lock's flag makes a different key.
        {"plain key", down(letterA), false, false, {}},
        {"F2 with caps lock flag", down(f2 | 0x10000), false, false, {}},
        {"shift F2", down(f2 | 0x20000), false, false, {}},
        // Tab and Shift-Tab walk the scratch pad's fields while it is open, on key-down, not on repeats.
        {"tab open", down(tab), true, false, {QStringLiteral("next")}},
        {"shift-tab open", down(shiftTab), true, false, {QStringLiteral("previous")}},
        {"tab up open", up(tab), true, false, {}},
        {"tab repeat open", down(tab, true), true, false, {}},
        {"tab closed", down(tab), false, false, {}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.calls.clear();
        // Both states are set before each event because the handler reads them at the moment it
        // processes the key.
        delegate.dictating = c.dictating;
        DictationState::scratchPadOpen = c.scratchPadOpen;
        const bool navigation = handler.CheckKeyAndProcess(c.event);
        EXPECT_EQ(delegate.calls, c.calls);
        // The return value depends only on the key code: Tab and Shift-Tab give true even when
        // released, repeated or with the scratch pad closed, where no call is made.
        EXPECT_EQ(navigation, c.event.value == tab || c.event.value == shiftTab);
        // navKeyPressed reports the same value as the last CheckKeyAndProcess call.
        EXPECT_EQ(handler.navKeyPressed(), navigation);
    }
}

TEST_F(KeyHandlerTest, RecordHotKeyCarriesTheTimeInMilliseconds)
{
    FakePlatform::current().fakeScheduler().setNow(1'700'000'123.4567);
    handler.CheckKeyAndProcess(down(f2));
    // 1,700,000,123.4567 seconds is 1,700,000,123,456.7 milliseconds, and the expected 457 shows
    // the value is rounded rather than truncated.
    EXPECT_EQ(delegate.lastPressTime, 1'700'000'123'457);
}

TEST_F(KeyHandlerTest, HotKeysFollowTheSettingsAndTheFirstMatchWins)
{
    Defaults::set(SettingsKeys::micHotKeyBW, quint64(0x840073)); // CTRL+HOME
    Defaults::set(SettingsKeys::clipboardHistoryHotKeyBW, quint64(0x840073));
    // Both the record and the clipboard settings name this key, and only the record call appears,
    // so record is tested before clipboard.
    handler.CheckKeyAndProcess(down(0x840073));
    // f2 is no longer the record key, so it calls nothing.
    handler.CheckKeyAndProcess(down(f2));
    EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("RECORD_HOTKEY_DOWN/idle")});

    // With the scratch pad closed, Tab is tested as a hot key like any other key; with it open it is not.
    Defaults::set(SettingsKeys::voiceHotKeyBW, quint64(tab));
    delegate.calls.clear();
    // With the scratch pad closed, Tab matches the voice setting; open, it becomes "next" instead
    // of "voice".
    handler.CheckKeyAndProcess(down(tab));
    DictationState::scratchPadOpen = true;
    handler.CheckKeyAndProcess(down(tab));
    EXPECT_EQ(delegate.calls, (QStringList{QStringLiteral("voice"), QStringLiteral("next")}));
}

TEST_F(KeyHandlerTest, MonitorsAreInstalledOnceAndRemovedWithTheHandler)
{
    handler.installMonitors();
    handler.installMonitors();
    EXPECT_EQ(monitors().globalMonitorCount(), 1);
    EXPECT_EQ(monitors().localMonitorCount(), 1);
    // Two adds in total show that the second install call added no monitors.
    EXPECT_EQ(monitors().addedCount(), 2);

    // So a hot key acts once, not once per set.
    monitors().typeInOtherApplication(down(f6));
    EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("clipboard")});

    handler.removeMonitors();
    EXPECT_FALSE(handler.monitorsInstalled());
    EXPECT_EQ(monitors().globalMonitorCount() + monitors().localMonitorCount(), 0);
    handler.installMonitors();
    EXPECT_TRUE(handler.monitorsInstalled());
    {
        // A second handler adds its own global monitor and removes it when it is destroyed at the
        // end of the block.
        KeyHandler other(delegate);
        other.installMonitors();
        EXPECT_EQ(monitors().globalMonitorCount(), 2);
    }
    EXPECT_EQ(monitors().globalMonitorCount(), 1);
}

TEST_F(KeyHandlerTest, TheFiveHotKeysAreTakenFromOtherApplicationsWhileTheMonitorsAreInstalled)
{
    using Keys = std::vector<std::uint32_t>;
    EXPECT_TRUE(monitors().grabbedKeys.empty());
    handler.installMonitors();
    // Tab and Shift-Tab must still reach the target: they are only observed.
    EXPECT_EQ(monitors().grabbedKeys, (Keys{f2, f3, f5, f6, f4}));

    // A changed hot key is taken in place of the old one; "none" takes nothing.
    Defaults::set(SettingsKeys::micHotKeyBW, 0x800065u);
    EXPECT_EQ(monitors().grabbedKeys, (Keys{0x800065, f3, f5, f6, f4}));
    Defaults::set(SettingsKeys::voiceHotKeyBW, 0u);
    EXPECT_EQ(monitors().grabbedKeys, (Keys{0x800065, f5, f6, f4}));
    // Other settings change nothing.
    const int changes = monitors().grabChanges;
    // grabChanges counts changes to the grabs, so an unchanged count shows that this setting made
    // none.
    Defaults::set(SettingsKeys::bufferSize, 8000);
    EXPECT_EQ(monitors().grabChanges, changes);

    handler.removeMonitors();
    EXPECT_TRUE(monitors().grabbedKeys.empty());
    // After removal, a changed hot key takes nothing.
    Defaults::set(SettingsKeys::micHotKeyBW, f2);
    EXPECT_TRUE(monitors().grabbedKeys.empty());
}

TEST_F(KeyHandlerTest, OwnWindowsLoseTheirNavigationKeysOnlyToTheOpenScratchPad)
{
    handler.installMonitors();
    for (bool open : {false, true}) {
        SCOPED_TRACE(open ? "scratch pad open" : "scratch pad closed");
        DictationState::scratchPadOpen = open;
        // Closed, Tab and Shift-Tab move the focus in our windows; open, they walk the scratch pad's fields.
        EXPECT_EQ(monitors().typeInOwnWindow(down(tab)), open);
        // Shift-Tab is taken even on key-up, matching the Tab key-down case.
        EXPECT_EQ(monitors().typeInOwnWindow(up(shiftTab)), open);
        EXPECT_FALSE(monitors().typeInOwnWindow(down(letterA)));
        EXPECT_FALSE(monitors().typeInOwnWindow(down(f2)));
        // The own-window path leaves navKeyPressed false even after it has taken Tab.
        EXPECT_FALSE(handler.navKeyPressed());
    }
}

TEST_F(KeyHandlerTest, ATabTypedElsewhereTakesNoKeyFromOurWindows)
{
    handler.installMonitors();
    // A Tab pair typed elsewhere must not leave state that makes the own-window monitor take later
    // keys.
    monitors().typeInOtherApplication(down(tab));
    monitors().typeInOtherApplication(up(tab));
    EXPECT_FALSE(monitors().typeInOwnWindow(down(letterA)));
    EXPECT_FALSE(monitors().typeInOwnWindow(up(letterA)));
}

TEST_F(KeyHandlerTest, HotKeysWorkFromEveryApplication)
{
    handler.installMonitors();
    monitors().typeInOtherApplication(down(f2));
    delegate.dictating = true;
    // The key-down comes through the global monitor and the key-up through the local one, and each
    // edge reports the recording state at its own moment.
    monitors().typeInOwnWindow(up(f2));
    EXPECT_EQ(delegate.calls,
              (QStringList{QStringLiteral("RECORD_HOTKEY_DOWN/idle"), QStringLiteral("RECORD_HOTKEY_UP/dictating")}));
}

} // namespace
