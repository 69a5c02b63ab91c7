#pragma once

#include <QProcess>
#include <QString>

// A D-Bus message bus of the test's own (a dbus-daemon it starts), so that no real session or system bus is touched.
class PrivateMessageBus
{
public:
    ~PrivateMessageBus();

    // Empty when dbus-daemon is not installed: the test then skips.
    static QString daemon();
    // Starts the daemon and waits for its address; false with error() set when it does not come.
    bool start();
    // Ends the daemon; connections to it should be closed first.
    void stop();

    QString address() const { return m_address; }
    QString error() const { return m_error; }

private:
    QProcess m_process;
    QString m_address;
    QString m_error;
};
