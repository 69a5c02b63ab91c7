#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "platform/linux/X11Workspace.h"

namespace {

// Links go to the desktop's opener, here a stand-in script on a PATH of its own that answers as xdg-open does.
class X11WorkspaceOpenUrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_scheduler = &FakePlatform::installFresh().fakeScheduler();
        m_path = qgetenv("PATH");
        m_browser = qgetenv("BROWSER");
        qputenv("PATH", m_dir.path().toUtf8());
        // Qt's own search for a browser, when there is no opener, must find none either.
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
    }
    void TearDown() override
    {
        qputenv("PATH", m_path);
        if (!m_browser.isEmpty()) {
            qputenv("BROWSER", m_browser);
        }
    }

    void writeOpener(const QByteArray& body) const
    {
        QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + body + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Opens the link and turns the event loop until the answer comes (a real process runs; nothing sleeps here).
    std::optional<bool> open(const QUrl& url)
    {
        std::optional<bool> answer;
        int answers = 0;
        m_workspace.openUrl(url, [&](bool opened) {
            answer = opened;
            ++answers;
        });
        const QDeadlineTimer deadline(10000);
        while (!answer && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        settle();
        EXPECT_LE(answers, 1);
        return answer;
    }

    // Lets the finished opener's process object go.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir m_dir;
    FakeScheduler* m_scheduler = nullptr;
    QByteArray m_path;
    QByteArray m_browser;
    X11Workspace m_workspace;
};

} // namespace

TEST_F(X11WorkspaceOpenUrlTest, TheOpenersAnswerSaysWhetherABrowserTookTheLink)
{
    struct Case
    {
        const char* name;
        QByteArray opener; // empty: no opener installed
        bool opened;
    };
    const Case cases[] = {
        {"a browser took it", "exit 0", true},
        // What xdg-open answers when it finds no browser: "no method available for opening".
        {"no browser", "exit 3", false},
        {"the browser failed", "exit 4", false},
        {"no opener and no browser", QByteArray(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_dir.filePath(QStringLiteral("xdg-open")));
        if (!c.opener.isEmpty()) {
            writeOpener(c.opener);
        }
        EXPECT_EQ(open(QUrl(QStringLiteral("https://help.example/support"))), std::optional<bool>(c.opened));
    }
}

TEST_F(X11WorkspaceOpenUrlTest, TheLinkIsTheOpenersOnlyArgument)
{
    const QString record = m_dir.filePath(QStringLiteral("arguments"));
    writeOpener("printf '%s\\n' \"$#\" \"$1\" > '" + record.toUtf8() + "'");
    const QUrl link(QStringLiteral("https://portal.example/USA/a%20b$(touch%20x);c"));
    ASSERT_EQ(open(link), std::optional<bool>(true));
    QFile written(record);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "1\n" + link.toString(QUrl::FullyEncoded).toUtf8() + "\n");
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("x"))));
}

TEST_F(X11WorkspaceOpenUrlTest, AnOpenerStillRunningTheBrowserAfterTheGraceTimeCountsAsOpened)
{
    // Like xdg-open with a browser it runs in the foreground: it ends only when the browser does.
    const QString release = m_dir.filePath(QStringLiteral("release"));
    writeOpener("while [ ! -e '" + release.toUtf8() + "' ]; do /bin/sleep 0.05; done; exit 0");
    std::optional<bool> answer;
    int answers = 0;
    m_workspace.openUrl(QUrl(QStringLiteral("https://help.example/support")), [&](bool opened) {
        answer = opened;
        ++answers;
    });
    QCoreApplication::processEvents();
    m_scheduler->advance(X11Workspace::openerGraceSeconds - 0.1);
    EXPECT_FALSE(answer.has_value());
    m_scheduler->advance(0.2);
    EXPECT_EQ(answer, std::optional<bool>(true));

    // The browser closing later says nothing more.
    QFile released(release);
    ASSERT_TRUE(released.open(QIODevice::WriteOnly));
    released.close();
    const QDeadlineTimer deadline(10000);
    while (!QCoreApplication::instance()->findChildren<QProcess*>().isEmpty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(QCoreApplication::instance()->findChildren<QProcess*>().isEmpty());
    EXPECT_EQ(answers, 1);
}
