#include "platform/linux/X11InputTrust.h"

#include "platform/linux/X11Session.h"

#include <X11/Xlib.h>

bool X11InputTrust::isAvailable() const
{
    return X11Session::display() != nullptr;
}

QString X11InputTrust::unavailableReason() const
{
    return isAvailable() ? QString() : X11Session::notOnX11();
}

bool X11InputTrust::isTrusted() const
{
    Display* display = X11Session::display();
    if (!display) {
        return false;
    }
    int opcode = 0;
    int event = 0;
    int error = 0;
    return XQueryExtension(display, "XTEST", &opcode, &event, &error);
}
