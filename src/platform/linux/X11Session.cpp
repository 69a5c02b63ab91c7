/*
 * Finds this application's X connection through Qt and traps X errors. Traps share one flag and
 * handler, counted by depth: only the outermost installs the recording handler and restores the
 * previous one.
 */
#include "platform/linux/X11Session.h"

#include <QGuiApplication>
#include <X11/Xlib.h>

namespace X11Session {

Display* display()
{
    auto* app = qGuiApp;
    if (!app) {
        return nullptr;
    }
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

QString notOnX11()
{
    return QStringLiteral("Not running on an X11 display");
}

namespace {
// Traps nest (one facility may call another); the outermost one installs the handler and puts the previous back.
int trapDepth = 0;
bool trapFailed = false;
XErrorHandler previousHandler = nullptr;

int recordError(Display*, XErrorEvent*)
{
    trapFailed = true;
    return 0;
}
} // namespace

ErrorTrap::ErrorTrap(Display* display) : m_display(display)
{
    if (trapDepth++ == 0) {
        // Syncing first keeps errors from earlier requests out of this trap.
        XSync(m_display, False);
        trapFailed = false;
        previousHandler = XSetErrorHandler(recordError);
    }
}

ErrorTrap::~ErrorTrap()
{
    // Syncing before the handler goes back lets this trap's late errors reach it.
    XSync(m_display, False);
    if (--trapDepth == 0) {
        XSetErrorHandler(previousHandler);
        previousHandler = nullptr;
    }
}

bool ErrorTrap::failed()
{
    XSync(m_display, False);
    const bool failed = trapFailed;
    // Cleared, so a later call reports only newer errors; nested traps share this flag.
    trapFailed = false;
    return failed;
}

} // namespace X11Session
