#pragma once

#include <QString>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

// The macOS modifier flag of a modifier key (Shift, Control, Alt or Meta, Super or Hyper, left or right); 0 for
// every other key.
std::uint32_t modifierFlagOfKey(_XDisplay* display, unsigned keycode);

// The keys the server has down now, by key code (none without a display).
std::bitset<256> keysDown(_XDisplay* display);

// Passive grabs of key values on the root window, so that those keys go to this application instead of the focused
// one. Every event of a grabbed key goes to the root window, also while one of our own windows has the focus: the
// server reports the press that starts a grab to the grab window in any case, so a window of ours would only ever
// see the release. Qt takes no key event of the root window; the recording sees them all. Each value is grabbed
// with every combination of Caps Lock and Num Lock, which play no part in a key value. Grabs end with the object.
class KeyGrabs
{
public:
    explicit KeyGrabs(_XDisplay* display) : m_display(display) {}
    ~KeyGrabs() { set({}); }
    KeyGrabs(const KeyGrabs&) = delete;
    KeyGrabs& operator=(const KeyGrabs&) = delete;

    // Replaces the grabs. Returns the values that could not be grabbed: no key gives them on this keyboard, or
    // another program holds the grab.
    std::vector<std::uint32_t> set(const std::vector<std::uint32_t>& values);
    // Whether a press of this key in this state starts one of the grabs (the lock states included), so that no
    // window sees it.
    bool covers(unsigned keycode, unsigned state) const;

private:
    _XDisplay* m_display;
    // Key code and modifier mask of every grab made.
    std::vector<std::pair<unsigned, unsigned>> m_grabbed;
};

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
