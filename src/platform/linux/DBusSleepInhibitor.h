#pragma once

#include <QString>
#include <optional>

#include "platform/SleepInhibitor.h"

// Keeps the display awake through the session's screen saver (org.freedesktop.ScreenSaver Inhibit and UnInhibit).
// Where no such service runs, holding does nothing but say so in the log. The service drops the hold by itself
// when this process ends. Main thread only.
class DBusSleepInhibitor : public SleepInhibitor
{
public:
    // The session bus, or the bus connection of that name (tests use a private bus).
    explicit DBusSleepInhibitor(QString connectionName = {});

    bool isAvailable() const override;
    QString unavailableReason() const override;

    // True when the screen saver granted the hold; a second hold while one is held asks for nothing more.
    bool hold(const QString& reason) override;
    void release() override;
    bool isHeld() const override { return m_cookie.has_value(); }

    static const QString service;
    static const QString path;
    static const QString interface;

private:
    bool serviceRuns() const;

    QString m_connectionName;
    std::optional<quint32> m_cookie;
    bool m_missingLogged = false;
};
