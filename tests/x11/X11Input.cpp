/*
 * Acts on the X server as a user would: XTEST injects pointer motion, button and key events,
 * client messages ask the window manager to activate or close a window, and queries read key
 * state, mapping and stacking order. Each function works over the display connection of the
 * running Qt application that display() finds, and each one that sends input or a message ends
 * with XSync, so the server has processed it before the caller continues.
 */
#include "X11Input.h"

#include <QGuiApplication>
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <algorithm>

namespace {
// Null when there is no Qt application or it does not run on xcb; of the functions below only
// x11StackingPlace checks for that.
Display* display()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}
} // namespace

void x11Click(const QPoint& global, unsigned int button)
{
    Display* d = display();
    // A screen number of -1 makes XTest move the pointer on the screen it is on now.
    XTestFakeMotionEvent(d, -1, global.x(), global.y(), CurrentTime);
    XTestFakeButtonEvent(d, button, True, CurrentTime);
    XTestFakeButtonEvent(d, button, False, CurrentTime);
    XSync(d, False);
}

void x11MovePointer(const QPoint& global)
{
    Display* d = display();
    XTestFakeMotionEvent(d, -1, global.x(), global.y(), CurrentTime);
    XSync(d, False);
}

void x11Button(unsigned int button, bool press)
{
    Display* d = display();
    XTestFakeButtonEvent(d, button, press ? True : False, CurrentTime);
    XSync(d, False);
}

void x11KeyClick(const char* keysym, std::initializer_list<const char*> held)
{
    Display* d = display();
    // Goes from the keysym name to a keysym, then to the key code of the current keyboard mapping.
    const auto code = [d](const char* name) { return XKeysymToKeycode(d, XStringToKeysym(name)); };
    // The modifiers go down in the order given and, after the key, come up in that same order.
    for (const char* modifier : held) {
        XTestFakeKeyEvent(d, code(modifier), True, CurrentTime);
    }
    XTestFakeKeyEvent(d, code(keysym), True, CurrentTime);
    XTestFakeKeyEvent(d, code(keysym), False, CurrentTime);
    for (const char* modifier : held) {
        XTestFakeKeyEvent(d, code(modifier), False, CurrentTime);
    }
    XSync(d, False);
}

void x11Key(const char* keysym, bool press)
{
    Display* d = display();
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XStringToKeysym(keysym)), press ? True : False, CurrentTime);
    XSync(d, False);
}

bool x11HandKey(const char* keysym, bool press)
{
    Display* d = display();
    // Kept across calls, so the device list is searched once; while no keyboard has been found it
    // stays null and every call searches again.
    static XDevice* keyboard = nullptr;
    if (!keyboard) {
        // Passing True asks only for an atom that already exists, so this is None when nothing has
        // created it.
        const Atom xtestDevice = XInternAtom(d, "XTEST Device", True);
        int count = 0;
        XIDeviceInfo* devices = XIQueryDevice(d, XIAllDevices, &count);
        for (int i = 0; i < count && !keyboard; ++i) {
            // Only slave keyboards count; the first whose properties lack the XTEST device atom is
            // taken, which leaves out the XTEST keyboard whose state injected keystrokes share.
            if (devices[i].use != XISlaveKeyboard) {
                continue;
            }
            int propertyCount = 0;
            Atom* properties = XIListProperties(d, devices[i].deviceid, &propertyCount);
            const bool xtest = properties && std::find(properties, properties + propertyCount, xtestDevice) !=
                                                 properties + propertyCount;
            if (properties) {
                XFree(properties);
            }
            if (!xtest) {
                // XTestFakeDeviceKeyEvent needs a device opened through the older XInput API,
                // hence XOpenDevice on the XI2 device id.
                keyboard = XOpenDevice(d, static_cast<XID>(devices[i].deviceid));
            }
        }
        XIFreeDeviceInfo(devices);
    }
    if (!keyboard) {
        return false;
    }
    XTestFakeDeviceKeyEvent(d, keyboard, XKeysymToKeycode(d, XStringToKeysym(keysym)), press ? True : False, nullptr, 0,
                            CurrentTime);
    XSync(d, False);
    return true;
}

bool x11KeyIsDown(const char* keysym)
{
    Display* d = display();
    const KeyCode keycode = XKeysymToKeycode(d, XStringToKeysym(keysym));
    char keys[32] = {};
    XQueryKeymap(d, keys);
    // The keymap holds one bit per key code, eight to a byte: key code 50 is bit 2 of byte 6. Key
    // code 0 means the name has no key and reads as not down.
    return keycode != 0 && (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
}

void x11ActivateWindow(quint64 window)
{
    Display* d = display();
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window);
    event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager: the user's own request
    event.xclient.data.l[1] = CurrentTime;
    // Sent to the root window with the substructure masks, the form the window manager listens
    // for, rather than to the window itself.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(d, False);
}

void x11SendDeleteWindow(quint64 window)
{
    Display* d = display();
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window);
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // Sent straight to the window with an empty event mask, so it goes to the client that owns the
    // window, as the window manager's own delete request does.
    XSendEvent(d, event.xclient.window, False, NoEventMask, &event);
    XSync(d, False);
}

bool x11IsViewable(quint64 window)
{
    XWindowAttributes attributes = {};
    // A zero status, for a window the server cannot describe, counts as not viewable.
    if (!XGetWindowAttributes(display(), static_cast<Window>(window), &attributes)) {
        return false;
    }
    return attributes.map_state == IsViewable;
}

int x11StackingPlace(quint64 window)
{
    Display* d = display();
    if (!d || !window) {
        return -1;
    }
    // Up from the window to the child of the root that holds it.
    Window current = static_cast<Window>(window);
    Window root = 0;
    for (;;) {
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, current, &root, &parent, &children, &count)) {
            return -1;
        }
        if (children) {
            XFree(children);
        }
        // Stops when the parent is the root, leaving current as the root's direct child that holds
        // the window; a parent of 0 means current is the root itself, which is then not found
        // among the root's children and gives -1.
        if (parent == root || parent == 0) {
            break;
        }
        current = parent;
    }
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // The root's children come back in stacking order from the bottom, so an index is a place
    // counted from the bottom.
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) {
        return -1;
    }
    int place = -1;
    // The third child from the bottom, for example, gives place 2.
    for (unsigned int i = 0; i < count; ++i) {
        if (children[i] == current) {
            place = static_cast<int>(i);
        }
    }
    if (children) {
        XFree(children);
    }
    return place;
}

void x11Sync()
{
    // Waits until the server has handled every request sent so far on Qt's connection.
    XSync(display(), False);
}
