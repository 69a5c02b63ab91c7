/*
 * Runs a private dbus-daemon as a child process, reads the bus address it prints as its first
 * output line, and kills it on stop or destruction.
 */
#include "PrivateMessageBus.h"

#include <QStandardPaths>

PrivateMessageBus::~PrivateMessageBus()
{
    stop();
}

QString PrivateMessageBus::daemon()
{
    return QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
}

bool PrivateMessageBus::start()
{
    const QString program = daemon();
    if (program.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon is not installed");
        return false;
    }
    // --nofork keeps the daemon as this QProcess child so that kill reaches it; --print-address=1
    // writes the address to stdout.
    m_process.start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                              QStringLiteral("--print-address=1")});
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_process.errorString();
        return false;
    }
    // The address comes as the daemon's first line; it is there when it has started listening.
    while (!m_process.canReadLine()) {
        // Each wait allows ten seconds for more output; a partial line loops until its newline
        // arrives.
        if (!m_process.waitForReadyRead(10000)) {
            m_error = QStringLiteral("dbus-daemon gave no address");
            return false;
        }
    }
    m_address = QString::fromUtf8(m_process.readLine()).trimmed();
    return true;
}

void PrivateMessageBus::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
