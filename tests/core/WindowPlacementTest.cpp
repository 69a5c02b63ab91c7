#include <QGuiApplication>
#include <QList>
#include <QRect>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <utility>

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

// The windows as they usually open: the microphone window where the user put it, the picker (F4) and the clipboard
// history (F6) centred on it and moved clear of it, and then a window that takes the focus: the preferences centred
// on the screen, or a list window over the preferences it was opened from. Sizes are frames on screen.
TEST(WindowPlacement, AFocusWindowFindsRoomBesideTheFloatingWindowsOrSaysThereIsNone)
{
    const QSize microphone(260, 150);
    const QSize picker(568, 336);
    const QSize history(428, 336);
    const QSize preferences(722, 470);
    const QSize substitutions(528, 416);
    const QRect small(0, 0, 1280, 800);
    const QRect large(0, 0, 1920, 1080);
    const struct
    {
        const char* name;
        QRect area;
        QPoint micAt;
        bool withPicker;
        bool withHistory;
        QSize opening;
        // Centred on the screen, or else on a window of this size centred on it (the preferences).
        std::optional<QSize> over;
        bool clear;
    } cases[] = {
        {"1280x800, microphone top right, history: the preferences beside them",
         small,
         {1000, 20},
         false,
         true,
         preferences,
         {},
         true},
        {"1280x800, microphone top left, history: the preferences beside them",
         small,
         {20, 20},
         false,
         true,
         preferences,
         {},
         true},
        {"1280x800, microphone in the middle, picker: no room for the preferences",
         small,
         {510, 325},
         true,
         false,
         preferences,
         {},
         false},
        {"1280x800, microphone in the middle, picker and history: no room for the preferences",
         small,
         {510, 325},
         true,
         true,
         preferences,
         {},
         false},
        {"1280x800, microphone top right, picker: Substitutions opened from the preferences",
         small,
         {1000, 20},
         true,
         false,
         substitutions,
         preferences,
         true},
        {"1920x1080, microphone in the middle, picker and history: the preferences beside them",
         large,
         {830, 465},
         true,
         true,
         preferences,
         {},
         true},
        {"1920x1080, microphone top right, picker and history: Substitutions beside them",
         large,
         {1640, 20},
         true,
         true,
         substitutions,
         preferences,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QRect> floating{QRect(c.micAt, microphone)};
        const QRect mic = floating.first();
        // Each opens centred on the microphone window and moved clear of it.
        for (const auto& [open, size] : {std::pair{c.withPicker, picker}, std::pair{c.withHistory, history}}) {
            if (open) {
                floating.append(
                    QRect(WindowPlacement::place(WindowPlacement::centredOn(size, mic), {mic}, c.area), size));
            }
        }
        const QRect over = c.over ? WindowPlacement::centredOn(*c.over, c.area) : c.area;
        const QRect wanted = WindowPlacement::centredOn(c.opening, over);
        const WindowPlacement::Place placed = WindowPlacement::placeClear(wanted, floating, c.area);
        EXPECT_EQ(placed.clear, c.clear);
        const QRect frame(placed.origin, c.opening);
        EXPECT_TRUE(c.area.contains(frame));
        bool coversOne = false;
        for (const QRect& other : floating) {
            coversOne = coversOne || frame.intersects(other);
        }
        EXPECT_EQ(coversOne, !c.clear) << frame.x() << "," << frame.y();
    }
}

// A window of ours that takes the focus, opened while floating windows of ours stand on the screen: clear of them
// where there is room, else floating itself so that it opens in front of them.
TEST(WindowPlacement, AFocusWindowOpensClearOfTheFloatingWindowsOrInFrontOfThem)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    const struct
    {
        const char* name;
        // The floating window of ours, in the screen's area's coordinates.
        QRect floating;
        // The window opens as a sheet of the floating window.
        bool sheetOfIt;
        // Its layout needs more than the size it was given.
        QSize layoutMinimum;
        bool floatsItself;
    } cases[] = {
        {"a small floating window: beside it",
         QRect(area.center() - QPoint(100, 75), QSize(200, 150)),
         false,
         {},
         false},
        {"a floating window over most of the screen: in front of it",
         QRect(area.topLeft(), area.size() - QSize(60, 60)),
         false,
         {},
         true},
        {"its layout wider than its size: placed at the size it shows with",
         QRect(area.center() + QPoint(160, -75), QSize(200, 150)), false, QSize(400, 200), false},
        {"a sheet over the floating window it belongs to: over it",
         QRect(area.topLeft() + QPoint(40, 40), QSize(500, 400)),
         true,
         {},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget floating(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        floating.setGeometry(c.floating);
        floating.show();
        std::unique_ptr<QWidget> window(c.sheetOfIt ? new QWidget(&floating, Qt::Dialog) : new QWidget);
        window->resize(240, 120);
        if (!c.layoutMinimum.isEmpty()) {
            auto* layout = new QVBoxLayout(window.get());
            auto* content = new QWidget;
            content->setMinimumSize(c.layoutMinimum);
            layout->addWidget(content);
        }

        WindowPlacement::placeFocusWindow(window.get(), c.sheetOfIt ? &floating : nullptr);
        window->show();
        const QRect frame = window->frameGeometry();
        EXPECT_EQ(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.floatsItself);
        EXPECT_TRUE(area.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        if (!c.floatsItself && !c.sheetOfIt) {
            EXPECT_FALSE(frame.intersects(floating.frameGeometry()));
        }
        if (!c.layoutMinimum.isEmpty()) {
            EXPECT_TRUE(window->size().expandedTo(c.layoutMinimum) == window->size());
        }
        if (c.sheetOfIt) {
            // Centred on it, give or take the window manager's frame it was estimated with.
            EXPECT_LE((frame.center() - floating.frameGeometry().center()).manhattanLength(), 40);
        }
        window.reset();
    }
}

TEST(WindowPlacement, CentredOnPutsTheMiddlesTogether)
{
    EXPECT_EQ(WindowPlacement::centredOn({100, 50}, QRect(0, 0, 300, 150)), QRect(100, 50, 100, 50));
}

} // namespace
