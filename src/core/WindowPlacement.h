#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a window opens when it has no place of its own yet: inside the screen and, where there is room, clear of the
// windows it must not hide (the microphone window, which stays above everything, and the window that opened it).
// Saved positions are restored as the user left them, unless the microphone window has been moved under them since
// (keepSavedPlace).
class WindowPlacement
{
public:
    WindowPlacement() = delete;

    // Room left between a placed window and the ones it keeps clear of: enough for a window manager's title bar
    // (a frame's size is known only once the window is on the screen).
    static constexpr int defaultGap = 32;
    // A window manager's frame around a window when none of ours shows one yet: rather too large than a window
    // whose edge ends up off the screen.
    static constexpr QMargins assumedDecoration{4, 32, 4, 4};

    struct Place
    {
        QPoint origin;
        // Whether the frame there covers none of the rectangles to keep clear.
        bool clear = true;
    };

    // The top left corner for a window whose frame would be `wanted`. Of the places inside `area` (its top left
    // corner inside when it is larger) that leave `gap` pixels around every rectangle of `keepClear`, the one
    // nearest `wanted`; when none does, the nearest that covers none of them; when no place leaves all of them in
    // sight, the one that hides the least of them.
    static Place placeClear(const QRect& wanted, const QList<QRect>& keepClear, const QRect& area,
                            int gap = defaultGap);
    static QPoint place(const QRect& wanted, const QList<QRect>& keepClear, const QRect& area, int gap = defaultGap);

    // Where a window restored to `saved` (its frame, already inside `area`) goes: its saved place, unless it would
    // cover `microphone` there (the microphone window, moved since the place was saved); then the nearest place
    // inside `area` that leaves the microphone window in sight with `gap` around it. A place that only comes
    // within the gap is kept: it covers nothing.
    static QPoint keepSavedPlace(const QRect& saved, const QRect& microphone, const QRect& area, int gap = defaultGap);

    // A frame of `size` centred on `over`.
    static QRect centredOn(const QSize& size, const QRect& over);

    // The visible microphone window, or null.
    static const QWidget* microphoneWindow();

    // The frame of a window on the screen (with the window manager's decoration when it has one).
    static QRect frameOf(const QWidget* window);

    // The size `window` will have on the screen with its frame. Before it is first shown its frame is not known:
    // then the frame of another decorated window of ours stands in for it, or else `assumedDecoration`.
    static QSize frameSizeOf(const QWidget* window);

    // Puts the top-level `window` centred on `over` (the opener's frame, or a screen's area), moved the least needed
    // to stay inside the screen that `over` is on and to leave the microphone window and `keepClear` in sight.
    // False when the screen has no such place and the window covers some of them.
    static bool centreNear(QWidget* window, const QRect& over, QList<const QWidget*> keepClear = {},
                           int gap = defaultGap);
    // The same, centred on the microphone window (on the main screen while it is not shown).
    static void centreNearMicrophone(QWidget* window);

    // Our visible windows that float above every other (the microphone window, the picker, the clipboard history,
    // the scratch pad...), but for `window` and the window it belongs to.
    static QList<const QWidget*> floatingWindows(const QWidget* window);
    // Places a window of ours that takes the focus (the preferences, the list windows and their sheets, Change
    // Password) as it is about to open: centred on `opener` (its window, while shown) or else on the main screen,
    // clear of our floating windows where the screen has room. Where it has not, the window floats too, so that it
    // opens in front of them: a focused window whose controls lie under another cannot be used from the keyboard.
    static void placeFocusWindow(QWidget* window, const QWidget* opener = nullptr);
};
