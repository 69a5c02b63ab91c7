#include "core/WindowPositions.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "core/UserDefaults.h"
#include "core/WindowPlacement.h"

namespace {

QString xKey(const QString& windowName)
{
    return windowName + QLatin1Char('X');
}
QString yKey(const QString& windowName)
{
    return windowName + QLatin1Char('Y');
}
QString screenKey(const QString& windowName)
{
    return windowName + QLatin1String("_screen");
}

// A number the way the log has always written them: shortest form, whole numbers with ".0" ("12.0", "100.5").
QString describe(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
        text += QLatin1String(".0");
    }
    return text;
}

QString describe(const std::optional<QString>& text)
{
    return text ? QLatin1String("Optional(\"") + *text + QLatin1String("\")") : QStringLiteral("nil");
}

// Stored values come from a file the user can edit: keep them to something a window can be moved to.
int toCoordinate(double value)
{
    constexpr double limit = 1 << 24;
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<int>(std::lround(std::clamp(value, -limit, limit)));
}

long long overlap(const QRect& a, const QRect& b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
}

int keepInside(int start, int length, int areaStart, int areaLength)
{
    const int last = areaStart + areaLength - length;
    return std::max(areaStart, std::min(start, last));
}

// The screen area a frame belongs to: the one it overlaps most, or the first (the main screen's) when it overlaps
// none.
QRect areaFor(const QRect& frame, const QList<QRect>& availableAreas)
{
    QRect area = availableAreas.first();
    long long best = 0;
    for (const QRect& candidate : availableAreas) {
        const long long common = overlap(frame, candidate);
        if (common > best) {
            best = common;
            area = candidate;
        }
    }
    return area;
}

} // namespace

void WindowPositions::saveWindowPosition(double x, double y, const QString& windowName, const QString& windowScreen)
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.set(xKey(windowName), x);
    defaults.set(yKey(windowName), y);
    defaults.set(screenKey(windowName), windowScreen);
    LOG_INFO(QStringLiteral("Saving window information: ") + describe(x) + QLatin1Char(',') + describe(y) +
             QLatin1Char(',') + windowName + QLatin1Char(',') + windowScreen);
}

WindowPositions::Saved WindowPositions::restoreWindowPosition(const QString& windowName)
{
    const UserDefaults& defaults = UserDefaults::standard();
    Saved saved;
    saved.x = defaults.doubleValue(xKey(windowName));
    saved.y = defaults.doubleValue(yKey(windowName));
    saved.screen = defaults.string(screenKey(windowName));
    LOG_INFO(QStringLiteral("Retrieved following window information: ") + describe(saved.x) + QLatin1Char(',') +
             describe(saved.y) + QLatin1Char(',') + describe(saved.screen) + QLatin1String(",(") + describe(saved.x) +
             QLatin1String(", ") + describe(saved.y) + QLatin1Char(')'));
    return saved;
}

bool WindowPositions::hasSavedPosition(const QString& windowName)
{
    return UserDefaults::standard().string(screenKey(windowName)).has_value();
}

QString WindowPositions::mainScreenName()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->name() : QString();
}

void WindowPositions::saveFrameOf(const QWidget* window, const QString& windowName)
{
    if (!window) {
        return;
    }
    const QPoint origin = window->frameGeometry().topLeft();
    saveWindowPosition(origin.x(), origin.y(), windowName, mainScreenName());
}

WindowPositions::Outcome WindowPositions::placeWindow(QWidget* window, const QString& windowName)
{
    const Saved saved = restoreWindowPosition(windowName);
    if (!saved.screen) {
        return Outcome::NothingSaved;
    }
    if (*saved.screen != mainScreenName()) {
        return Outcome::OtherScreen;
    }
    if (!window) {
        return Outcome::Restored;
    }
    QList<QRect> areas;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) {
        areas.append(primary->availableGeometry());
    }
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) {
            areas.append(screen->availableGeometry());
        }
    }
    const QRect frame(QPoint(toCoordinate(saved.x), toCoordinate(saved.y)), window->frameGeometry().size());
    // Screens change between runs (a monitor unplugged, a smaller resolution): a window restored off screen could
    // not be reached to move it back.
    QPoint origin = keepOnScreen(frame, areas);
    if (origin != frame.topLeft()) {
        LOG_INFO(QStringLiteral("Saved window position is off screen, moved to: ") + QString::number(origin.x()) +
                 QLatin1Char(',') + QString::number(origin.y()));
    }
    // The microphone window stays above everything and may have been dragged to where this one was left: its
    // buttons and meter must stay in reach.
    const QWidget* microphone = WindowPlacement::microphoneWindow();
    if (microphone && !areas.isEmpty() && microphone->window() != window->window()) {
        const QRect restored(origin, frame.size());
        const QPoint clear =
            WindowPlacement::keepSavedPlace(restored, WindowPlacement::frameOf(microphone), areaFor(restored, areas));
        if (clear != origin) {
            LOG_INFO(QStringLiteral("Saved window position covers the microphone window, moved to: ") +
                     QString::number(clear.x()) + QLatin1Char(',') + QString::number(clear.y()));
            origin = clear;
        }
    }
    moveFrameTo(window, origin);
    return Outcome::Restored;
}

void WindowPositions::moveFrameTo(QWidget* window, const QPoint& origin)
{
    if (!window) {
        return;
    }
    QWindow* handle = window->isWindow() ? window->windowHandle() : nullptr;
    if (handle && window->testAttribute(Qt::WA_WState_Created)) {
        handle->setFramePosition(origin);
        return;
    }
    // Not on the screen yet: a window not yet created takes the position as its frame's.
    window->move(origin);
}

QPoint WindowPositions::keepOnScreen(const QRect& frame, const QList<QRect>& availableAreas)
{
    if (availableAreas.isEmpty()) {
        return frame.topLeft();
    }
    const QRect area = areaFor(frame, availableAreas);
    return {keepInside(frame.x(), frame.width(), area.x(), area.width()),
            keepInside(frame.y(), frame.height(), area.y(), area.height())};
}
