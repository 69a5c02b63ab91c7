/*
 * start stores the callback and reports the current status at once; setStatus reports every later
 * change.
 */
#include "FakeNetworkStatus.h"

void FakeNetworkStatus::start(std::function<void(Status)> onChange)
{
    ++m_startCount;
    m_onChange = std::move(onChange);
    if (m_onChange) {
        m_onChange(m_status);
    }
}

void FakeNetworkStatus::setStatus(Status status, bool cellular)
{
    m_status = status;
    m_cellular = cellular;
    if (m_onChange) {
        m_onChange(m_status);
    }
}
