#pragma once

#include <QPoint>
#include <QtGlobal>
#include <initializer_list>

// What a user does through the X server (and so through the window manager), for tests; X11 headers stay in the
// .cpp file. Each call waits until the server has taken it.

// A real click of pointer button `button` (1 left, 3 right) at a global point.
void x11Click(const QPoint& global, unsigned int button);
// The pointer moved to a global point, as a user moves the mouse.
void x11MovePointer(const QPoint& global);
// A real press (or release) of pointer button `button` where the pointer is.
void x11Button(unsigned int button, bool press);
// A real press and release of the key named by its X keysym name ("Escape", "Down"), with the modifier keys named
// in `held` ("Alt_L", "Control_L") held down around it.
void x11KeyClick(const char* keysym, std::initializer_list<const char*> held = {});
// A key named by its X keysym name pressed (or released) and left so, as a user holds Shift.
void x11Key(const char* keysym, bool press);
// A key pressed (or released) on the keyboard itself, as the user's hand does: on the server's own keyboard device,
// not on the XTEST one, whose state the program's keystrokes share. False when the server has no such keyboard.
bool x11HandKey(const char* keysym, bool press);
// Whether the server has that key down now.
bool x11KeyIsDown(const char* keysym);
// The user brings a window to the front (through the window manager, as a click on it in a task bar does).
void x11ActivateWindow(quint64 window);
// What the window manager sends when the user closes a window (its close button, Alt+F4).
void x11SendDeleteWindow(quint64 window);
// The window is mapped and visible on the screen.
bool x11IsViewable(quint64 window);
// Where the window stands in the server's stacking order, counted from the bottom: the place of the screen's
// top-level window that holds it (its window manager frame, or itself). -1 when it is not on the screen.
int x11StackingPlace(quint64 window);
// A round trip to the server.
void x11Sync();
