#include <QList>
#include <QRect>
#include <gtest/gtest.h>

#include "core/WindowPlacement.h"

namespace {

QRect spacedBy(const QRect& rect, int gap)
{
    return rect.adjusted(-gap, -gap, gap, gap);
}

TEST(WindowPlacement, OpensInsideTheScreenAndClearOfTheWindowsItMustNotHide)
{
    const QRect screen(0, 0, 1280, 1024);
    const QRect micCentre(502, 437, 275, 150);
    const QRect micTopRight(985, 20, 275, 150);
    const QRect micRightEdge(1005, 400, 275, 150);
    constexpr int gap = 32;
    const struct
    {
        const char* name;
        QRect wanted;
        QList<QRect> keepClear;
        QRect area;
        QPoint expected;
        // Whether some place inside the area keeps every window in sight.
        bool roomEnough;
    } cases[] = {
        {"nothing to keep clear: where it wants", QRect(100, 100, 400, 300), {}, screen, QPoint(100, 100), true},
        {"over the right edge: pulled back inside", QRect(1100, 100, 400, 300), {}, screen, QPoint(880, 100), true},
        {"above the top: pulled down", QRect(100, -60, 400, 300), {}, screen, QPoint(100, 0), true},
        {"clear already: unchanged", QRect(40, 40, 400, 300), {micCentre}, screen, QPoint(40, 40), true},
        // The preferences centred on the screen with the microphone window in its middle.
        {"centred under the microphone window: just below it",
         WindowPlacement::centredOn({610, 350}, screen),
         {micCentre},
         screen,
         QPoint(335, 619),
         true},
        // The scratch pad opened beside a microphone window in the top right corner: below it, inside the screen.
        {"centred on a window in the corner: below it, inside",
         WindowPlacement::centredOn({480, 320}, micTopRight),
         {micTopRight},
         screen,
         QPoint(800, 202),
         true},
        // Change Password over a microphone window at the right edge.
        {"centred on a window at the edge: inside, clear of it",
         WindowPlacement::centredOn({420, 300}, micRightEdge),
         {micRightEdge},
         screen,
         QPoint(860, 582),
         true},
        {"no room below: above it",
         WindowPlacement::centredOn({400, 300}, QRect(400, 600, 275, 150)),
         {QRect(400, 600, 275, 150)},
         QRect(0, 0, 1280, 800),
         QPoint(338, 268),
         true},
        {"two windows to keep in sight",
         QRect(300, 300, 400, 300),
         {QRect(250, 250, 275, 150), QRect(600, 350, 400, 400)},
         screen,
         QPoint(168, 432),
         true},
        {"a panel at the top of the screen",
         QRect(100, 0, 400, 300),
         {},
         QRect(0, 32, 1280, 992),
         QPoint(100, 32),
         true},
        {"on the second screen", QRect(3000, 100, 400, 300), {}, QRect(1280, 0, 1920, 1080), QPoint(2800, 100), true},
        {"no room anywhere: hides the least",
         QRect(0, 0, 800, 600),
         {QRect(300, 250, 200, 100)},
         QRect(0, 0, 800, 600),
         QPoint(0, 0),
         false},
        {"larger than the screen: its top left corner inside",
         QRect(-50, -50, 2000, 1200),
         {},
         screen,
         QPoint(0, 0),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint placed = WindowPlacement::place(c.wanted, c.keepClear, c.area, gap);
        EXPECT_EQ(placed, c.expected);
        if (c.roomEnough) {
            const QRect frame(placed, c.wanted.size());
            EXPECT_TRUE(c.area.contains(frame));
            for (const QRect& other : c.keepClear) {
                EXPECT_FALSE(frame.intersects(spacedBy(other, gap)));
            }
        }
    }
}

TEST(WindowPlacement, OneWindowKeptInSightWithANarrowGap)
{
    const QRect screen(0, 0, 1280, 1024);
    const QRect mic(220, 225, 275, 150);
    const struct
    {
        const char* name;
        QRect frame;
        QRect area;
        QPoint expected;
    } cases[] = {
        {"clear already: unchanged", QRect(600, 500, 600, 360), screen, QPoint(600, 500)},
        {"within the gap counts as under it", QRect(505, 100, 300, 200), screen, QPoint(519, 100)},
        {"centred over its corner: below it is the shortest move", QRect(340, 340, 610, 360), screen, QPoint(340, 399)},
        {"no room below: beside it", QRect(340, 340, 610, 360), QRect(0, 0, 1280, 600), QPoint(519, 240)},
        {"the obstacle in the middle of a full-width window: no place fits", QRect(0, 100, 1280, 900), screen,
         QPoint(0, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowPlacement::place(c.frame, {mic}, c.area, 24), c.expected);
    }
}

// A window reopened at its saved place after the microphone window was dragged there.
TEST(WindowPlacement, ASavedPlaceIsKeptUnlessItWouldCoverTheMicrophoneWindow)
{
    const QRect screen(0, 0, 1280, 1024);
    const QSize history(420, 360);
    constexpr int gap = 32;
    const struct
    {
        const char* name;
        QRect saved;
        QRect microphone;
        QPoint expected;
    } cases[] = {
        {"the microphone window elsewhere: kept", QRect(QPoint(60, 80), history), QRect(900, 700, 275, 150),
         QPoint(60, 80)},
        {"no microphone window shown: kept", QRect(QPoint(60, 80), history), QRect(), QPoint(60, 80)},
        {"only within the gap, covering nothing: kept", QRect(QPoint(60, 80), history), QRect(500, 300, 275, 150),
         QPoint(60, 80)},
        // The microphone window dragged onto the middle of the saved place: the gear button and meter would hide.
        {"the microphone window moved under its middle: beside it, the shortest way", QRect(QPoint(60, 80), history),
         QRect(200, 250, 275, 150), QPoint(60, 432)},
        {"over its top edge: below it", QRect(QPoint(400, 500), history), QRect(450, 420, 275, 150), QPoint(400, 602)},
        {"in the bottom right corner, over the moved window: up and clear, inside the screen",
         QRect(QPoint(860, 664), history), QRect(1005, 874, 275, 150), QPoint(860, 482)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint placed = WindowPlacement::keepSavedPlace(c.saved, c.microphone, screen, gap);
        EXPECT_EQ(placed, c.expected);
        const QRect frame(placed, c.saved.size());
        EXPECT_TRUE(screen.contains(frame));
        EXPECT_FALSE(frame.intersects(c.microphone));
    }
}

TEST(WindowPlacement, CentredOnPutsTheMiddlesTogether)
{
    EXPECT_EQ(WindowPlacement::centredOn({100, 50}, QRect(0, 0, 300, 150)), QRect(100, 50, 100, 50));
}

} // namespace
