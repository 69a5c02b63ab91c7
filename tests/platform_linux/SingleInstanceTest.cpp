/*
 * Tests the single-instance guard over real local sockets: the first object to becomePrimary
 * listens, a later one with the same name sends its link to it, and the name is free again once
 * the first is destroyed. Static helpers are tested on their own: displayScope turns a display
 * string into a file-name part, isPrivateFolder refuses folders others may enter, links, files,
 * missing paths and other owners, and defaultSocketPath picks the runtime folder or a per-user
 * folder under TMPDIR.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/LocalSingleInstance.h"

namespace {
QString uniqueName()
{
    // A fresh UUID per test keeps concurrent or leftover runs from finding each other's instance.
    return QStringLiteral("quillmarsh-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

// Real sockets: wait on the event loop for delivery, with a bound so that a fault fails instead of hanging.
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    // The loop runs in 20 ms slices up to 5 s, then checks once more so a result arriving on the
    // last slice still counts.
    while (!done() && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}
} // namespace

TEST(LocalSingleInstance, SecondStartHandsItsLinkToTheFirstUnchanged)
{
    const QString name = uniqueName();
    LocalSingleInstance first(name);
    ASSERT_TRUE(first.becomePrimary());
    QStringList received;
    first.setLinkHandler([&](const QString& link) { received << link; });

    LocalSingleInstance second(name);
    EXPECT_FALSE(second.becomePrimary());
    // The link carries shell-like text and query parts; it must arrive as the very same string.
    const QString link = QStringLiteral("qmx://open?ecreds=00ff&country=US&a=$(touch pwned)");
    EXPECT_TRUE(second.sendToPrimary(link));

    ASSERT_TRUE(waitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{link});
}

TEST(LocalSingleInstance, NobodyListeningMeansThisProcessBecomesTheInstance)
{
    const QString name = uniqueName();
    LocalSingleInstance lone(name);
    // With nobody listening, sending fails and becoming primary succeeds.
    EXPECT_FALSE(lone.sendToPrimary(QStringLiteral("qmx://x")));
    EXPECT_TRUE(lone.becomePrimary());
}

TEST(LocalSingleInstance, InstanceGoneFreesTheNameForTheNextStart)
{
    const QString name = uniqueName();
    {
        // The scope ends here, destroying first, so next can take the same name.
        LocalSingleInstance first(name);
        ASSERT_TRUE(first.becomePrimary());
    }
    LocalSingleInstance next(name);
    EXPECT_TRUE(next.becomePrimary());
}

TEST(LocalSingleInstance, DisplayScopeNamesTheDisplayNotTheScreen)
{
    // A leading colon is dropped, the screen after the dot is dropped, other colons and slashes
    // become underscores, and an empty display becomes none: localhost:10.0 gives localhost_10.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral(":0"), QStringLiteral("0")},
        {QStringLiteral(":0.1"), QStringLiteral("0")},
        {QStringLiteral(":112"), QStringLiteral("112")},
        {QStringLiteral("localhost:10.0"), QStringLiteral("localhost_10")},
        {QStringLiteral("wayland-0"), QStringLiteral("wayland-0")},
        {QStringLiteral("../x:1"), QStringLiteral(".._x_1")},
        {QString(), QStringLiteral("none")},
    };
    for (const auto& [display, scope] : cases) {
        EXPECT_EQ(LocalSingleInstance::displayScope(display), scope) << display.toStdString();
    }
}

TEST(LocalSingleInstance, OnlyAFolderOfOursThatNobodyElseMayEnterIsPrivate)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString folder = base.filePath(QStringLiteral("own"));
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
    const QString open = base.filePath(QStringLiteral("open"));
    // chmod after mkdir sets 0755 exactly, whatever the umask did to the mkdir mode.
    ASSERT_EQ(::mkdir(QFile::encodeName(open).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    const QString link = base.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(folder, link));
    const QString file = base.filePath(QStringLiteral("file"));
    QFile(file).open(QIODevice::WriteOnly);

    // Only the 0700 folder with the current uid passes; another uid, access for others, a symlink
    // even to the private folder, a file and a missing path all fail.
    EXPECT_TRUE(LocalSingleInstance::isPrivateFolder(folder, ::getuid()));
    EXPECT_FALSE(LocalSingleInstance::isPrivateFolder(folder, ::getuid() + 1));
    EXPECT_FALSE(LocalSingleInstance::isPrivateFolder(open, ::getuid()));
    EXPECT_FALSE(LocalSingleInstance::isPrivateFolder(link, ::getuid()));
    EXPECT_FALSE(LocalSingleInstance::isPrivateFolder(file, ::getuid()));
    EXPECT_FALSE(LocalSingleInstance::isPrivateFolder(base.filePath(QStringLiteral("missing")), ::getuid()));
}

namespace {
// Runs `body` with environment variables set, restoring them afterwards.
void withEnvironment(const QList<std::pair<const char*, QString>>& values, const std::function<void()>& body)
{
    // Each old value is kept, null when unset, so unset variables are unset again rather than left
    // empty.
    QList<std::pair<const char*, QByteArray>> saved;
    for (const auto& [name, value] : values) {
        saved.append({name, qgetenv(name)});
        // An empty QString sets the variable to an empty value, which the last case below uses to
        // clear XDG_RUNTIME_DIR.
        qputenv(name, value.toLocal8Bit());
    }
    body();
    for (const auto& [name, value] : saved) {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
}
} // namespace

TEST(LocalSingleInstance, TheSocketLivesInAPrivateFolderPerDisplay)
{
    QTemporaryDir runtime;
    QTemporaryDir temp;
    ASSERT_TRUE(runtime.isValid() && temp.isValid());
    // The per-user fallback folder under TMPDIR, named with the uid.
    const QString own = temp.path() + QStringLiteral("/quillmarsh-%1").arg(::getuid());

    // The runtime folder when it is private (QTemporaryDir makes it 0700).
    withEnvironment({{"XDG_RUNTIME_DIR", runtime.path()}, {"TMPDIR", temp.path()}, {"DISPLAY", QStringLiteral(":7.0")}},
                    [&] {
                        // Display :7.0 gives scope 7, so the socket is quillmarsh-7.socket in the
                        // runtime folder.
                        EXPECT_EQ(LocalSingleInstance::defaultSocketPath(),
                                  runtime.path() + QStringLiteral("/quillmarsh-7.socket"));
                    });
    // Another display, another socket.
    withEnvironment({{"XDG_RUNTIME_DIR", runtime.path()}, {"DISPLAY", QStringLiteral(":8")}}, [&] {
        EXPECT_EQ(LocalSingleInstance::defaultSocketPath(), runtime.path() + QStringLiteral("/quillmarsh-8.socket"));
    });
    // A runtime folder others may enter is not used: our own folder is made, 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0755), 0);
    withEnvironment(
        {{"XDG_RUNTIME_DIR", runtime.path()}, {"TMPDIR", temp.path()}, {"DISPLAY", QStringLiteral(":7")}}, [&] {
            // With the runtime folder opened to 0755 the socket moves into the per-user folder
            // under TMPDIR, which is made private.
            EXPECT_EQ(LocalSingleInstance::defaultSocketPath(), own + QStringLiteral("/quillmarsh-7.socket"));
            EXPECT_TRUE(LocalSingleInstance::isPrivateFolder(own, ::getuid()));
        });
    // A folder of that name that others may enter (made first by someone else) is refused: no socket at all.
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0777), 0);
    withEnvironment({{"XDG_RUNTIME_DIR", QString()}, {"TMPDIR", temp.path()}, {"DISPLAY", QStringLiteral(":7")}}, [&] {
        // With that folder at 0777 there is no path at all; the instance is unavailable, yet
        // becomePrimary still returns true.
        EXPECT_TRUE(LocalSingleInstance::defaultSocketPath().isEmpty());
        LocalSingleInstance alone;
        EXPECT_FALSE(alone.isAvailable());
        EXPECT_TRUE(alone.becomePrimary());
    });
}

TEST(LocalSingleInstance, ASocketOfAnotherUserIsNeverConnectedTo)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("instance.socket"));
    // Made by "another user": the instances below take it for someone else's by the owner they expect.
    QLocalServer foreign;
    // The server listens as this user, but the instances below expect someoneElse as owner, so to
    // them the socket belongs to another user.
    ASSERT_TRUE(foreign.listen(path));
    const uid_t someoneElse = ::getuid() + 1;

    LocalSingleInstance later(path, someoneElse);
    // Sending must be refused with no connection made, checked after one event-loop turn.
    EXPECT_FALSE(later.sendToPrimary(QStringLiteral("qmx://signin?ecreds=00ff&country=US")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(foreign.hasPendingConnections());

    // Nor asked whether it is an instance: the starting process takes the name over.
    LocalSingleInstance first(path, someoneElse);
    // Becoming primary takes over the path without connecting to the foreign server.
    EXPECT_TRUE(first.becomePrimary());
    QCoreApplication::processEvents();
    EXPECT_FALSE(foreign.hasPendingConnections());
}
