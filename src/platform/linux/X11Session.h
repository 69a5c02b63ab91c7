#pragma once

#include <QByteArray>
#include <QString>

struct _XDisplay;

// The X connection of this application, shared by the X11 facilities. X11 headers stay in the .cpp files.
namespace X11Session {

// The display when the application runs on X11 (Qt's xcb platform), else null.
_XDisplay* display();
QString notOnX11();

// Catches the X errors of the requests made while it lives, instead of letting the default handler end the
// process (a window may vanish between two requests).
class ErrorTrap
{
public:
    explicit ErrorTrap(_XDisplay* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits until the server has handled every request so far; true when one of them failed.
    bool failed();

private:
    _XDisplay* m_display;
};

} // namespace X11Session
