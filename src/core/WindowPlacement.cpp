/*
 * Computes and applies opening positions for top-level windows. placeClear is the core: it pairs
 * candidate x and y positions, clamps each into the area and keeps the lowest score; place,
 * keepSavedPlace and centreNear build on it. The widget-facing methods collect frames of visible
 * windows (the one holding a "HomeView" widget, stay-on-top windows, the opener), estimate the new
 * window's frame size, and move the window through WindowPositions. placeFocusWindow adds a
 * fallback: it makes the window stay on top when no clear spot exists.
 */
#include "core/WindowPlacement.h"

#include "core/WindowPositions.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <limits>
#include <optional>

namespace {

// Clamps start so the span fits inside the area: start 950, length 200, area 0..1000 gives 800.
// When the span is longer than the area, last falls below areaStart and max keeps areaStart.
int keepInside(int start, int length, int areaStart, int areaLength)
{
    const int last = areaStart + areaLength - length;
    return std::max(areaStart, std::min(start, last));
}

// Overlapping area in pixels, as long long so that sums over several frames stay wide.
long long overlap(const QRect& a, const QRect& b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
}

} // namespace

WindowPlacement::Place WindowPlacement::placeClear(const QRect& wanted, const QList<QRect>& keepClear,
                                                   const QRect& area, int gap)
{
    // With no area to fit into, the wanted corner is returned unchanged and counted as clear.
    if (area.isEmpty()) {
        return {wanted.topLeft(), true};
    }
    QList<QRect> frames;
    QList<QRect> spaced;
    for (const QRect& rect : keepClear) {
        // Empty rectangles are dropped. frames and spaced stay index-aligned, and each spaced
        // entry is grown by gap on every side.
        if (!rect.isEmpty()) {
            frames.append(rect);
            spaced.append(rect.adjusted(-gap, -gap, gap, gap));
        }
    }
    // The places worth trying: where it wants to be, and against each side of each window to keep clear (with the
    // gap, and without it where the gap leaves no room), on either axis; every one brought inside the area.
    QList<int> xs{wanted.x()};
    QList<int> ys{wanted.y()};
    for (const QList<QRect>* edges : {&spaced, &frames}) {
        for (const QRect& rect : *edges) {
            // Places each candidate just right of or below a rectangle (right()+1, because QRect's
            // right edge is inclusive) or just left of or above it (the edge minus the window's
            // size).
            xs << rect.right() + 1 << rect.left() - wanted.width();
            ys << rect.bottom() + 1 << rect.top() - wanted.height();
        }
    }
    // Compared in order: pixels of windows covered, then pixels of gap zones covered, then
    // distance from wanted. A spot 300 px away that only enters a gap beats one 10 px away that
    // covers a window.
    struct Score
    {
        long long hidden;
        long long crowded;
        int distance;
        bool operator<(const Score& other) const
        {
            if (hidden != other.hidden) {
                return hidden < other.hidden;
            }
            return crowded != other.crowded ? crowded < other.crowded : distance < other.distance;
        }
    };
    std::optional<QPoint> best;
    Score bestScore{std::numeric_limits<long long>::max(), std::numeric_limits<long long>::max(),
                    std::numeric_limits<int>::max()};
    // Every x is paired with every y, so n rectangles give (1+4n)² candidates. Duplicates do no
    // harm, because only a strictly lower score replaces the best.
    for (const int x : xs) {
        for (const int y : ys) {
            const QRect moved(QPoint(keepInside(x, wanted.width(), area.x(), area.width()),
                                     keepInside(y, wanted.height(), area.y(), area.height())),
                              wanted.size());
            Score score{0, 0, (moved.topLeft() - wanted.topLeft()).manhattanLength()};
            for (int i = 0; i < frames.size(); ++i) {
                score.hidden += overlap(moved, frames.at(i));
                score.crowded += overlap(moved, spaced.at(i));
            }
            // The first candidate always sets best, so best is filled before it is read below.
            if (!best || score < bestScore) {
                best = moved.topLeft();
                bestScore = score;
            }
        }
    }
    // Entering the gap alone still counts as clear; only covered frames make it false.
    return {*best, bestScore.hidden == 0};
}

QPoint WindowPlacement::place(const QRect& wanted, const QList<QRect>& keepClear, const QRect& area, int gap)
{
    return placeClear(wanted, keepClear, area, gap).origin;
}

QPoint WindowPlacement::keepSavedPlace(const QRect& saved, const QRect& microphone, const QRect& area, int gap)
{
    // The saved place is kept when there is no microphone frame or when the saved frame does not
    // touch it; only an overlap starts a search, with the microphone frame as the only rectangle.
    if (microphone.isEmpty() || !saved.intersects(microphone)) {
        return saved.topLeft();
    }
    return place(saved, {microphone}, area, gap);
}

QRect WindowPlacement::centredOn(const QSize& size, const QRect& over)
{
    QRect frame(QPoint(), size);
    frame.moveCenter(over.center());
    return frame;
}

const QWidget* WindowPlacement::microphoneWindow()
{
    // The first visible top-level window that is itself named HomeView or contains a child with
    // that name.
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && (window->objectName() == QLatin1String("HomeView") ||
                                    window->findChild<const QWidget*>(QStringLiteral("HomeView")))) {
            return window;
        }
    }
    return nullptr;
}

QRect WindowPlacement::frameOf(const QWidget* window)
{
    // Goes through window(), so any child widget yields its whole top-level frame; null yields an
    // empty rectangle.
    return window ? window->window()->frameGeometry() : QRect();
}

QSize WindowPlacement::frameSizeOf(const QWidget* window)
{
    const QWidget* top = window->window();
    // A shown window reports its real frame, and a frameless one has no decoration to add.
    if (top->isVisible() || top->windowFlags().testFlag(Qt::FramelessWindowHint)) {
        return top->frameGeometry().size();
    }
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == top || !other->isVisible() || other->windowFlags().testFlag(Qt::FramelessWindowHint)) {
            continue;
        }
        const QRect frame = other->frameGeometry();
        const QRect inside = other->geometry();
        // Borrows the decoration of the first visible decorated window whose frame differs from
        // its client geometry: a frame of 810x632 around 800x600 adds 10x32.
        if (frame != inside) {
            return top->size() + (frame.size() - inside.size());
        }
    }
    // grownBy adds left plus right and top plus bottom, so 400x300 becomes 408x336.
    return top->size().grownBy(assumedDecoration);
}

bool WindowPlacement::centreNear(QWidget* window, const QRect& over, QList<const QWidget*> keepClear, int gap)
{
    if (!window) {
        return true;
    }
    QWidget* top = window->window();
    // Puts the microphone window first unless it is already listed. A null result is prepended
    // too, but the null check below skips it.
    if (const QWidget* microphone = microphoneWindow(); !keepClear.contains(microphone)) {
        keepClear.prepend(microphone);
    }
    QList<QRect> rects;
    for (const QWidget* other : keepClear) {
        // The window being placed is excluded, so it never has to keep clear of itself.
        if (other && other->isVisible() && other->window() != top) {
            rects.append(frameOf(other));
        }
    }
    const QRect wanted = centredOn(frameSizeOf(top), over);
    // The screen under the centre of over supplies the area. A centre off every screen uses the
    // primary screen, and with no screen at all the window goes to the wanted spot unchecked and
    // counted as clear.
    const QScreen* screen = QGuiApplication::screenAt(over.center());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    const Place placed = screen ? placeClear(wanted, rects, screen->availableGeometry(), gap) : Place{wanted.topLeft()};
    WindowPositions::moveFrameTo(top, placed.origin);
    return placed.clear;
}

void WindowPlacement::centreNearMicrophone(QWidget* window)
{
    if (const QWidget* microphone = microphoneWindow()) {
        centreNear(window, frameOf(microphone));
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        centreNear(window, screen->availableGeometry());
    }
}

QList<const QWidget*> WindowPlacement::floatingWindows(const QWidget* window)
{
    const QWidget* top = window ? window->window() : nullptr;
    // A sheet stands over the window it belongs to on purpose.
    const QWidget* owner = top && top->parentWidget() ? top->parentWidget()->window() : nullptr;
    QList<const QWidget*> out;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        // Only normal, dialog and tool windows that carry the stay-on-top flag count.
        const Qt::WindowType type = other->windowType();
        if (other == top || other == owner || !other->isVisible() ||
            (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool) ||
            !other->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            continue;
        }
        out.append(other);
    }
    return out;
}

void WindowPlacement::placeFocusWindow(QWidget* window, const QWidget* opener)
{
    if (!window) {
        return;
    }
    QWidget* top = window->window();
    // Placed at the size it will show with: a layout wider than the size it was given grows the window as it is
    // shown, to the right and down, under whatever stands there.
    top->ensurePolished();
    if (QLayout* layout = top->layout()) {
        layout->activate();
    }
    // Grown to at least the layout's minimum size hint, so the size used for placing matches the
    // size that appears.
    top->resize(top->size().expandedTo(top->minimumSizeHint()));
    QRect over;
    if (opener && opener->isVisible()) {
        over = frameOf(opener);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        over = screen->availableGeometry();
    }
    // An empty over (no shown opener and no screen) skips placement and counts as clear.
    const bool clear = over.isEmpty() || centreNear(top, over, floatingWindows(top));
    // The flag is added only when no clear spot exists and the window does not already stay on
    // top.
    if (!clear && !top->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        // Changing the flags of a shown window hides it; it comes back where it was.
        const bool shown = top->isVisible();
        top->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        if (shown) {
            top->show();
        }
    }
}
