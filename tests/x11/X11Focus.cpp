/*
 * Asks the X server which window holds the keyboard focus, over the display connection Qt already
 * has open.
 */
#include "X11Focus.h"

#include <QGuiApplication>
#include <X11/Xlib.h>

quint64 x11InputFocus()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) {
        return 0;
    }
    Window focus = None;
    int revert = 0;
    XGetInputFocus(x11->display(), &focus, &revert);
    return static_cast<quint64>(focus);
}
