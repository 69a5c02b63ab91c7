/*
 * Keeps the display awake by calling Inhibit on the ScreenSaver service and keeping the returned
 * cookie until release passes it to UnInhibit. Every call looks the connection up again through
 * connectionNamed and blocks for at most callTimeoutMs. Availability is asked of the bus daemon on
 * each check, so a service that starts later is found on the next hold.
 */
#include "platform/linux/DBusSleepInhibitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcSleepInhibitor, "quillmarsh.platform.sleepinhibitor")

// A screen saver that does not answer within this time is treated as absent; the dictation goes on regardless.
constexpr int callTimeoutMs = 2000;

// QDBusConnection(name) refers to a connection already opened under that name; it does not open
// one.
QDBusConnection connectionNamed(const QString& name)
{
    return name.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(name);
}

} // namespace

const QString DBusSleepInhibitor::service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString DBusSleepInhibitor::path = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString DBusSleepInhibitor::interface = QStringLiteral("org.freedesktop.ScreenSaver");

DBusSleepInhibitor::DBusSleepInhibitor(QString connectionName) : m_connectionName(std::move(connectionName)) {}

bool DBusSleepInhibitor::serviceRuns() const
{
    const QDBusConnection bus = connectionNamed(m_connectionName);
    // Without a connection there is no bus interface to ask, so the service counts as absent.
    if (!bus.isConnected() || !bus.interface()) {
        return false;
    }
    // An error reply to the registration query yields false.
    return bus.interface()->isServiceRegistered(service).value();
}

bool DBusSleepInhibitor::isAvailable() const
{
    return serviceRuns();
}

QString DBusSleepInhibitor::unavailableReason() const
{
    if (isAvailable()) {
        return {};
    }
    return QStringLiteral("no screen saver service (") + service + QStringLiteral(") on the session bus");
}

bool DBusSleepInhibitor::hold(const QString& reason)
{
    // A hold already in place is reported as granted without another Inhibit, so a single
    // UnInhibit ends it.
    if (m_cookie) {
        return true;
    }
    if (!serviceRuns()) {
        // The missing service is logged only once per object, not on every hold.
        if (!m_missingLogged) {
            qCInfo(lcSleepInhibitor).noquote() << (QStringLiteral("Display sleep not held: ") + unavailableReason());
            m_missingLogged = true;
        }
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Inhibit"));
    // Inhibit takes the application name and the reason, in that order.
    call << QCoreApplication::applicationName() << reason;
    const QDBusMessage reply = connectionNamed(m_connectionName).call(call, QDBus::Block, callTimeoutMs);
    // Only a reply whose first argument is a uint32 cookie counts; an error or a timeout leaves
    // m_cookie empty and isHeld false.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
        reply.arguments().first().typeId() != QMetaType::UInt) {
        qCWarning(lcSleepInhibitor).noquote() << (QStringLiteral("Display sleep not held: ") + reply.errorName() +
                                                  QStringLiteral(" ") + reply.errorMessage());
        return false;
    }
    m_cookie = reply.arguments().first().toUInt();
    return true;
}

void DBusSleepInhibitor::release()
{
    if (!m_cookie) {
        return;
    }
    // The cookie is cleared before UnInhibit is sent, so isHeld turns false even if that call
    // fails, and the next hold asks the service again.
    const quint32 cookie = *m_cookie;
    m_cookie.reset();
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("UnInhibit"));
    call << cookie;
    const QDBusMessage reply = connectionNamed(m_connectionName).call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcSleepInhibitor).noquote() << (QStringLiteral("Display sleep hold not released: ") +
                                                  reply.errorName() + QStringLiteral(" ") + reply.errorMessage());
    }
}
