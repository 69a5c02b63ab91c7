#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/KeyMonitors.h"

// Key monitors on X11. Global monitors watch the whole display through the RECORD extension, which sees key presses
// and releases of every client without taking them from it; a thread of its own reads them and hands them to the
// main thread. Keys typed into this application's own windows go to the local monitors only, through an event
// filter on the application that may consume them; the grabbed keys (setGrabbedKeys()) reach no window, ours
// neither, and go to the global monitors wherever the focus is.
//
// Values keep their macOS form: (modifier flags & 0xFFFF0000) | virtual key code. The lock keys and
// lock states play no part (a hot key must work with Num Lock or Caps Lock on), modifier keys on their own are no
// key events, and keys a macOS keyboard lacks are not reported. For the global monitors a key's repeats and its up
// carry the value of its press, and a combination held down ends when either of its keys goes up first: a
// modifier's release reports the up of the held keys whose value carries it, and their own release later reports
// nothing. Main thread only.
class X11KeyMonitors : public KeyMonitors
{
public:
    X11KeyMonitors();
    ~X11KeyMonitors() override;
    X11KeyMonitors(const X11KeyMonitors&) = delete;
    X11KeyMonitors& operator=(const X11KeyMonitors&) = delete;

    // Whether global monitors can work here (an X11 display with RECORD). Local monitors work everywhere.
    bool isAvailable() const override;
    QString unavailableReason() const override;

    MonitorId addGlobalMonitor(std::function<void(const KeyEvent&)> handler) override;
    MonitorId addLocalMonitor(std::function<bool(const KeyEvent&)> handler) override;
    void removeMonitor(MonitorId id) override;
    // Passive grabs on the root window (X11 only).
    std::vector<std::uint32_t> setGrabbedKeys(const std::vector<std::uint32_t>& values) override;
    bool holdsKeyboard() const override;

    // Whether the display is being recorded (some global monitor is installed and recording could start).
    bool isRecording() const;

    // Modifier flags in their macOS values.
    static constexpr std::uint32_t shiftFlag = 0x20000;
    static constexpr std::uint32_t controlFlag = 0x40000;
    static constexpr std::uint32_t optionFlag = 0x80000;
    static constexpr std::uint32_t commandFlag = 0x100000;
    static constexpr std::uint32_t numericPadFlag = 0x200000;
    static constexpr std::uint32_t functionFlag = 0x800000;

    // The value of the key whose unshifted symbol is `keysym`, with the modifier flags given in their macOS form.
    // None for modifier and lock keys and for keys without a counterpart on a macOS keyboard.
    static std::optional<std::uint32_t> keyValue(unsigned long keysym, std::uint32_t modifierFlags);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
