#pragma once

#include "platform/NetworkStatus.h"

// A network whose state the test sets. Like the real one, start() reports the current state at once, and every
// later change is reported through setStatus().
class FakeNetworkStatus : public NetworkStatus
{
public:
    Status status() const override { return m_status; }
    bool isCellular() const override { return m_cellular; }
    void start(std::function<void(Status)> onChange) override;

    // Changes the state and, once started, reports it (also when it did not change, as a path update would).
    void setStatus(Status status, bool cellular = false);
    bool isStarted() const { return static_cast<bool>(m_onChange); }
    int startCount() const { return m_startCount; }

private:
    Status m_status = Status::Satisfied;
    bool m_cellular = false;
    int m_startCount = 0;
    std::function<void(Status)> m_onChange;
};
