#pragma once

#include <QObject>

#include "platform/PowerEvents.h"

// System sleep and wake from logind, screen lock and unlock from the session's screen saver. Where a service is
// missing, its events simply never come.
class DBusPowerEvents : public QObject, public PowerEvents
{
    Q_OBJECT
public:
    DBusPowerEvents();
    void setHandlers(Handlers handlers) override;
    bool isAvailable() const override { return m_sleepWatched || m_lockWatched; }
    QString unavailableReason() const override;

private Q_SLOTS:
    void onPrepareForSleep(bool start);
    void onScreenSaverActiveChanged(bool active);

private:
    Handlers m_handlers;
    bool m_sleepWatched = false;
    bool m_lockWatched = false;
};
