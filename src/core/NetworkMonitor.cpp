/*
 * Keeps the last network state reported by the platform's NetworkStatus and logs each report.
 * startMonitoring either reports a single Unknown, which pathUpdated records as Satisfied, or
 * registers a callback that forwards each status with the cellular flag. The callback checks a
 * weak copy of m_token, which resetForTesting replaces so that callbacks from earlier starts fall
 * silent.
 */
#include "core/NetworkMonitor.h"

#include "core/Log.h"
#include "platform/Platform.h"

NetworkMonitor& NetworkMonitor::shared()
{
    static NetworkMonitor instance;
    return instance;
}

void NetworkMonitor::startMonitoring()
{
    NetworkStatus& source = Platform::current().networkStatus();
    if (!source.isAvailable()) {
        // Without any way to tell, refusing every dictation would be worse than letting a request fail.
        LOG_INFO(QStringLiteral("Network status unavailable (") + source.unavailableReason() +
                 QStringLiteral("); assuming a network connection"));
        // Reported as Unknown so that pathUpdated records Satisfied and not cellular.
        pathUpdated(Status::Unknown, false);
        return;
    }
    const std::weak_ptr<int> token = m_token;
    source.start([this, token, &source](Status status) {
        // Expires only once resetForTesting has swapped m_token for a new pointer.
        if (!token.expired()) {
            pathUpdated(status, source.isCellular());
        }
    });
}

void NetworkMonitor::pathUpdated(Status status, bool expensive)
{
    m_status = status == Status::Unknown ? Status::Satisfied : status;
    m_isReachableOnCellular = expensive;
    if (m_status == Status::Satisfied) {
        LOG_INFO(QStringLiteral("***DETECTED ACTIVE NETWORK CONNECTION***"));
    } else {
        LOG_INFO(QStringLiteral("***NO NETWORK CONNECTION DETECTED***"));
    }
    LOG_INFO(QStringLiteral("Is path expensive: ") + (expensive ? QStringLiteral("true") : QStringLiteral("false")));
}

void NetworkMonitor::resetForTesting()
{
    // A fresh pointer expires every weak copy taken by earlier starts.
    m_token = std::make_shared<int>(0);
    m_status = Status::RequiresConnection;
    m_isReachableOnCellular = true;
}
