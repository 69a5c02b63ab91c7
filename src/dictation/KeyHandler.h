#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QObject;

#include "platform/KeyMonitors.h"

// What the key handler asks of the main window, which implements it.
class KeyHandlerDelegate
{
public:
    virtual ~KeyHandlerDelegate() = default;
    // Whether a local recording is in progress (`dictating`).
    virtual bool isDictating() const = 0;
    // The record hot key: "RECORD_HOTKEY_DOWN" or "RECORD_HOTKEY_UP", with the reading of isDictating() when the key
    // was handled and the time in milliseconds since 1970.
    virtual void recordHandler(bool dictatingState, const QString& keyPressed, qint64 pressTime) = 0;
    // The voice-shortcut hot key; nothing happens when there is no voice-shortcut object.
    virtual void startVoiceShortcut() = 0;
    // The transfer hot key: the open scratch pad sends its contents; nothing when none is open.
    virtual void transferScratchpadContents() = 0;
    virtual void openClipboardHistoryWindow() = 0;
    virtual void openShortcutPopupWindow() = 0;
    // Tab and Shift-Tab while the scratch pad is open: its next and previous field (nothing when it is gone).
    virtual void nextField() = 0;
    virtual void previousField() = 0;
};

// Turns the key events of the key monitors into the main window's commands: the five hot keys of the settings and,
// while the scratch pad is open, Tab and Shift-Tab for its fields. It owns the monitors it installs: one set at
// most, whatever the number of calls, so that no key is handled twice. While they are installed the five hot keys
// are taken from the focused application (taken again whenever a hot-key setting changes), so that a held record
// key never types into the target; Tab and Shift-Tab must still reach it and are only observed. Main thread only.
class KeyHandler
{
public:
    static constexpr std::uint32_t tabKeyBW = 0x30;
    static constexpr std::uint32_t shiftTabKeyBW = 0x20030;
    static const QString recordHotKeyDown;
    static const QString recordHotKeyUp;

    explicit KeyHandler(KeyHandlerDelegate& delegate);
    ~KeyHandler();
    KeyHandler(const KeyHandler&) = delete;
    KeyHandler& operator=(const KeyHandler&) = delete;

    // Installs a global and a local monitor, each for key-down and key-up events, through the platform; nothing when
    // they are installed already.
    void installMonitors();
    void removeMonitors();
    bool monitorsInstalled() const;
    // The values of the five hot-key settings, in the order they are tested (0 for none left out).
    static std::vector<std::uint32_t> hotKeyValues();

    // Every key event a monitor sees. True for a navigation key (Tab, Shift-Tab), which sets navKeyPressed().
    bool CheckKeyAndProcess(const KeyEvent& event);
    // What a local monitor does with a key of our own windows: handles it, and consumes it when it was a navigation
    // key while the scratch pad is open (it walks the scratch pad's fields then); with the scratch pad closed, Tab
    // stays the windows' own focus key. Only the event at hand decides: a navigation key seen earlier by a global
    // monitor (typed into another application) takes no key from our windows.
    bool handleLocalKey(const KeyEvent& event);
    bool navKeyPressed() const { return m_navKeyPressed; }

private:
    void grabHotKeys();

    KeyHandlerDelegate& m_delegate;
    // Receives the settings' change reports on the main thread.
    std::unique_ptr<QObject> m_context;
    int m_settingsHandler = 0;
    std::optional<KeyMonitors::MonitorId> m_globalMonitor;
    std::optional<KeyMonitors::MonitorId> m_localMonitor;
    bool m_navKeyPressed = false;
    // The record hot key held down: its release ends what its press began, whatever the setting says by then.
    std::optional<std::uint32_t> m_heldRecordKey;
};
