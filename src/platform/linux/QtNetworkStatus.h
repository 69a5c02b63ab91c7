#pragma once

#include <QNetworkInterface>
#include <QString>
#include <functional>
#include <memory>

#include "platform/NetworkStatus.h"
#include "platform/Scheduler.h"

class NetworkManagerReader;
class QObject;

// Network reachability from NetworkManager, read over the system bus. Where NetworkManager does not run, as in
// containers and minimal sessions, the interfaces themselves are polled instead: the network counts as usable while
// some interface is up, running, not loopback and has an address. NetworkManager starting or stopping later is
// followed.
class QtNetworkStatus : public NetworkStatus
{
public:
    // True when some interface could carry traffic.
    using InterfaceProbe = std::function<bool()>;

    struct Options
    {
        // Ask NetworkManager first. Off in tests that drive the fallback alone.
        bool useNetworkManager = true;
        // The D-Bus connection (as named to QDBusConnection::connectToBus) to find NetworkManager on; empty: the
        // system bus.
        QString busName;
        InterfaceProbe probe = &hasUsableInterface;
        // How often the fallback looks at the interfaces again.
        double pollSeconds = 5.0;
    };

    QtNetworkStatus();
    explicit QtNetworkStatus(Options options);
    ~QtNetworkStatus() override;

    Status status() const override;
    bool isCellular() const override;
    // Reports the current state at once, then every change, on the main thread. Until NetworkManager has answered,
    // the state comes from the interfaces.
    void start(std::function<void(Status)> onChange) override;

    // Whether NetworkManager answers (false: the interfaces are polled).
    bool usesNetworkManager() const;

    static bool hasUsableInterface();
    static bool isUsableInterface(QNetworkInterface::InterfaceFlags flags, qsizetype addressCount);

private:
    void follow();
    void startPolling();
    void stopPolling();
    void reportIfChanged();
    Status fallbackStatus() const;

    Options m_options;
    std::function<void(Status)> m_onChange;
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<NetworkManagerReader> m_networkManager;
    Scheduler::TimerId m_poll = 0;
    bool m_reported = false;
    Status m_lastReported = Status::Unknown;
    bool m_lastCellular = false;
};
