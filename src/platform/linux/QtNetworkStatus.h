#pragma once

#include <QNetworkInterface>
#include <functional>
#include <memory>

#include "platform/NetworkStatus.h"
#include "platform/Scheduler.h"

class QObject;

// Network reachability from Qt's network-information backend (NetworkManager on Linux). Where no backend loads, as
// in containers and minimal sessions, the interfaces themselves are polled instead: the network counts as usable
// while some interface is up, running, not loopback and has an address.
class QtNetworkStatus : public NetworkStatus
{
public:
    // True when some interface could carry traffic.
    using InterfaceProbe = std::function<bool()>;

    struct Options
    {
        // Try Qt's default backend first. Off in tests, which drive the fallback.
        bool useBackend = true;
        InterfaceProbe probe = &hasUsableInterface;
        // How often the fallback looks at the interfaces again.
        double pollSeconds = 5.0;
    };

    QtNetworkStatus();
    explicit QtNetworkStatus(Options options);
    ~QtNetworkStatus() override;

    Status status() const override;
    bool isCellular() const override;
    // Reports the current state at once, then every change, on the main thread.
    void start(std::function<void(Status)> onChange) override;

    // Whether the backend answers (false: the interfaces are polled).
    bool usesBackend() const { return m_backend; }

    static bool hasUsableInterface();
    static bool isUsableInterface(QNetworkInterface::InterfaceFlags flags, qsizetype addressCount);

private:
    void loadBackend();
    void report(Status status);
    Status fallbackStatus() const;

    Options m_options;
    bool m_backend = false;
    bool m_backendTried = false;
    std::function<void(Status)> m_onChange;
    std::unique_ptr<QObject> m_context;
    Scheduler::TimerId m_poll = 0;
    Status m_lastReported = Status::Unknown;
};
