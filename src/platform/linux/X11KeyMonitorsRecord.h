#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct _XDisplay;

// The X side of the key monitors, kept apart so that Qt's event types and Xlib's macros never meet in one file.
namespace X11KeyRecord {

// One key event as the X server reported it.
struct RawKey
{
    bool press = true;
    unsigned keycode = 0;
    unsigned state = 0;
    bool repeat = false;
    // The key went to a window of this application (its press did, for a release).
    bool ownWindow = false;
};

// Whether the display offers the RECORD extension.
bool hasRecord(_XDisplay* display);

// The app's value of a key event on this display: the key's unshifted symbol and the state's modifiers in the
// macOS form.
std::optional<std::uint32_t> keyValueOf(_XDisplay* display, unsigned keycode, unsigned state);

// Records the key events of every client of the display on a thread of its own, over two connections of its own.
// It follows the keyboard focus of the windows of `display`'s client in the same stream, so each key is known to
// have gone to this application or elsewhere in the order the server handled them. The sink runs on that thread.
// Recording has begun when start() returns; it ends when the object goes.
class Recorder
{
public:
    using Sink = std::function<void(const RawKey&)>;
    virtual ~Recorder() = default;

    // Null, with the reason in `error`, when recording cannot start.
    static std::unique_ptr<Recorder> start(_XDisplay* display, Sink sink, QString* error);
};

} // namespace X11KeyRecord
