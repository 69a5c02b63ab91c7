#include "platform/linux/QtNetworkStatus.h"

#include <QNetworkInformation>
#include <QObject>

#include "platform/Platform.h"

namespace {
NetworkStatus::Status fromReachability(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Online:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Local:
        return NetworkStatus::Status::Satisfied;
    case QNetworkInformation::Reachability::Disconnected:
        return NetworkStatus::Status::Unsatisfied;
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return NetworkStatus::Status::Unknown;
}
} // namespace

QtNetworkStatus::QtNetworkStatus() : QtNetworkStatus(Options{}) {}

QtNetworkStatus::QtNetworkStatus(Options options)
    : m_options(std::move(options)), m_context(std::make_unique<QObject>())
{
}

QtNetworkStatus::~QtNetworkStatus()
{
    if (m_poll != 0 && Platform::isInstalled()) {
        Platform::current().scheduler().cancel(m_poll);
    }
}

bool QtNetworkStatus::isUsableInterface(QNetworkInterface::InterfaceFlags flags, qsizetype addressCount)
{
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

void QtNetworkStatus::loadBackend()
{
    if (m_backendTried) {
        return;
    }
    m_backendTried = true;
    m_backend = m_options.useBackend && QNetworkInformation::loadDefaultBackend() && QNetworkInformation::instance();
}

NetworkStatus::Status QtNetworkStatus::status() const
{
    if (m_backend) {
        return fromReachability(QNetworkInformation::instance()->reachability());
    }
    return fallbackStatus();
}

NetworkStatus::Status QtNetworkStatus::fallbackStatus() const
{
    if (!m_options.probe) {
        return Status::Unknown;
    }
    return m_options.probe() ? Status::Satisfied : Status::Unsatisfied;
}

bool QtNetworkStatus::isCellular() const
{
    if (!m_backend) {
        return false;
    }
    const QNetworkInformation* info = QNetworkInformation::instance();
    const bool metered = info->supports(QNetworkInformation::Feature::Metered) && info->isMetered();
    const bool cellular = info->supports(QNetworkInformation::Feature::TransportMedium) &&
                          info->transportMedium() == QNetworkInformation::TransportMedium::Cellular;
    return metered || cellular;
}

void QtNetworkStatus::start(std::function<void(Status)> onChange)
{
    m_onChange = std::move(onChange);
    loadBackend();
    if (m_backend) {
        QNetworkInformation* info = QNetworkInformation::instance();
        QObject::connect(
            info, &QNetworkInformation::reachabilityChanged, m_context.get(),
            [this](QNetworkInformation::Reachability reachability) { report(fromReachability(reachability)); });
        // A change of cost is a path update of its own: the listener reads isCellular() again.
        QObject::connect(info, &QNetworkInformation::isMeteredChanged, m_context.get(), [this] { report(status()); });
        QObject::connect(info, &QNetworkInformation::transportMediumChanged, m_context.get(),
                         [this] { report(status()); });
        report(status());
        return;
    }
    report(fallbackStatus());
    if (m_poll == 0) {
        m_poll = Platform::current().scheduler().every(
            m_options.pollSeconds,
            [this] {
                const Status now = fallbackStatus();
                if (now != m_lastReported) {
                    report(now);
                }
            },
            m_context.get());
    }
}

void QtNetworkStatus::report(Status status)
{
    m_lastReported = status;
    if (m_onChange) {
        m_onChange(status);
    }
}
