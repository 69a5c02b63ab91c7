/*
 * Reports the network's status from NetworkManager while it is present, otherwise from an optional
 * probe polled on the Scheduler. start creates the reader and calls follow(), which the reader
 * also calls on each change; follow() turns polling off or on and then reports. Listeners hear of
 * a change only when the status or the cellular flag differs from the last report.
 */
#include "platform/linux/QtNetworkStatus.h"

#include <QDBusConnection>
#include <QObject>

#include "platform/Platform.h"
#include "platform/linux/NetworkManagerReader.h"

QtNetworkStatus::QtNetworkStatus() : QtNetworkStatus(Options{}) {}

QtNetworkStatus::QtNetworkStatus(Options options)
    : m_options(std::move(options)), m_context(std::make_unique<QObject>())
{
}

QtNetworkStatus::~QtNetworkStatus()
{
    stopPolling();
}

bool QtNetworkStatus::isUsableInterface(QNetworkInterface::InterfaceFlags flags, qsizetype addressCount)
{
    // An interface that is up and running but has no address does not count.
    return flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
           !flags.testFlag(QNetworkInterface::IsLoopBack) && addressCount > 0;
}

bool QtNetworkStatus::hasUsableInterface()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        if (isUsableInterface(interface.flags(), interface.addressEntries().size())) {
            return true;
        }
    }
    return false;
}

bool QtNetworkStatus::usesNetworkManager() const
{
    return m_networkManager && m_networkManager->isPresent();
}

NetworkStatus::Status QtNetworkStatus::status() const
{
    if (usesNetworkManager()) {
        return m_networkManager->status();
    }
    // Also used while NetworkManager has not answered yet.
    return fallbackStatus();
}

NetworkStatus::Status QtNetworkStatus::fallbackStatus() const
{
    // Without a probe the answer is Unknown, never Unsatisfied.
    if (!m_options.probe) {
        return Status::Unknown;
    }
    return m_options.probe() ? Status::Satisfied : Status::Unsatisfied;
}

bool QtNetworkStatus::isCellular() const
{
    return usesNetworkManager() && m_networkManager->isCellular();
}

void QtNetworkStatus::start(std::function<void(Status)> onChange)
{
    m_onChange = std::move(onChange);
    // The reader is made once; a second start only replaces the callback. An empty bus name means
    // the system bus.
    if (m_options.useNetworkManager && !m_networkManager) {
        QDBusConnection bus =
            m_options.busName.isEmpty() ? QDBusConnection::systemBus() : QDBusConnection(m_options.busName);
        m_networkManager = std::make_unique<NetworkManagerReader>(std::move(bus), [this] { follow(); });
    }
    // The reader's first answer is asynchronous, so this first call starts polling and reports the
    // probe's view.
    follow();
}

void QtNetworkStatus::follow()
{
    if (usesNetworkManager()) {
        stopPolling();
    } else {
        startPolling();
    }
    reportIfChanged();
}

void QtNetworkStatus::startPolling()
{
    // A zero handle means no poll runs, so repeated follow() calls never stack timers.
    if (m_poll == 0) {
        m_poll = Platform::current().scheduler().every(
            m_options.pollSeconds, [this] { reportIfChanged(); }, m_context.get());
    }
}

void QtNetworkStatus::stopPolling()
{
    // Cancelling needs an installed Platform; without one only the handle is dropped.
    if (m_poll != 0 && Platform::isInstalled()) {
        Platform::current().scheduler().cancel(m_poll);
    }
    m_poll = 0;
}

void QtNetworkStatus::reportIfChanged()
{
    const Status now = status();
    // A change of cost is a path update of its own: the listener reads isCellular() again.
    const bool cellular = isCellular();
    // m_reported makes the first call always report, whatever the values.
    if (m_reported && now == m_lastReported && cellular == m_lastCellular) {
        return;
    }
    m_reported = true;
    m_lastReported = now;
    m_lastCellular = cellular;
    if (m_onChange) {
        m_onChange(now);
    }
}
