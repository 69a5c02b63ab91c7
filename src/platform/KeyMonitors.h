#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Facility.h"

class QObject;

// Key events in the app's value form: (modifier flags & 0xFFFF0000) | macOS virtual key code.
struct KeyEvent
{
    enum class Kind { Down, Up };
    Kind kind = Kind::Down;
    std::uint32_t value = 0;
    bool isRepeat = false;
};

// Observes keys. Global monitors see keys typed in other applications without taking them; local monitors see our
// own windows' keys and may consume them (return true). For the global monitors every press is followed by one up
// with the press's value, which comes when either key of a combination goes up first (Control+F2 ends when Control
// or F2 is let go), so that what a hot key's press began its up can end.
class KeyMonitors : public Facility
{
public:
    using MonitorId = std::uint64_t;
    virtual MonitorId addGlobalMonitor(std::function<void(const KeyEvent&)> handler) = 0;
    virtual MonitorId addLocalMonitor(std::function<bool(const KeyEvent&)> handler) = 0;
    virtual void removeMonitor(MonitorId id) = 0;

    // Takes these key values from the focused application, so that it never sees them (its own auto-repeat
    // included); the global monitors still do. Keys not listed are only observed. Replaces the earlier list; an
    // empty list gives every key back. Returns the values that could not be taken (nothing here can, or another
    // program holds them): those still reach the focused application.
    virtual std::vector<std::uint32_t> setGrabbedKeys(const std::vector<std::uint32_t>& values) { return values; }
    // A taken key is held down (a push-and-hold dictation): until it goes up, every key goes to this application,
    // so a synthesised keystroke would reach no other window.
    virtual bool holdsKeyboard() const { return false; }
};
