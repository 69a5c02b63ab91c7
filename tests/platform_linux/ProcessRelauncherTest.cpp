#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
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
    ASSERT_TRUE(relauncher.relaunch(0.0, {link, marker}));
    ASSERT_TRUE(waitForFile(marker));
    EXPECT_FALSE(QFile::exists(pwned));
}

TEST(ProcessRelauncher, MissingProgramReportsNoCrash)
{
    ProcessRelauncher relauncher(QStringLiteral("/nonexistent/quillmarsh"));
    // The detached child fails to exec; this process carries on.
    EXPECT_TRUE(relauncher.relaunch(0.0, {}));
}
