#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <sys/types.h>

#include "core/Log.h"
#include "platform/linux/ProcessRelauncher.h"

// The real program, started as a desktop would start it for a qmx: link and as it starts itself again: what every
// local user can read of it (/proc/PID/cmdline) never holds the link's credentials.
namespace {

const QByteArray kCipherText = "c0ffee0ddba11fee1dead5eedcafe00b";

QByteArray readProcFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A process that has ended but whose parent (not us: it was detached) has not collected it yet counts as gone.
bool processRuns(qint64 pid)
{
    const QByteArray stat = readProcFile(pid, "stat");
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && close + 2 < stat.size() && stat.at(close + 2) != 'Z' && stat.at(close + 2) != 'X';
}

class StartUpLaunchLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        for (const char* folder : {"config", "data", "cache", "runtime", "tmp"}) {
            ASSERT_TRUE(QDir(m_home.path()).mkpath(QLatin1String(folder)));
        }
        QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString path(const char* folder) const { return m_home.path() + QLatin1Char('/') + QLatin1String(folder); }
    QString link() const
    {
        return QStringLiteral("qmx://signin?ecreds=%1&country=TEST").arg(QLatin1String(kCipherText));
    }

    // A private home, no display and no session bus: the program starts into its set-up window, offscreen.
    QStringList variables() const
    {
        return {QStringLiteral("HOME=") + m_home.path(),
                QStringLiteral("XDG_CONFIG_HOME=") + path("config"),
                QStringLiteral("XDG_DATA_HOME=") + path("data"),
                QStringLiteral("XDG_CACHE_HOME=") + path("cache"),
                QStringLiteral("XDG_RUNTIME_DIR=") + path("runtime"),
                QStringLiteral("TMPDIR=") + path("tmp"),
                QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=") + path("runtime") + QStringLiteral("/no-bus"),
                QStringLiteral("ASAN_OPTIONS=detect_leaks=0")};
    }

    QString logText() const
    {
        QFile file(path("data") + QStringLiteral("/Logs/Quillmarsh/") + Log::identifier() + QStringLiteral(".log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The process id of the run that received the link, once its start-up has taken it.
    std::optional<qint64> waitForTheLink()
    {
        QDeadlineTimer deadline(60000);
        static const QRegularExpression pid(QStringLiteral("PID: (\\d+)"));
        while (!deadline.hasExpired()) {
            const QString text = logText();
            const QRegularExpressionMatch match = pid.match(text);
            if (match.hasMatch() && text.contains(QStringLiteral("Valid URL passed. Let's store what's passed"))) {
                return match.captured(1).toLongLong();
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return std::nullopt;
    }

    static void expectNoCredentials(const QByteArray& text, const char* what)
    {
        EXPECT_FALSE(text.contains("ecreds")) << what << ": " << text.toStdString();
        EXPECT_FALSE(text.contains(kCipherText)) << what << ": " << text.toStdString();
    }

    QTemporaryDir m_home;
};

TEST_F(StartUpLaunchLinkTest, ALinkOnTheCommandLineIsGoneFromItOnceTheProgramRuns)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    for (const QString& variable : variables()) {
        const qsizetype equals = variable.indexOf(QLatin1Char('='));
        environment.insert(variable.left(equals), variable.mid(equals + 1));
    }
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QUILLMARSH_PROGRAM), {link()});
    ASSERT_TRUE(program.waitForStarted());

    const std::optional<qint64> pid = waitForTheLink();
    ASSERT_TRUE(pid) << logText().toStdString();
    EXPECT_EQ(*pid, program.processId());
    const QByteArray arguments = readProcFile(*pid, "cmdline");
    EXPECT_TRUE(arguments.startsWith(QByteArray(QUILLMARSH_PROGRAM) + '\0')) << arguments.toStdString();
    expectNoCredentials(arguments, "arguments");
    // The log names the parameters, never their values.
    EXPECT_FALSE(logText().toUtf8().contains(kCipherText));

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(30000));
}

// Started again by the program (the set-up window's relaunch), through the real relauncher: the link arrives in
// the environment, is taken from there at once, and is on no command line on the way.
TEST_F(StartUpLaunchLinkTest, ALinkHandedToTheNextProcessTravelsByNoCommandLine)
{
    // env(1) puts the private folders in place and then becomes the program itself, with the same environment.
    QStringList arguments{QStringLiteral("-u"), QStringLiteral("DISPLAY"), QStringLiteral("-u"),
                          QStringLiteral("WAYLAND_DISPLAY")};
    arguments += variables();
    arguments += {QStringLiteral(QUILLMARSH_PROGRAM), QStringLiteral("--relaunched")};
    ProcessRelauncher relauncher(QStringLiteral("/usr/bin/env"));
    ASSERT_TRUE(relauncher.relaunch(0.0, arguments, link()));

    const std::optional<qint64> pid = waitForTheLink();
    ASSERT_TRUE(pid) << logText().toStdString();
    const QByteArray commandLine = readProcFile(*pid, "cmdline");
    EXPECT_TRUE(commandLine.contains(QByteArray(QUILLMARSH_PROGRAM) + '\0')) << commandLine.toStdString();
    EXPECT_TRUE(commandLine.contains("--relaunched")) << commandLine.toStdString();
    expectNoCredentials(commandLine, "arguments");
    // Taken out of the environment too, so that nothing the program starts inherits it.
    expectNoCredentials(readProcFile(*pid, "environ"), "environment");
    EXPECT_FALSE(logText().toUtf8().contains(kCipherText));

    ::kill(static_cast<pid_t>(*pid), SIGTERM);
    QDeadlineTimer deadline(30000);
    while (processRuns(*pid) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_FALSE(processRuns(*pid));
}

} // namespace
