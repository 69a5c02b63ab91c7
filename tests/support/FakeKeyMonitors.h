#pragma once

#include <functional>
#include <map>
#include <vector>

#include "platform/KeyMonitors.h"

// Tests type keys "in another application" (the global monitors see them) or "in one of our windows" (the local
// monitors see them and may consume them), and check which monitors are installed.
class FakeKeyMonitors : public KeyMonitors
{
public:
    MonitorId addGlobalMonitor(std::function<void(const KeyEvent&)> handler) override;
    MonitorId addLocalMonitor(std::function<bool(const KeyEvent&)> handler) override;
    void removeMonitor(MonitorId id) override;
    std::vector<std::uint32_t> setGrabbedKeys(const std::vector<std::uint32_t>& values) override
    {
        grabbedKeys = values;
        ++grabChanges;
        return {};
    }

    bool holdsKeyboard() const override { return keyboardHeld; }
    // A taken key is held down, as while the user holds the record key.
    bool keyboardHeld = false;

    int globalMonitorCount() const { return static_cast<int>(m_globals.size()); }
    int localMonitorCount() const { return static_cast<int>(m_locals.size()); }
    // Every monitor ever added, removed ones included.
    int addedCount() const { return m_added; }

    // Hands the event to every global monitor.
    void typeInOtherApplication(const KeyEvent& event);
    // Hands the event to the local monitors until one consumes it; true when one did.
    bool typeInOwnWindow(const KeyEvent& event);

    static KeyEvent down(std::uint32_t value, bool repeat = false) { return {KeyEvent::Kind::Down, value, repeat}; }
    static KeyEvent up(std::uint32_t value) { return {KeyEvent::Kind::Up, value, false}; }

    // The keys taken from other applications, as last set, and how often they were set.
    std::vector<std::uint32_t> grabbedKeys;
    int grabChanges = 0;

private:
    std::map<MonitorId, std::function<void(const KeyEvent&)>> m_globals;
    std::map<MonitorId, std::function<bool(const KeyEvent&)>> m_locals;
    MonitorId m_nextId = 1;
    int m_added = 0;
};
