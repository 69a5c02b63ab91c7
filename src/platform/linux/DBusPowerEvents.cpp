/*
 * Subscribes on D-Bus to logind's PrepareForSleep on the system bus and to the screen saver's
 * ActiveChanged on the session bus, and passes each signal to the matching handler from
 * setHandlers. The constructor records which subscriptions succeeded, and isAvailable is true when
 * either did.
 */
#include "platform/linux/DBusPowerEvents.h"

#include <QDBusConnection>

DBusPowerEvents::DBusPowerEvents()
{
    // The D-Bus API names its receiver slot by text; there is no typed form of this call.
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        m_sleepWatched =
            system.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                           SLOT(onPrepareForSleep(bool)));
    }
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        // An empty service name accepts the signal from any sender; both object paths are watched,
        // and one subscription succeeding is enough for lock events.
        const bool a = session.connect(QString(), QStringLiteral("/org/freedesktop/ScreenSaver"),
                                       QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"),
                                       this, SLOT(onScreenSaverActiveChanged(bool)));
        const bool b =
            session.connect(QString(), QStringLiteral("/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                            QStringLiteral("ActiveChanged"), this, SLOT(onScreenSaverActiveChanged(bool)));
        m_lockWatched = a || b;
    }
}

QString DBusPowerEvents::unavailableReason() const
{
    if (isAvailable()) {
        return {};
    }
    return QStringLiteral("neither logind nor a session screen saver is reachable over D-Bus");
}

void DBusPowerEvents::setHandlers(Handlers handlers)
{
    // Replaces all four handlers at once; signals that come before this call find no handler and
    // are dropped.
    m_handlers = std::move(handlers);
}

void DBusPowerEvents::onPrepareForSleep(bool start)
{
    // PrepareForSleep(true) comes before suspending and PrepareForSleep(false) after resuming, so
    // true picks willSleep and false picks didWake.
    const auto& handler = start ? m_handlers.willSleep : m_handlers.didWake;
    if (handler) {
        handler();
    }
}

void DBusPowerEvents::onScreenSaverActiveChanged(bool active)
{
    const auto& handler = active ? m_handlers.screenLocked : m_handlers.screenUnlocked;
    if (handler) {
        handler();
    }
}
