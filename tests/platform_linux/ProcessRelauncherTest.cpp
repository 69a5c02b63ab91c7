#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/linux/ProcessRelauncher.h"

namespace {
bool waitForFile(const QString& path)
{
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(path) && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return QFile::exists(path);
}
} // namespace

// A launch link travels as one argument: shell syntax inside it must never run.
TEST(ProcessRelauncher, ArgumentsReachTheProgramVerbatimAndRunNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pwned = dir.filePath(QStringLiteral("pwned"));
    const QString marker = dir.filePath(QStringLiteral("marker"));
    const QString link = QStringLiteral("qmx://x?a=$(touch %1)&b=`touch %1`;touch %1").arg(pwned);

    // touch creates the marker, proving the program ran; the link is just a path it cannot create.
    ProcessRelauncher relauncher(QStringLiteral("/usr/bin/touch"));
    ASSERT_TRUE(relauncher.relaunch(0.0, {link, marker}, QString()));
    ASSERT_TRUE(waitForFile(marker));
    EXPECT_FALSE(QFile::exists(pwned));
}

TEST(ProcessRelauncher, MissingProgramReportsNoCrash)
{
    ProcessRelauncher relauncher(QStringLiteral("/nonexistent/quillmarsh"));
    // The detached child fails to exec; this process carries on.
    EXPECT_TRUE(relauncher.relaunch(0.0, {}, QString()));
}

// The link travels in the new program's environment; one this process was itself handed is not passed on.
TEST(ProcessRelauncher, TheLinkTravelsInTheEnvironmentAndOnlyWhenHanded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString recorder = dir.filePath(QStringLiteral("record"));
    {
        QFile script(recorder);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s|%s' \"$*\" \"$%1\" > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"\n")
                         .arg(QLatin1String(Relauncher::launchLinkVariable))
                         .toUtf8());
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ::setenv(Relauncher::launchLinkVariable, "qmx://old?ecreds=0011", 1);
    const struct
    {
        const char* what;
        QString link;
    } cases[] = {{"handed", QStringLiteral("qmx://signin?ecreds=aabb&country=US")}, {"none", QString()}};
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = dir.filePath(QStringLiteral("out%1").arg(run++));
        ProcessRelauncher relauncher(recorder);
        ASSERT_TRUE(relauncher.relaunch(0.0, {out}, c.link));
        ASSERT_TRUE(waitForFile(out));
        QFile result(out);
        ASSERT_TRUE(result.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(result.readAll()), out + QLatin1Char('|') + c.link);
    }
    ::unsetenv(Relauncher::launchLinkVariable);
}
