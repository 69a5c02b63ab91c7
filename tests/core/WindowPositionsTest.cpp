/*
 * Tests how window positions are saved, read back and applied. Saving stores two doubles and a
 * screen name under keys built from the window name, and restoring reads them back with an Info
 * log line. placeWindow moves a widget only when the saved screen is the main screen, rounding the
 * position, bringing it inside the available area and keeping it off a visible microphone window.
 * keepOnScreen is also tested on its own as a function of a frame and a list of screen areas. The
 * settings store is reset around every test, so a position saved in one test never reaches
 * another.
 */
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "core/UserDefaults.h"
#include "core/WindowPositions.h"

namespace {

class WindowPositionsTest : public ::testing::Test
{
protected:
    // Reset both before and after, because every test writes under shared window names such as
    // MainView and would otherwise see an earlier test's position.
    void SetUp() override { UserDefaults::resetForTests(); }
    void TearDown() override { UserDefaults::resetForTests(); }

    // Expected positions are built from the primary screen's available area, so the tests hold
    // whatever the size or origin of the test machine's screen.
    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

TEST_F(WindowPositionsTest, SaveStoresTwoNumbersAndTheScreenNameUnderTheWindowName)
{
    // Started before the save so that the save's own log line is caught; the line prints 200.0
    // with one decimal.
    LogCapture logged(LogLevel::Info);
    WindowPositions::saveWindowPosition(100.5, 200.0, QString(WindowPositions::kClipboardHistory),
                                        QStringLiteral("Built-in Display"));

    const UserDefaults& defaults = UserDefaults::standard();
    // The keys are the window name followed by "X" and "Y", and the screen name goes under the
    // window name followed by "_screen".
    const QVariant x = defaults.storedValue(QStringLiteral("ClipboardHistoryX"));
    const QVariant y = defaults.storedValue(QStringLiteral("ClipboardHistoryY"));
    // The type is checked as well as the value, so a store that kept the numbers as text or
    // rounded them to integers fails here.
    EXPECT_EQ(x.typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(x.toDouble(), 100.5);
    EXPECT_EQ(y.typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(y.toDouble(), 200.0);
    EXPECT_EQ(defaults.storedValue(QStringLiteral("ClipboardHistory_screen")),
              QVariant(QStringLiteral("Built-in Display")));
    EXPECT_TRUE(logged.messages().contains(
        QStringLiteral("Saving window information: 100.5,200.0,ClipboardHistory,Built-in Display")));
}

TEST_F(WindowPositionsTest, RestoreReadsWhatWasSavedAndLogsIt)
{
    // The second case saves an empty screen name, and restoring still gives a present screen; the
    // log shows it as Optional("") rather than the nil of a window that was never saved.
    const struct
    {
        double x;
        double y;
        QString screen;
        QString logged;
    } cases[] = {
        {100.5, 200.0, QStringLiteral("HDMI-1"),
         QStringLiteral("Retrieved following window information: 100.5,200.0,Optional(\"HDMI-1\"),(100.5, 200.0)")},
        {-12.0, 0.25, QString(),
         QStringLiteral("Retrieved following window information: -12.0,0.25,Optional(\"\"),(-12.0, 0.25)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged.toStdString());
        WindowPositions::saveWindowPosition(c.x, c.y, QStringLiteral("ScratchpadView"), c.screen);
        // Started after the save, so only the restore's log line can match.
        LogCapture logged(LogLevel::Info);
        const WindowPositions::Saved saved = WindowPositions::restoreWindowPosition(QStringLiteral("ScratchpadView"));
        EXPECT_DOUBLE_EQ(saved.x, c.x);
        EXPECT_DOUBLE_EQ(saved.y, c.y);
        ASSERT_TRUE(saved.screen.has_value());
        EXPECT_EQ(*saved.screen, c.screen);
        EXPECT_TRUE(logged.messages().contains(c.logged));
    }
}

TEST_F(WindowPositionsTest, NeverSavedGivesZeroAndNoScreenAndLeavesTheWindowAlone)
{
    LogCapture logged(LogLevel::Info);
    const WindowPositions::Saved saved = WindowPositions::restoreWindowPosition(QStringLiteral("MainView"));
    EXPECT_EQ(saved.x, 0.0);
    EXPECT_EQ(saved.y, 0.0);
    EXPECT_FALSE(saved.screen.has_value());
    EXPECT_TRUE(
        logged.messages().contains(QStringLiteral("Retrieved following window information: 0.0,0.0,nil,(0.0, 0.0)")));

    // The window is placed at (40, 50) first so the test can see that NothingSaved leaves it
    // exactly where it was.
    QWidget window;
    window.setGeometry(40, 50, 200, 100);
    EXPECT_EQ(WindowPositions::placeWindow(&window, QStringLiteral("MainView")),
              WindowPositions::Outcome::NothingSaved);
    EXPECT_EQ(window.pos(), QPoint(40, 50));
}

TEST_F(WindowPositionsTest, PlaceWindowMovesOnlyWhenTheScreenMatches)
{
    // Appending "-other" gives a name that can never equal the main screen's, which makes it the
    // mismatching case.
    const QString main = WindowPositions::mainScreenName();
    const struct
    {
        QString savedScreen;
        WindowPositions::Outcome outcome;
        bool moved;
    } cases[] = {
        {main, WindowPositions::Outcome::Restored, true},
        {main + QStringLiteral("-other"), WindowPositions::Outcome::OtherScreen, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.savedScreen.toStdString());
        // 30.4 and 60.6 are chosen to show rounding to the nearest pixel: the window lands at the
        // area's top left plus (30, 61), not (30, 60).
        WindowPositions::saveWindowPosition(available().x() + 30.4, available().y() + 60.6, QStringLiteral("MainView"),
                                            c.savedScreen);
        QWidget window;
        window.setGeometry(5, 5, 100, 80);
        EXPECT_EQ(WindowPositions::placeWindow(&window, QStringLiteral("MainView")), c.outcome);
        EXPECT_EQ(window.pos(), c.moved ? available().topLeft() + QPoint(30, 61) : QPoint(5, 5));
    }
}

TEST_F(WindowPositionsTest, SavedThenPlacedWindowReturnsToItsPlace)
{
    QWidget first;
    first.setGeometry(available().x() + 120, available().y() + 90, 160, 120);
    // saveFrameOf records the frame of the window along with the screen it is on, which here is
    // the main screen.
    WindowPositions::saveFrameOf(&first, QStringLiteral("ClipboardHistory"));
    EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("ClipboardHistory_screen")),
              WindowPositions::mainScreenName());

    QWidget second;
    // The second window is only resized, never positioned, so a matching top left can only come
    // from the restored frame.
    second.resize(160, 120);
    EXPECT_EQ(WindowPositions::placeWindow(&second, QStringLiteral("ClipboardHistory")),
              WindowPositions::Outcome::Restored);
    EXPECT_EQ(second.frameGeometry().topLeft(), first.frameGeometry().topLeft());
}

TEST_F(WindowPositionsTest, PositionOffTheScreenIsBroughtBackInside)
{
    // With a 100 by 80 window and an area at (0, 0, 1920, 1050), the first case gives x 1820, the
    // second gives (0, 970), and the third gives (1820, 0). Values of 1e300 are far outside any
    // integer range and must still clamp to the area's edges.
    const QRect area = available();
    const struct
    {
        double x;
        double y;
        QPoint expected;
    } cases[] = {
        {area.right() + 500.0, area.y() + 10.0, QPoint(area.x() + area.width() - 100, area.y() + 10)},
        {area.x() - 5000.0, area.bottom() + 5000.0, QPoint(area.x(), area.y() + area.height() - 80)},
        {1e300, -1e300, QPoint(area.x() + area.width() - 100, area.y())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        WindowPositions::saveWindowPosition(c.x, c.y, QStringLiteral("MainView"), WindowPositions::mainScreenName());
        QWidget window;
        window.resize(100, 80);
        EXPECT_EQ(WindowPositions::placeWindow(&window, QStringLiteral("MainView")),
                  WindowPositions::Outcome::Restored);
        EXPECT_EQ(window.pos(), c.expected);
    }
}

// The microphone window was dragged onto the place where the clipboard history was left: the history reopens beside
// it, not over its buttons; left elsewhere, it reopens exactly where it was. The microphone window itself is
// restored where it was left, whatever stands there.
TEST_F(WindowPositionsTest, ARestoredWindowDoesNotCoverTheMicrophoneWindowMovedThere)
{
    const QRect area = available();
    QWidget microphone;
    // The cases rely on this widget being visible, and the assertion stops them from passing
    // without any window to avoid.
    microphone.setObjectName(QStringLiteral("HomeView"));
    // The microphone frame covers about x 300 to 575 and y 200 to 350. A 200 by 150 window at (20,
    // 20) stays clear of it, while windows at (250, 150) and (350, 250) overlap it and must be
    // moved.
    microphone.setGeometry(area.x() + 300, area.y() + 200, 275, 150);
    microphone.show();
    ASSERT_TRUE(microphone.isVisible());
    const struct
    {
        const char* name;
        QString windowName;
        QPoint saved;
        bool kept;
    } cases[] = {
        {"clear of it: kept", QStringLiteral("ClipboardHistory"), area.topLeft() + QPoint(20, 20), true},
        {"under it: moved clear", QStringLiteral("ClipboardHistory"), area.topLeft() + QPoint(250, 150), false},
        {"the scratch pad under it: moved clear", QStringLiteral("ScratchpadView"), area.topLeft() + QPoint(350, 250),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowPositions::saveWindowPosition(c.saved.x(), c.saved.y(), c.windowName, WindowPositions::mainScreenName());
        QWidget window;
        window.resize(200, 150);
        EXPECT_EQ(WindowPositions::placeWindow(&window, c.windowName), WindowPositions::Outcome::Restored);
        const QRect frame = window.frameGeometry();
        // kept compares the exact saved position. The next two checks require that a moved window
        // neither touches the microphone window nor leaves the available area.
        EXPECT_EQ(frame.topLeft() == c.saved, c.kept) << frame.x() << "," << frame.y();
        EXPECT_FALSE(frame.intersects(microphone.frameGeometry())) << frame.x() << "," << frame.y();
        EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y();
    }

    WindowPositions::saveWindowPosition(area.x() + 250.0, area.y() + 150.0, QStringLiteral("MainView"),
                                        WindowPositions::mainScreenName());
    EXPECT_EQ(WindowPositions::placeWindow(&microphone, QStringLiteral("MainView")),
              WindowPositions::Outcome::Restored);
    // A window on the screen learns of its move from the window system.
    QCoreApplication::processEvents();
    // This is the same spot where the second case put the clipboard history: the microphone window
    // is not moved aside for it.
    EXPECT_EQ(microphone.frameGeometry().topLeft(), area.topLeft() + QPoint(250, 150));
}

TEST(WindowPositionsKeepOnScreen, MovesTheLeastNeededIntoTheBestScreen)
{
    // Traced on these screens: a window at 3100 wide 300 passes the right edge at 3200 and goes to
    // 2900, and one at y 1000 tall 200 passes the bottom at 1050 and goes to 850. At 1800 the
    // window has 120 px on the left screen and 180 on the right, so it moves right to 1920. At
    // 1700 it has 220 on the left, so it moves back to 1620. A window on no screen goes to the
    // first area in the list, and with no areas nothing moves.
    const QRect left(0, 0, 1920, 1050);
    const QRect right(1920, 0, 1280, 1024);
    const QList<QRect> screens{left, right};
    const struct
    {
        const char* name;
        QRect frame;
        QList<QRect> areas;
        QPoint expected;
    } cases[] = {
        {"inside: unchanged", QRect(100, 100, 300, 200), screens, QPoint(100, 100)},
        {"on the second screen: unchanged", QRect(2000, 500, 300, 200), screens, QPoint(2000, 500)},
        {"over the right edge of the last screen", QRect(3100, 100, 300, 200), screens, QPoint(2900, 100)},
        {"below the bottom", QRect(100, 1000, 300, 200), screens, QPoint(100, 850)},
        {"above and left of everything", QRect(-400, -300, 300, 200), screens, QPoint(0, 0)},
        {"straddling two screens: the larger share wins", QRect(1800, 100, 300, 200), screens, QPoint(1920, 100)},
        {"straddling, mostly on the first", QRect(1700, 100, 300, 200), screens, QPoint(1620, 100)},
        {"on no screen: onto the main one", QRect(9000, 9000, 300, 200), screens, QPoint(1620, 850)},
        {"larger than the screen: top left kept inside", QRect(-50, -50, 2500, 1200), QList<QRect>{left}, QPoint(0, 0)},
        {"no screens: unchanged", QRect(9000, 9000, 300, 200), QList<QRect>{}, QPoint(9000, 9000)},
        {"area not at the origin", QRect(0, 0, 100, 100), QList<QRect>{QRect(0, 32, 1920, 1048)}, QPoint(0, 32)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowPositions::keepOnScreen(c.frame, c.areas), c.expected);
    }
}

} // namespace
