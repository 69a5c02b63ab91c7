#include <QGuiApplication>
#include <QKeyEvent>
#include <QList>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

#include "X11Focus.h"
#include "X11TargetWindow.h"
#include "platform/linux/X11KeyMonitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// Found by argument-dependent lookup, so in the namespace of KeyEvent.
inline bool operator==(const KeyEvent& a, const KeyEvent& b)
{
    return a.kind == b.kind && a.value == b.value && a.isRepeat == b.isRepeat;
}

inline void PrintTo(const KeyEvent& e, std::ostream* os)
{
    *os << (e.kind == KeyEvent::Kind::Down ? "down 0x" : "up 0x") << std::hex << e.value
        << (e.isRepeat ? " repeat" : "");
}

namespace {

constexpr std::uint32_t shift = X11KeyMonitors::shiftFlag;
constexpr std::uint32_t control = X11KeyMonitors::controlFlag;
constexpr std::uint32_t fn = X11KeyMonitors::functionFlag;

KeyEvent down(std::uint32_t value, bool repeat = false)
{
    return {KeyEvent::Kind::Down, value, repeat};
}

KeyEvent up(std::uint32_t value)
{
    return {KeyEvent::Kind::Up, value, false};
}

// Remembers the keys that reach it, so a test can tell that a consumed key never arrived.
class KeyRecordingWidget : public QWidget
{
public:
    QList<int> pressed;

protected:
    void keyPressEvent(QKeyEvent* event) override { pressed.append(event->key()); }
};

class X11KeyMonitorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server (run under Xvfb with a window manager)";
        }
        // Keys are sent over a connection of their own, as another client would.
        m_sender = XOpenDisplay(nullptr);
        ASSERT_NE(m_sender, nullptr);
        monitors = std::make_unique<X11KeyMonitors>();
    }

    void TearDown() override
    {
        monitors.reset();
        if (m_sender) {
            XCloseDisplay(m_sender);
        }
    }

    void send(KeySym keysym, bool press)
    {
        const KeyCode keycode = XKeysymToKeycode(m_sender, keysym);
        ASSERT_NE(keycode, 0) << "no key for keysym " << keysym;
        XTestFakeKeyEvent(m_sender, keycode, press ? True : False, CurrentTime);
        XSync(m_sender, False);
    }

    // Presses the modifiers, types the key, lets go of the modifiers.
    void type(const QList<KeySym>& modifiers, KeySym key)
    {
        for (KeySym modifier : modifiers) {
            send(modifier, true);
        }
        send(key, true);
        send(key, false);
        for (KeySym modifier : modifiers) {
            send(modifier, false);
        }
    }

    void watchGlobally()
    {
        ASSERT_TRUE(monitors->isAvailable()) << monitors->unavailableReason().toStdString();
        globalMonitor = monitors->addGlobalMonitor([this](const KeyEvent& e) { seen.append(e); });
        ASSERT_NE(globalMonitor, 0u);
    }

    // Another process and the X server are involved: wait for the outcome, bounded, never for a fixed time.
    bool waitForSeen(qsizetype count)
    {
        const bool arrived = QTest::qWaitFor([&] { return seen.size() >= count; }, 10000);
        if (!arrived) {
            ADD_FAILURE() << "seen only " << ::testing::PrintToString(std::vector<KeyEvent>(seen.begin(), seen.end()));
        }
        return arrived;
    }

    std::unique_ptr<X11KeyMonitors> monitors;
    KeyMonitors::MonitorId globalMonitor = 0;
    QList<KeyEvent> seen;

private:
    Display* m_sender = nullptr;
};

TEST_F(X11KeyMonitorsTest, GlobalMonitorSeesKeysOfOtherClientsInTheirMacOSForm)
{
    watchGlobally();
    struct Case
    {
        const char* name;
        QList<KeySym> modifiers;
        KeySym key;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"F2", {}, XK_F2, fn | 0x78},
        {"F6", {}, XK_F6, fn | 0x61},
        {"SHIFT+F11", {XK_Shift_L}, XK_F11, fn | shift | 0x67},
        {"CTRL+HOME", {XK_Control_L}, XK_Home, fn | control | 0x73},
        {"CTRL+END", {XK_Control_L}, XK_End, fn | control | 0x77},
        {"CTRL+PAGEUP", {XK_Control_L}, XK_Prior, fn | control | 0x74},
        {"CTRL+PAGEDOWN", {XK_Control_L}, XK_Next, fn | control | 0x79},
        {"Tab", {}, XK_Tab, 0x30},
        {"Shift-Tab", {XK_Shift_L}, XK_Tab, 0x20030},
        {"A with Shift", {XK_Shift_L}, XK_a, shift | 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        type(c.modifiers, c.key);
        // The modifier keys themselves are no key events.
        ASSERT_TRUE(waitForSeen(2));
        EXPECT_EQ(seen, (QList<KeyEvent>{down(c.value), up(c.value)}));
    }
}

TEST_F(X11KeyMonitorsTest, LockKeysAndLockStatesPlayNoPart)
{
    watchGlobally();
    type({}, XK_Caps_Lock);
    type({}, XK_Num_Lock);
    type({}, XK_F2);
    ASSERT_TRUE(waitForSeen(2));
    EXPECT_EQ(seen, (QList<KeyEvent>{down(fn | 0x78), up(fn | 0x78)}));
    // Both locks off again for the tests that follow.
    type({}, XK_Caps_Lock);
    type({}, XK_Num_Lock);
    type({}, XK_F3);
    ASSERT_TRUE(waitForSeen(4));
    EXPECT_EQ(seen.mid(2), (QList<KeyEvent>{down(fn | 0x63), up(fn | 0x63)}));
}

TEST_F(X11KeyMonitorsTest, TheAutoRepeatOfAHeldKeyIsNoNewPress)
{
    watchGlobally();
    // Held until the server's auto-repeat has sent two more presses (it starts after its repeat delay).
    send(XK_F4, true);
    ASSERT_TRUE(waitForSeen(3));
    send(XK_F4, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.last().kind == KeyEvent::Kind::Up; }, 10000));

    EXPECT_EQ(seen.first(), down(fn | 0x76));
    for (qsizetype i = 1; i + 1 < seen.size(); ++i) {
        EXPECT_EQ(seen.at(i), down(fn | 0x76, true)) << "event " << i;
    }
    EXPECT_EQ(seen.last(), up(fn | 0x76));

    // After the release the next press is a new one.
    seen.clear();
    type({}, XK_F4);
    ASSERT_TRUE(waitForSeen(2));
    EXPECT_EQ(seen, (QList<KeyEvent>{down(fn | 0x76), up(fn | 0x76)}));
}

TEST_F(X11KeyMonitorsTest, KeysTypedIntoOurOwnWindowGoToTheLocalMonitorsOnly)
{
    watchGlobally();
    QList<KeyEvent> local;
    monitors->addLocalMonitor([&](const KeyEvent& e) {
        local.append(e);
        return e.value == 0x30; // Tab is taken, everything else handed on
    });
    KeyRecordingWidget window;
    window.setWindowTitle(QStringLiteral("Key monitor test"));
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));

    type({}, XK_Tab);
    type({}, XK_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return local.size() >= 4; }, 10000));
    EXPECT_EQ(local, (QList<KeyEvent>{down(0x30), up(0x30), down(fn | 0x60), up(fn | 0x60)}));
    EXPECT_EQ(window.pressed, (QList<int>{Qt::Key_F5}));

    // The global monitor saw none of it. A key typed elsewhere afterwards is seen, and seen first.
    window.close();
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::focusWindow() == nullptr; }, 10000));
    type({}, XK_F6);
    ASSERT_TRUE(waitForSeen(2));
    EXPECT_EQ(seen, (QList<KeyEvent>{down(fn | 0x61), up(fn | 0x61)}));
}

// A key held in our own window: one press, repeats that are no new presses, one release at the end. An unpaired
// release in between would stop a push-and-hold recording while the key is still down.
TEST_F(X11KeyMonitorsTest, AKeyHeldInOurOwnWindowIsOnePressAndOneRelease)
{
    QList<KeyEvent> local;
    monitors->addLocalMonitor([&](const KeyEvent& e) {
        local.append(e);
        return false;
    });
    KeyRecordingWidget window;
    window.setWindowTitle(QStringLiteral("Held key test"));
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));

    send(XK_F2, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return local.size() >= 6; }, 10000));
    send(XK_F2, false);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !local.isEmpty() && local.last().kind == KeyEvent::Kind::Up && !local.last().isRepeat; }, 10000));

    const auto isNewEvent = [](const KeyEvent& e) { return !e.isRepeat; };
    EXPECT_EQ(std::count_if(local.begin(), local.end(), isNewEvent), 2);
    EXPECT_EQ(local.first(), down(fn | 0x78));
    EXPECT_EQ(local.last(), up(fn | 0x78));
}

TEST_F(X11KeyMonitorsTest, RecordingRunsWhileAGlobalMonitorIsInstalled)
{
    EXPECT_FALSE(monitors->isRecording());
    QList<KeyEvent> other;
    const auto first = monitors->addGlobalMonitor([&](const KeyEvent& e) { other.append(e); });
    watchGlobally();
    EXPECT_TRUE(monitors->isRecording());

    monitors->removeMonitor(first);
    EXPECT_TRUE(monitors->isRecording());
    type({}, XK_F7);
    ASSERT_TRUE(waitForSeen(2));
    EXPECT_TRUE(other.isEmpty());

    monitors->removeMonitor(globalMonitor);
    EXPECT_FALSE(monitors->isRecording());
}

} // namespace

// A hot key is taken from every window by its grab; it must still act exactly once, whichever window has the focus,
// ours (as the scratch pad) or another program's. The key handler listens to both kinds of monitor alike.
TEST_F(X11KeyMonitorsTest, AGrabbedKeyReachesTheMonitorsOnceWhicheverWindowHasTheFocus)
{
    QList<KeyEvent> handled;
    ASSERT_TRUE(monitors->isAvailable()) << monitors->unavailableReason().toStdString();
    ASSERT_NE(monitors->addGlobalMonitor([&](const KeyEvent& e) { handled.append(e); }), 0u);
    monitors->addLocalMonitor([&](const KeyEvent& e) {
        handled.append(e);
        return false;
    });
    const std::uint32_t f2 = fn | 0x78;
    const std::uint32_t f7 = fn | 0x62;
    const std::uint32_t f8 = fn | 0x64;
    ASSERT_TRUE(monitors->setGrabbedKeys({f2}).empty());

    KeyRecordingWidget ours;
    ours.setWindowTitle(QStringLiteral("Our window"));
    ours.resize(200, 100);
    ours.show();
    // Qt takes a window for active on its own request; the keys go where the server has put the focus.
    const auto focusOnOurs = [&] {
        ours.activateWindow();
        return QTest::qWaitFor([&] { return ours.isActiveWindow() && x11InputFocus() == ours.winId(); }, 10000);
    };
    ASSERT_TRUE(focusOnOurs());
    type({}, XK_F2);

    X11TargetWindow other(QStringLiteral("Another program"));
    ASSERT_TRUE(other.waitReady());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == nullptr; }, 10000));
    type({}, XK_F2);

    // A key that is not taken, typed into each window: everything typed before it has arrived once it has, through
    // the recording (another program's window) and through our window's own events.
    type({}, XK_F7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.contains(up(f7)); }, 10000));
    ASSERT_TRUE(focusOnOurs());
    type({}, XK_F8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.contains(up(f8)); }, 10000));

    EXPECT_EQ(handled, (QList<KeyEvent>{down(f2), up(f2), down(f2), up(f2), down(f7), up(f7), down(f8), up(f8)}));
    // The taken key reached no window, ours neither.
    EXPECT_EQ(other.keys(), (QList<int>{Qt::Key_F7}));
    EXPECT_EQ(ours.pressed, (QList<int>{Qt::Key_F8}));
}

// A combination held down ends when either of its keys goes up first, and a key's up carries its press's value
// whatever modifiers came or went meanwhile: each press has one up, with which a hot key's up can end what its press
// began.
TEST_F(X11KeyMonitorsTest, AHeldCombinationEndsWhenEitherOfItsKeysGoesUpFirst)
{
    watchGlobally();
    const std::uint32_t f2 = fn | 0x78;
    const std::uint32_t controlF2 = control | f2;
    struct Step
    {
        KeySym key;
        bool press;
        // The events seen once this step has arrived.
        QList<KeyEvent> seenAfter;
    };
    struct Case
    {
        const char* name;
        QList<Step> steps;
    };
    const Case cases[] = {
        {"F2 alone", {{XK_F2, true, {down(f2)}}, {XK_F2, false, {down(f2), up(f2)}}}},
        {"Control+F2, Control let go first",
         {{XK_Control_L, true, {}},
          {XK_F2, true, {down(controlF2)}},
          {XK_Control_L, false, {down(controlF2), up(controlF2)}},
          {XK_F2, false, {down(controlF2), up(controlF2)}}}},
        {"Control+F2, F2 let go first",
         {{XK_Control_L, true, {}},
          {XK_F2, true, {down(controlF2)}},
          {XK_F2, false, {down(controlF2), up(controlF2)}},
          {XK_Control_L, false, {down(controlF2), up(controlF2)}}}},
        {"F2, Control pressed while it is held",
         {{XK_F2, true, {down(f2)}},
          {XK_Control_L, true, {down(f2)}},
          {XK_F2, false, {down(f2), up(f2)}},
          {XK_Control_L, false, {down(f2), up(f2)}}}},
    };
    // What the monitor has reported once a key that is no part of the case (F7, whatever modifiers are held) has
    // gone down and up after it; the server's own auto-repeat of a held key (on a slow machine) is left out.
    const auto isMarker = [](const KeyEvent& event) { return (event.value & 0xFFFF) == 0x62; };
    const auto settled = [&] {
        seen.clear();
        type({}, XK_F7);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return std::any_of(seen.begin(), seen.end(), [&](const KeyEvent& event) {
                    return isMarker(event) && event.kind == KeyEvent::Kind::Up;
                });
            },
            10000));
        QList<KeyEvent> reported;
        for (const KeyEvent& event : seen) {
            if (!event.isRepeat && !isMarker(event)) {
                reported.append(event);
            }
        }
        return reported;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<KeyEvent> all;
        for (const Step& step : c.steps) {
            send(step.key, step.press);
            all.append(settled());
            EXPECT_EQ(all, step.seenAfter)
                << "after " << (step.press ? "pressing " : "letting go of ") << XKeysymToString(step.key);
        }
    }
}
