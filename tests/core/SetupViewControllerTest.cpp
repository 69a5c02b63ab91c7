/*
 * Tests the set-up window that start-up opens when input trust is missing: its texts and buttons,
 * the poll that starts on pressing the open-access button, and the relaunch that follows. Each
 * test opens the window through openSetup, then drives the poll by advancing the fake scheduler; a
 * tick every half second checks the fake trust and swaps which button is live and owns Return.
 * Relaunch goes to the platform's relauncher with a single marker argument and the launch link
 * beside it, after which the window closes and the delegate records exit code 0.
 */
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "AppDelegateFixture.h"
#include "FakeInputTrust.h"
#include "FakeRelauncher.h"
#include "FakeScheduler.h"
#include "LogCapture.h"
#include "core/SetupViewController.h"
#include "platform/linux/ProcessRelauncher.h"

namespace {

class SetupViewControllerTest : public AppDelegateFixture
{
protected:
    // Start-up without input trust, as the program runs it, so the set-up window is the delegate's own.
    SetupViewController& openSetup(const QString& link = QString())
    {
        // Trust must be false before the delegate is made and started, or start-up would not open
        // the set-up window.
        platform().fakeInputTrust().trusted = false;
        makeDelegate();
        start(link);
        const QList<QMainWindow*> windows = openWindows();
        EXPECT_EQ(windows.size(), 1);
        // qobject_cast gives null when the central widget is not a SetupViewController.
        auto* setup =
            windows.isEmpty() ? nullptr : qobject_cast<SetupViewController*>(windows.first()->centralWidget());
        EXPECT_NE(setup, nullptr);
        return *setup;
    }
    // Looks the button up by object name; gives null when no child has that name.
    static QPushButton* button(SetupViewController& setup, const char* name)
    {
        return setup.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    static QString text(SetupViewController& setup, const char* name)
    {
        // Needs a QLabel child with this object name, since its text is read at once.
        return setup.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    // Advancing the fake scheduler runs the tasks that fall due, and pendingCount gives how many
    // tasks still wait.
    FakeScheduler& clock() { return platform().fakeScheduler(); }
};

TEST_F(SetupViewControllerTest, OpensWithItsTextsAndOnlyTheOpenAccessButtonLive)
{
    SetupViewController& setup = openSetup();
    EXPECT_EQ(text(setup, "setupTitle"), QStringLiteral("Quillmarsh for macOS Setup"));
    EXPECT_EQ(text(setup, "instructionLabel"),
              QStringLiteral("To use Quillmarsh for macOS, you need to enable Accessibility access to the application "
                             "to allow certain funtionality such as transferring text and using hotkeys. You can set "
                             "this by clicking the button below, then clicking the Close and Relaunch button to start "
                             "using the application"));
    EXPECT_TRUE(button(setup, "openAccessOutlet")->isEnabled());
    EXPECT_EQ(button(setup, "openAccessOutlet")->shortcut(), QKeySequence(Qt::Key_Return));
    EXPECT_FALSE(button(setup, "relaunchOutlet")->isEnabled());
    EXPECT_EQ(button(setup, "relaunchOutlet")->text(), QStringLiteral("Close and Relaunch"));
}

TEST_F(SetupViewControllerTest, WithoutAPressTrustGrantedLaterChangesNothing)
{
    SetupViewController& setup = openSetup();
    platform().fakeInputTrust().trusted = true;
    // No press has started a poll, so trust that comes later is never seen, even after five
    // seconds.
    clock().advance(5.0);
    EXPECT_FALSE(setup.isPolling());
    EXPECT_FALSE(button(setup, "relaunchOutlet")->isEnabled());
}

TEST_F(SetupViewControllerTest, RepeatedPressesKeepOnePollThatFollowsTheTrust)
{
    SetupViewController& setup = openSetup();
    // Counted first, so that tasks set up by start-up are left out of the comparison below.
    const int before = clock().pendingCount();
    for (int i = 0; i < 3; ++i) {
        button(setup, "openAccessOutlet")->click();
    }
    // Each press opens the settings, but only one poll task is added across all three presses.
    EXPECT_EQ(clock().pendingCount(), before + 1);
    EXPECT_EQ(platform().fakeInputTrust().settingsOpened, 3);

    // Polling, not trusted.
    clock().advance(0.5);
    EXPECT_TRUE(button(setup, "openAccessOutlet")->isEnabled());
    EXPECT_FALSE(button(setup, "relaunchOutlet")->isEnabled());

    // Trusted: the relaunch button takes over, Return included.
    platform().fakeInputTrust().trusted = true;
    // Ticks fall every half second: the one at 0.5 ran while untrusted, and 0.49 more reaches only
    // 0.99, so the next tick at 1.0 comes with the 0.01 below.
    clock().advance(0.49);
    EXPECT_FALSE(button(setup, "relaunchOutlet")->isEnabled()) << "not before the next tick";
    clock().advance(0.01);
    EXPECT_FALSE(button(setup, "openAccessOutlet")->isEnabled());
    EXPECT_TRUE(button(setup, "relaunchOutlet")->isEnabled());
    EXPECT_EQ(button(setup, "relaunchOutlet")->shortcut(), QKeySequence(Qt::Key_Return));
    EXPECT_TRUE(button(setup, "openAccessOutlet")->shortcut().isEmpty());

    // Withdrawn again.
    platform().fakeInputTrust().trusted = false;
    // The tick at 1.5 sees trust gone, and the two buttons swap back, shortcut included.
    clock().advance(0.5);
    EXPECT_TRUE(button(setup, "openAccessOutlet")->isEnabled());
    EXPECT_FALSE(button(setup, "relaunchOutlet")->isEnabled());
    EXPECT_TRUE(button(setup, "relaunchOutlet")->shortcut().isEmpty());
    EXPECT_EQ(button(setup, "openAccessOutlet")->shortcut(), QKeySequence(Qt::Key_Return));
}

// The link carries the credentials: it is handed over beside the arguments (the environment), never among them.
TEST_F(SetupViewControllerTest, RelaunchHandsTheLinkOrTheFallbackOverBesideTheArguments)
{
    // override picks whether uriOverride replaces the stored link text; handed is the link the
    // relauncher must receive, empty when none is given.
    struct Case
    {
        const char* what;
        QString startLink;   // the link this run was started with (gives the launch parameters)
        QString uriOverride; // replaces the stored link text, to reach the unusable cases
        bool override;
        QString handed;
    };
    const QString link = QStringLiteral("qmx://signin?ecreds=00ff&country=TEST");
    const QString marker = AppDelegate::relaunchedArgument;
    const Case cases[] = {
        {"no parameters: the application alone", QString(), QString(), false, QString()},
        {"parameters and a qmx link: the link", link, QString(), false, link},
        {"scheme in capitals passes unchanged", QStringLiteral("QMX://signin?ecreds=1&country=USA"), QString(), false,
         QStringLiteral("QMX://signin?ecreds=1&country=USA")},
        {"empty link text: the fallback", link, QString(), true, QStringLiteral("qmx://")},
        {"another scheme: the fallback", link, QStringLiteral("https://example.com/?ecreds=1"), true,
         QStringLiteral("qmx://")},
        {"not a URL: the fallback", link, QStringLiteral("qmx://x?a=b c"), true, QStringLiteral("qmx://")},
        {"no scheme: the fallback", link, QStringLiteral("signin?ecreds=1"), true, QStringLiteral("qmx://")},
    };
    // Each case starts a new delegate, so the relauncher calls and exits are cleared and the
    // counts cover this case alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform().fakeRelauncher().calls.clear();
        exits.clear();
        SetupViewController& setup = openSetup(c.startLink);
        if (c.override) {
            setup.setUriLaunchString(c.uriOverride);
        }
        button(setup, "openAccessOutlet")->click();
        platform().fakeInputTrust().trusted = true;
        // The first tick at 0.5 sees trust and enables the relaunch button.
        clock().advance(0.5);

        button(setup, "relaunchOutlet")->click();

        ASSERT_EQ(platform().fakeRelauncher().calls.size(), 1);
        // A one-second delay, and the marker as the only argument: the link never appears among
        // the arguments.
        EXPECT_DOUBLE_EQ(platform().fakeRelauncher().calls.first().delay, 1.0);
        EXPECT_EQ(platform().fakeRelauncher().calls.first().arguments, QStringList{marker});
        EXPECT_EQ(platform().fakeRelauncher().calls.first().launchLink, c.handed);
        EXPECT_TRUE(openWindows().isEmpty());
        EXPECT_EQ(exits, QList<int>{0});
        // Deferred deletions are run so the closed window's controller is destroyed before the
        // pending tasks are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(clock().pendingCount(), 0) << "the poll stopped";
    }
}

TEST_F(SetupViewControllerTest, EmptyLinkTextIsLoggedAsAnError)
{
    SetupViewController& setup = openSetup();
    LogCapture capture(LogLevel::Info);
    // Empty text gives the bare scheme as the fallback and logs the message below, which
    // Info-level capture records.
    EXPECT_EQ(setup.validateLaunchURL(QString()), QStringLiteral("qmx://"));
    EXPECT_TRUE(capture.messages().contains(
        QStringLiteral("No launch parameters were received by launcher. Launching without parameters.")));
}

// The real relauncher with a harmless program that writes down the arguments and the link it receives: the link
// arrives in its environment, not among its arguments, and shell syntax in it runs nothing.
TEST_F(SetupViewControllerTest, RelaunchWithAHostileLinkRunsNothingThroughTheRealRelauncher)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pwned = dir.filePath(QStringLiteral("pwned"));
    const QString received = dir.filePath(QStringLiteral("received"));
    const QString recorder = dir.filePath(QStringLiteral("record-arguments"));
    {
        QFile script(recorder);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The arguments are only ever quoted expansions here, never evaluated.
        script.write(QStringLiteral("#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; "
                                    "printf 'link %s\\n' \"$%2\"; } > '%1.tmp'\n"
                                    "mv '%1.tmp' '%1'\n")
                         .arg(received, QString::fromLatin1(Relauncher::launchLinkVariable))
                         .toUtf8());
        // Owner-only execute permission is enough for the relauncher to run the script.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The real relauncher, with the recorder script as the program it starts.
    platform().setRelauncher(std::make_unique<ProcessRelauncher>(recorder));

    // Both $(…) and ;…; would create the pwned file if any shell evaluated the link.
    const QString link = QStringLiteral("qmx://x?ecreds=$(touch$IFS%1)&country=;touch$IFS%1;").arg(pwned);
    SetupViewController& setup = openSetup(link);
    // A non-empty launch parameter shows the link passed validation, so the hostile text really
    // reaches the relauncher.
    ASSERT_FALSE(setup.launchParam().isEmpty()) << "the link was accepted as a launch link";
    button(setup, "openAccessOutlet")->click();
    platform().fakeInputTrust().trusted = true;
    clock().advance(0.5);
    button(setup, "relaunchOutlet")->click();

    // The relauncher waits its second before the program starts.
    QDeadlineTimer deadline(15000);
    // Waits up to fifteen seconds in 50 ms slices of event processing; the script writes a
    // temporary file and renames it, so the file appears only when it is complete.
    while (!QFile::exists(received) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QFile result(received);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    // One line per argument, here only the marker, then the link exactly as given, read from the
    // environment variable.
    EXPECT_EQ(QString::fromUtf8(result.readAll()),
              AppDelegate::relaunchedArgument + QStringLiteral("\nlink ") + link + QStringLiteral("\n"));
    // No pwned file shows that nothing in the link was run.
    EXPECT_FALSE(QFile::exists(pwned));
    EXPECT_EQ(exits, QList<int>{0});
}

} // namespace
