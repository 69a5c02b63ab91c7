// The X11 tests need Qt's xcb platform, while the shared test main (and ctest's environment) default to the
// offscreen one. This runs before main(): when an X server answers, the program uses it.
#include <X11/Xlib.h>
#include <cstdlib>

namespace {

bool useXcbWhenAnXServerAnswers()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        return false;
    }
    Display* connection = XOpenDisplay(nullptr);
    if (!connection) {
        return false;
    }
    XCloseDisplay(connection);
    return ::setenv("QT_QPA_PLATFORM", "xcb", 1) == 0;
}

[[maybe_unused]] const bool onXcb = useXcbWhenAnXServerAnswers();

} // namespace
