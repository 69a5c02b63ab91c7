#pragma once

#include <QLatin1String>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

class QWidget;

// Where the windows that the user moves open again. A position lives in the user defaults under the window's name
// followed by "X" and "Y" (numbers) and "_screen" (the name of the main screen at the time), in global screen
// coordinates of the window's frame origin (top left on this platform).
class WindowPositions
{
public:
    WindowPositions() = delete;

    static constexpr QLatin1String kMainView{"MainView"};
    static constexpr QLatin1String kScratchpadView{"ScratchpadView"};
    static constexpr QLatin1String kClipboardHistory{"ClipboardHistory"};

    struct Saved
    {
        // 0.0 for a coordinate that was never written.
        double x = 0.0;
        double y = 0.0;
        // None when the window was never saved.
        std::optional<QString> screen;
    };

    enum class Outcome {
        // Nothing stored: the window stays where its form placed it.
        NothingSaved,
        // Stored on the current main screen: the window was moved there (kept inside the screen).
        Restored,
        // Stored on another screen: the window was not moved; its owner decides.
        OtherScreen,
    };

    // Stores the three keys; touches no window.
    static void saveWindowPosition(double x, double y, const QString& windowName, const QString& windowScreen);
    // Reads the stored position; touches no window.
    static Saved restoreWindowPosition(const QString& windowName);

    // Whether a position was saved under the name (read quietly, for choosing a first place).
    static bool hasSavedPosition(const QString& windowName);

    // The name of the main screen, or the empty text when there is none.
    static QString mainScreenName();

    // Saves the window's frame origin with the main screen's name (run as the window is about to close or hide).
    static void saveFrameOf(const QWidget* window, const QString& windowName);
    // The convention the windows share, run once the window has been shown: no saved position leaves it alone; a
    // position saved on the current main screen moves it there; another screen is left to the caller.
    static Outcome placeWindow(QWidget* window, const QString& windowName);

    // Puts the top left corner of the window's frame (its title bar, under a window manager) at `origin`. Right
    // after a window is shown the window manager's frame is not known yet, and a plain move would put the window's
    // inside where its frame belongs: every reopening would climb by one title bar.
    static void moveFrameTo(QWidget* window, const QPoint& origin);

    // `frame` moved the least needed to lie inside one of the screens' available areas: the one it overlaps most,
    // or the first (the main screen) when it overlaps none. A frame larger than the area keeps its top left
    // corner inside. No areas: unchanged.
    static QPoint keepOnScreen(const QRect& frame, const QList<QRect>& availableAreas);
};
