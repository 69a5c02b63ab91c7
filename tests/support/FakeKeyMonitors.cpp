/*
 * Keeps global and local key handlers in id-ordered maps, with ids from one shared counter, so
 * removeMonitor can erase an id from both maps. Delivery snapshots the ids first, then looks each
 * one up again and calls a copy of its handler. A handler that adds or removes monitors while
 * running therefore leaves the loop intact.
 */
#include "FakeKeyMonitors.h"

#include <vector>

KeyMonitors::MonitorId FakeKeyMonitors::addGlobalMonitor(std::function<void(const KeyEvent&)> handler)
{
    ++m_added;
    const MonitorId id = m_nextId++;
    m_globals.emplace(id, std::move(handler));
    return id;
}

KeyMonitors::MonitorId FakeKeyMonitors::addLocalMonitor(std::function<bool(const KeyEvent&)> handler)
{
    ++m_added;
    const MonitorId id = m_nextId++;
    m_locals.emplace(id, std::move(handler));
    return id;
}

void FakeKeyMonitors::removeMonitor(MonitorId id)
{
    m_globals.erase(id);
    m_locals.erase(id);
}

void FakeKeyMonitors::typeInOtherApplication(const KeyEvent& event)
{
    std::vector<MonitorId> ids;
    for (const auto& entry : m_globals) {
        ids.push_back(entry.first);
    }
    for (MonitorId id : ids) {
        const auto it = m_globals.find(id);
        if (it != m_globals.end()) {
            const auto handler = it->second;
            handler(event);
        }
    }
}

bool FakeKeyMonitors::typeInOwnWindow(const KeyEvent& event)
{
    std::vector<MonitorId> ids;
    for (const auto& entry : m_locals) {
        ids.push_back(entry.first);
    }
    for (MonitorId id : ids) {
        const auto it = m_locals.find(id);
        if (it != m_locals.end()) {
            const auto handler = it->second;
            // The first local handler that returns true consumes the event, and the later ones
            // never see it.
            if (handler(event)) {
                return true;
            }
        }
    }
    return false;
}
