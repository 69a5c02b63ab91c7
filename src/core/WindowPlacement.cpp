#include "core/WindowPlacement.h"

#include "core/WindowPositions.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <limits>
#include <optional>

namespace {

int keepInside(int start, int length, int areaStart, int areaLength)
{
    const int last = areaStart + areaLength - length;
    return std::max(areaStart, std::min(start, last));
}

long long overlap(const QRect& a, const QRect& b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
}

} // namespace

QPoint WindowPlacement::place(const QRect& wanted, const QList<QRect>& keepClear, const QRect& area, int gap)
{
    if (area.isEmpty()) {
        return wanted.topLeft();
    }
    QList<QRect> spaced;
    for (const QRect& rect : keepClear) {
        if (!rect.isEmpty()) {
            spaced.append(rect.adjusted(-gap, -gap, gap, gap));
        }
    }
    // The places worth trying: where it wants to be, and against each side of each window to keep clear, on
    // either axis; every one brought inside the area.
    QList<int> xs{wanted.x()};
    QList<int> ys{wanted.y()};
    for (const QRect& rect : spaced) {
        xs << rect.right() + 1 << rect.left() - wanted.width();
        ys << rect.bottom() + 1 << rect.top() - wanted.height();
    }
    struct Score
    {
        long long hidden;
        int distance;
        bool operator<(const Score& other) const
        {
            return hidden != other.hidden ? hidden < other.hidden : distance < other.distance;
        }
    };
    std::optional<QPoint> best;
    Score bestScore{std::numeric_limits<long long>::max(), std::numeric_limits<int>::max()};
    for (const int x : xs) {
        for (const int y : ys) {
            const QRect moved(QPoint(keepInside(x, wanted.width(), area.x(), area.width()),
                                     keepInside(y, wanted.height(), area.y(), area.height())),
                              wanted.size());
            Score score{0, (moved.topLeft() - wanted.topLeft()).manhattanLength()};
            for (const QRect& rect : spaced) {
                score.hidden += overlap(moved, rect);
            }
            if (!best || score < bestScore) {
                best = moved.topLeft();
                bestScore = score;
            }
        }
    }
    return *best;
}

QPoint WindowPlacement::keepSavedPlace(const QRect& saved, const QRect& microphone, const QRect& area, int gap)
{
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
    return window ? window->window()->frameGeometry() : QRect();
}

QSize WindowPlacement::frameSizeOf(const QWidget* window)
{
    const QWidget* top = window->window();
    if (top->isVisible() || top->windowFlags().testFlag(Qt::FramelessWindowHint)) {
        return top->frameGeometry().size();
    }
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == top || !other->isVisible() || other->windowFlags().testFlag(Qt::FramelessWindowHint)) {
            continue;
        }
        const QRect frame = other->frameGeometry();
        const QRect inside = other->geometry();
        if (frame != inside) {
            return top->size() + (frame.size() - inside.size());
        }
    }
    return top->size().grownBy(assumedDecoration);
}

void WindowPlacement::centreNear(QWidget* window, const QRect& over, QList<const QWidget*> keepClear, int gap)
{
    if (!window) {
        return;
    }
    QWidget* top = window->window();
    keepClear.prepend(microphoneWindow());
    QList<QRect> rects;
    for (const QWidget* other : keepClear) {
        if (other && other->isVisible() && other->window() != top) {
            rects.append(frameOf(other));
        }
    }
    const QRect wanted = centredOn(frameSizeOf(top), over);
    const QScreen* screen = QGuiApplication::screenAt(over.center());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    const QPoint origin = screen ? place(wanted, rects, screen->availableGeometry(), gap) : wanted.topLeft();
    WindowPositions::moveFrameTo(top, origin);
}

void WindowPlacement::centreNearMicrophone(QWidget* window)
{
    if (const QWidget* microphone = microphoneWindow()) {
        centreNear(window, frameOf(microphone));
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        centreNear(window, screen->availableGeometry());
    }
}
