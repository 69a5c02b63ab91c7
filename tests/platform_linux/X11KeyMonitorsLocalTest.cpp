/*
 * Tests X11KeyMonitors without an X server. The static keyValue mapping is checked case by case: a
 * keysym plus modifier flags either gives a value built from the class's flag constants or gives
 * nothing. The fixture builds a window with a focused KeyWidget child and a local monitor that
 * copies each KeyEvent into `seen`. The widgets record which keys reached them, so tests can
 * compare what the monitor saw against what Qt delivered. Global monitoring is expected to report
 * itself unavailable here.
 */
#include <QGuiApplication>
#include <QKeyEvent>
#include <QList>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/linux/X11KeyMonitors.h"

namespace {

// Short aliases so the expected values read as flag combinations.
constexpr std::uint32_t fn = X11KeyMonitors::functionFlag;
constexpr std::uint32_t shift = X11KeyMonitors::shiftFlag;
constexpr std::uint32_t control = X11KeyMonitors::controlFlag;

// Keysyms of the X protocol (stable numbers; the X headers stay out of the tests that do not need a server).
constexpr unsigned long xkF2 = 0xffbf;
constexpr unsigned long xkHome = 0xff50;
constexpr unsigned long xkLeft = 0xff51;
constexpr unsigned long xkTab = 0xff09;
constexpr unsigned long xkKp7 = 0xffb7;
constexpr unsigned long xkCapsLock = 0xffe5;
constexpr unsigned long xkNumLock = 0xff7f;
constexpr unsigned long xkShiftL = 0xffe1;
constexpr unsigned long xkEuro = 0x20ac;

TEST(X11KeyMonitorsKeyValue, ValuesInTheirMacOSForm)
{
    struct Case
    {
        const char* name;
        unsigned long keysym;
        std::uint32_t flags;
        // std::nullopt means the key must yield no value at all.
        std::optional<std::uint32_t> value;
    };
    const Case cases[] = {
        {"F2", xkF2, 0, fn | 0x78},
        {"Ctrl+Home", xkHome, control, fn | control | 0x73},
        {"Shift+Tab", xkTab, shift, 0x20030},
        {"a", 'a', 0, 0x00},
        {"comma with Command", ',', X11KeyMonitors::commandFlag, 0x10002B},
        {"arrow", xkLeft, 0, fn | X11KeyMonitors::numericPadFlag | 0x7B},
        {"keypad 7", xkKp7, 0, X11KeyMonitors::numericPadFlag | 0x59},
        // Caps Lock's flag never takes part.
        {"F2 with alpha-shift", xkF2, 0x10000, fn | 0x78},
        {"Caps Lock", xkCapsLock, 0, std::nullopt},
        {"Num Lock", xkNumLock, 0, std::nullopt},
        {"Shift alone", xkShiftL, 0, std::nullopt},
        {"a key a macOS keyboard lacks", xkEuro, 0, std::nullopt},
    };
    // SCOPED_TRACE labels any failure with the case's name, since the cases share one loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(X11KeyMonitors::keyValue(c.keysym, c.flags), c.value);
    }
}

// A comparable copy of one monitored event; the defaulted == lets whole QLists be compared, and
// PrintTo gives gtest readable failure output.
struct Seen
{
    KeyEvent::Kind kind;
    std::uint32_t value;
    bool repeat;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os)
{
    *os << (s.kind == KeyEvent::Kind::Down ? "down 0x" : "up 0x") << std::hex << s.value << (s.repeat ? " repeat" : "");
}

// Remembers which keys reached it.
class KeyWidget : public QWidget
{
public:
    QList<int> pressed;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        pressed.append(event->key());
        // Ignoring the event makes Qt pass the press on to the parent, which is also a KeyWidget
        // and records it too.
        event->ignore(); // handed on to the parent, as unhandled keys are
    }
};

class X11KeyMonitorsLocalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Under xcb the synthetic QTest events lack native codes, so these tests skip there.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            GTEST_SKIP() << "the key events of this test carry no native codes; the X11 tests cover xcb";
        }
        // The window owns the child through setParent and deletes it, so the raw pointer needs no
        // cleanup.
        child = new KeyWidget;
        child->setParent(&window);
        child->setFocusPolicy(Qt::StrongFocus);
        window.show();
        child->setFocus();
    }

    // Registers a local monitor that logs every event; `consume` decides whether an event is
    // swallowed, and when it is empty every event passes on.
    KeyMonitors::MonitorId watch(std::function<bool(const KeyEvent&)> consume = {})
    {
        return monitors.addLocalMonitor([this, consume](const KeyEvent& e) {
            seen.append({e.kind, e.value, e.isRepeat});
            return consume ? consume(e) : false;
        });
    }

    X11KeyMonitors monitors;
    KeyWidget window;
    KeyWidget* child = nullptr;
    QList<Seen> seen;
};

TEST_F(X11KeyMonitorsLocalTest, SeesOurKeysOnceInTheirMacOSForm)
{
    watch();
    // keyClick sends a press and a release, hence a Down and an Up per key below.
    QTest::keyClick(child, Qt::Key_F2);
    QTest::keyClick(child, Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(child, Qt::Key_Home, Qt::ControlModifier);
    // F5 held: its press, then the keyboard's auto-repeat.
    QTest::simulateEvent(child, true, Qt::Key_F5, Qt::NoModifier, QString(), false);
    QTest::simulateEvent(child, true, Qt::Key_F5, Qt::NoModifier, QString(), true);
    const QList<Seen> expected{
        {KeyEvent::Kind::Down, fn | 0x78, false},
        {KeyEvent::Kind::Up, fn | 0x78, false},
        {KeyEvent::Kind::Down, 0x20030, false},
        {KeyEvent::Kind::Up, 0x20030, false},
        {KeyEvent::Kind::Down, fn | control | 0x73, false},
        {KeyEvent::Kind::Up, fn | control | 0x73, false},
        {KeyEvent::Kind::Down, fn | 0x60, false},
        {KeyEvent::Kind::Down, fn | 0x60, true},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(X11KeyMonitorsLocalTest, AConsumedKeyReachesNoWidget)
{
    // Swallows only events with value 0x30; the checks below show the Tab press never reached
    // either widget while A reached both.
    watch([](const KeyEvent& e) { return e.value == 0x30; });
    QTest::keyClick(child, Qt::Key_Tab);
    QTest::keyClick(child, Qt::Key_A);
    EXPECT_EQ(child->pressed, QList<int>{Qt::Key_A});
    // Unhandled by the child, the key went on to its parent; the monitor saw it once all the same.
    EXPECT_EQ(window.pressed, QList<int>{Qt::Key_A});
    // Four events: press and release for each of Tab and A, each seen once even though A went on
    // to the parent.
    EXPECT_EQ(seen.size(), 4);
}

TEST_F(X11KeyMonitorsLocalTest, KeysTheApplicationSendsItselfAreNotSeen)
{
    watch();
    // Sent straight from the application rather than through the platform, and the monitor must
    // not report it.
    QKeyEvent synthetic(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QCoreApplication::sendEvent(child, &synthetic);
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(X11KeyMonitorsLocalTest, AMonitorMayRemoveItselfAndTheRestGoOn)
{
    KeyMonitors::MonitorId first = 0;
    // `first` is captured by reference, so the lambda reads the id assigned after addLocalMonitor
    // returns; removing itself mid-call must not stop the other monitors.
    first = monitors.addLocalMonitor([&](const KeyEvent&) {
        monitors.removeMonitor(first);
        return false;
    });
    QTest::keyClick(child, Qt::Key_F2);
    watch();
    QTest::keyClick(child, Qt::Key_F3);
    // The removed monitor logs nothing, and the one added after F2 sees only F3's press and
    // release, so F3's Down comes first.
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(seen.first().value, fn | 0x63);
}

TEST_F(X11KeyMonitorsLocalTest, NoGlobalMonitorsWithoutAnX11Display)
{
    // With no X11 display there is no global monitoring; addGlobalMonitor returns 0 instead of an
    // id.
    EXPECT_FALSE(monitors.isAvailable());
    EXPECT_FALSE(monitors.unavailableReason().isEmpty());
    EXPECT_EQ(monitors.addGlobalMonitor([](const KeyEvent&) {}), 0u);
    EXPECT_FALSE(monitors.isRecording());
}

} // namespace
