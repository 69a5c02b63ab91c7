#pragma once

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "X11TargetWindow.h"

// The stand-in program, started as the demo starts it: it serves one account and ends every dictation with the
// given final text. Further arguments go to the program as they are.
class StandInProgram
{
public:
    static QString programPath()
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/../service/zedu-standin");
    }
    bool start(const QString& finalText, const QStringList& moreArguments = {})
    {
        const QString program = programPath();
        if (!QFileInfo(program).isExecutable()) {
            m_error = QStringLiteral("no stand-in program at ") + program;
            return false;
        }
        // Only standard output is kept for reading; the program's error output goes straight to
        // the test's own.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, QStringList{QStringLiteral("--final-text"), finalText} + moreArguments);
        const bool ready = X11TargetWindow::waitFor([this] {
            while (m_process.canReadLine()) {
                // Words are split on single spaces, so "account u p" sets user and password, while
                // a value containing a space changes the word count and the line is ignored.
                const QStringList words = QString::fromUtf8(m_process.readLine().trimmed()).split(QLatin1Char(' '));
                if (words.size() == 2 && words[0] == QLatin1String("port")) {
                    port = words[1];
                } else if (words.size() == 2 && words[0] == QLatin1String("ca")) {
                    caPath = words[1];
                } else if (words.size() == 3 && words[0] == QLatin1String("account")) {
                    user = words[1];
                    password = words[2];
                }
            }
            // Stopping once the process has ended keeps a crashed program from holding the test
            // for the whole wait.
            return !user.isEmpty() || m_process.state() == QProcess::NotRunning;
        });
        // The wait also succeeds when the process exits, so user is checked again.
        if (!ready || user.isEmpty()) {
            m_error = QStringLiteral("the stand-in did not start");
            return false;
        }
        return true;
    }
    ~StandInProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    QString error() const { return m_error; }

    QString port;
    QString caPath;
    QString user;
    QString password;

private:
    QProcess m_process;
    QString m_error;
};
