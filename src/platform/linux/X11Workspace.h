#pragma once

#include "platform/Workspace.h"

// The frontmost application from the window manager's EWMH properties (_NET_ACTIVE_WINDOW, _NET_WM_PID, WM_CLASS),
// activation through the window manager, URLs through the desktop's handler.
class X11Workspace : public Workspace
{
public:
    bool isAvailable() const override;
    QString unavailableReason() const override;

    // name is the window class (what Qt applications set from their application name), bundleId the instance
    // name; an application without a class is named after its process.
    std::optional<Application> frontmostApplication() const override;
    // Activates app's window while it is still that application's (same process where set, same WM_CLASS and
    // client leader), or when it is gone, the topmost other window of the same process. False when the
    // application has no window left (it quit), its window id now belongs to another program, or this is not X11.
    bool activate(const Application& app) override;
    // The application's own window is the window manager's active window, and holds the X input focus where a
    // client holding it can be named. When that window has gone, the window of its process that the last
    // activation asked for instead counts, once the window manager has served that request.
    bool hasKeyboardFocus(const Application& app) const override;
    // Through the desktop's opener (xdg-open), whose answer says whether a browser took the link: it ends at once
    // when none can, and with a browser that it runs in the foreground it is still there after a grace time. Without
    // xdg-open, Qt's own search for a browser decides.
    void openUrl(const QUrl& url, std::function<void(bool opened)> completion) override;
    // A compositing manager holds the display's _NET_WM_CM_Sn selection.
    bool hasCompositor() const override;
    qint64 ownPid() const override;
    std::optional<bool> primaryButtonHeld() const override;

    // How long a running opener may take before the link counts as opened.
    static constexpr double openerGraceSeconds = 5.0;

private:
    // The window the last activation asked for in place of an application's window that had gone.
    struct Substitute
    {
        quint64 windowId = 0;
        qint64 pid = 0;
        quint64 window = 0;
    };
    Substitute m_substitute;
};
