#pragma once

#include <memory>

#include "platform/NetworkStatus.h"

// Whether the computer has a usable network path, so that a dictation or a sign-in can refuse to start without
// one. Every change is written to the log. Updates arrive on the main thread, where the readers are.
class NetworkMonitor
{
public:
    using Status = NetworkStatus::Status;

    static NetworkMonitor& shared();

    NetworkMonitor(const NetworkMonitor&) = delete;
    NetworkMonitor& operator=(const NetworkMonitor&) = delete;

    // RequiresConnection until the first update; never Unknown afterwards: a backend that cannot tell counts as
    // Satisfied, since a request made while offline fails by itself.
    Status status() const { return m_status; }
    bool isReachableOnCellular() const { return m_isReachableOnCellular; }

    // Starts watching the platform's network status; the current state is reported at once. Called once.
    void startMonitoring();

    // Back to the state at creation, ignoring updates from an earlier start. For tests.
    void resetForTesting();

private:
    NetworkMonitor() = default;
    void pathUpdated(Status status, bool expensive);

    Status m_status = Status::RequiresConnection;
    bool m_isReachableOnCellular = true;
    // Updates hold this weakly, so that none reaches a monitor that was reset.
    std::shared_ptr<int> m_token = std::make_shared<int>(0);
};
