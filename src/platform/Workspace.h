#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "platform/Facility.h"

// The running applications and the desktop's URL handler.
class Workspace : public Facility
{
public:
    struct Application
    {
        qint64 pid = 0;
        QString name;         // the application's name (for the ignore list)
        QString bundleId;     // its identifier (WM_CLASS here)
        QString windowTitle;  // title of its active window
        quint64 windowId = 0; // the platform's window handle, when known
        // What else identifies that window on the platform, so that a handle reused by another program is not
        // taken for it (X11: its WM_CLASS and client leader). Opaque outside the platform layer.
        QByteArray windowIdentity;
        bool operator==(const Application&) const = default;
    };

    virtual std::optional<Application> frontmostApplication() const = 0;
    // Asks for the application's window to be brought to the front with the keyboard focus. The request may be
    // served later, or not at all (a slow or unwilling window manager): hasKeyboardFocus() tells when it was.
    virtual bool activate(const Application& app) = 0;
    // Whether the application's own window has the keyboard focus now: another window of the same process (a
    // second terminal or browser window) is not it.
    virtual bool hasKeyboardFocus(const Application& app) const
    {
        const std::optional<Application> front = frontmostApplication();
        return front && isSameWindow(*front, app);
    }
    // The same window: by its handle where both know one, else (a record known only by its process) by process.
    static bool isSameWindow(const Application& front, const Application& app)
    {
        if (front.windowId != 0 && app.windowId != 0) {
            return front.windowId == app.windowId;
        }
        return front.pid > 0 && front.pid == app.pid;
    }
    // Hands the URL to the desktop's opener; `completion` runs once, on the main thread, with false when nothing
    // could open it (no opener, or the opener gave up: no web browser). It may run before this returns.
    virtual void openUrl(const QUrl& url, std::function<void(bool opened)> completion) = 0;
    // A compositing manager runs, so a window's transparent parts show what lies beneath.
    virtual bool hasCompositor() const = 0;
    // Our own process, so that it can be kept off the delivery target list.
    virtual qint64 ownPid() const = 0;
    // Whether the primary pointer button is down now, as the display server sees it; none when it cannot tell.
    // Our own record of presses and releases misses a release that the window manager kept.
    virtual std::optional<bool> primaryButtonHeld() const { return std::nullopt; }
};
