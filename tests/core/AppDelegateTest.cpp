/*
 * Drives the application delegate through start-up, launch links, the single-instance hand-off,
 * quit, sign-out and failed settings writes, on the fresh fake platform that AppDelegateFixture
 * installs for each test. Each test builds a delegate with makeDelegate or start and acts through
 * the delegate's methods, the fake power, single-instance and scheduler objects, or plain Qt
 * events. It then checks what was recorded: sign-in requests in logins, process ends in exits,
 * alerts in the fake dialogs and log lines in a LogCapture. AppDelegateTest adds a record of the
 * sleep and wake notifications. QuitDeregistrationTest adds hooks that count phone-client
 * deregistrations and hold back their completion, so a test can answer late or not at all. The
 * order of calls matters: applicationWillFinishLaunching, then any links, then
 * applicationDidFinishLaunching, as start runs them.
 */
#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include "AppDelegateFixture.h"
#include "FakeDialogs.h"
#include "FakeInputTrust.h"
#include "FakeNetworkStatus.h"
#include "FakePowerEvents.h"
#include "FakeRelauncher.h"
#include "FakeScheduler.h"
#include "FakeSingleInstance.h"
#include "LogCapture.h"
#include "core/AppMenu.h"
#include "core/BaseVC.h"
#include "core/Defaults.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "core/SettingsKeys.h"
#include "core/SetupViewController.h"
#include "core/Updater.h"

namespace {

using Params = WindowFactory::LaunchParams;

// Adds a record of the app-wide sleep and wake notifications. The observer tokens are removed in
// TearDown before the base fixture cleans up, so no callback into a finished test's posts list
// remains registered.
class AppDelegateTest : public AppDelegateFixture
{
protected:
    // Every app-wide notification posted while the test runs, by name.
    QStringList observePosts()
    {
        // Each call adds one observer per name without checking for earlier ones, so a second call
        // in the same test would record every post twice. Each test here calls it at most once.
        for (const QString& name : {NotificationNames::macGoingToSleep, NotificationNames::macWakingFromSleep}) {
            m_tokens.append(NotificationCenter::shared().addObserver(
                name, nullptr, [this](const Notification& n) { posts.append(n.name); }));
        }
        // The returned list is a copy taken before anything is posted. The tests read the posts
        // member afterwards instead.
        return posts;
    }
    void TearDown() override
    {
        for (const auto token : m_tokens) {
            NotificationCenter::shared().removeObserver(token);
        }
        AppDelegateFixture::TearDown();
    }

    QStringList posts;

private:
    QList<NotificationCenter::ObserverToken> m_tokens;
};

// --- start-up order ---

TEST_F(AppDelegateTest, WithoutInputTrustOnlyTheSetupWindowOpens)
{
    // With input trust withheld, start-up stops at the trust check and opens the set-up window
    // instead of the sign-in window.
    platform().fakeInputTrust().trusted = false;
    observePosts();
    start();

    const QList<QMainWindow*> windows = openWindows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_NE(qobject_cast<SetupViewController*>(windows.first()->centralWidget()), nullptr);
    EXPECT_EQ(windows.first()->centralWidget()->size(), AppDelegate::setupWindowSize);
    EXPECT_TRUE(logins.isEmpty());
    // Nothing after the trust check ran.
    EXPECT_EQ(platform().fakeNetworkStatus().startCount(), 0);
    // App data, system information and the audio-debug folder are filled in only by steps after
    // the trust check, so their absence shows that those steps did not run.
    EXPECT_FALSE(DataManager::shared().appData.has_value());
    EXPECT_FALSE(DataManager::shared().systemInfo.has_value());
    EXPECT_FALSE(Defaults::get(SettingsKeys::audioDebugDirectory).has_value());
    // The power-event observers are registered after the trust check too, so sleeping and locking
    // here post nothing.
    platform().fakePowerEvents().sleep();
    platform().fakePowerEvents().lock();
    EXPECT_TRUE(posts.isEmpty());
    // Enabled by hand because a disabled QAction ignores trigger(). With the item enabled, an
    // alert would appear only if something were bound to it.
    delegate().mainMenu().checkForUpdatesMenuItem()->setEnabled(true);
    delegate().mainMenu().checkForUpdatesMenuItem()->trigger();
    EXPECT_TRUE(platform().fakeDialogs().alerts.isEmpty()) << "Check For Updates is not bound yet";
    // What ran before the trust check did run.
    EXPECT_TRUE(DataManager::shared().aesKeys.has_value());
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    // With only the set-up window up, the delegate does not count as running and the Settings item
    // stays disabled.
    EXPECT_FALSE(delegate().appRunning());
    EXPECT_FALSE(delegate().mainMenu().settingsMenuItem()->isEnabled());
}

TEST_F(AppDelegateTest, TrustedStartRunsTheServicesSettingsAndObserversThenTheSignInWindow)
{
    // Both keys are written raw, before the delegate exists, so that its settings step has
    // something to pick up.
    UserDefaults::standard().set(QStringLiteral("wmTestMode"), true);
    UserDefaults::standard().set(QStringLiteral("server"), QStringLiteral("https://old.example/"));
    observePosts();
    start();

    // The network status watcher is started exactly once per start-up.
    EXPECT_EQ(platform().fakeNetworkStatus().startCount(), 1);
    ASSERT_TRUE(DataManager::shared().appData.has_value());
    ASSERT_TRUE(DataManager::shared().systemInfo.has_value());
    EXPECT_EQ(DataManager::shared().systemInfo->computerName, QStringLiteral("Test Computer"));
    EXPECT_TRUE(DataManager::shared().aesKeys.has_value());
    // The settings step: migration, test-mode check mark, audio-debug folder.
    EXPECT_EQ(Defaults::get(SettingsKeys::loginServer), QStringLiteral("https://old.example"));
    EXPECT_TRUE(delegate().mainMenu().WMTestModeState()->isChecked());
    EXPECT_TRUE(Defaults::get(SettingsKeys::audioDebugDirectory).has_value());
    // The observers.
    platform().fakePowerEvents().sleep();
    // One sleep gives exactly one post, so the delegate registered its sleep observer only once.
    EXPECT_EQ(posts, QStringList{NotificationNames::macGoingToSleep});
    // The sign-in window, with no launch parameters, in its window.
    ASSERT_EQ(logins.size(), 1);
    // A start without a link neither overrides the saved login nor passes any parameters.
    EXPECT_FALSE(logins.first().overrideSavedLogin);
    EXPECT_TRUE(logins.first().launchParams.isEmpty());
    const QList<QMainWindow*> windows = openWindows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows.first()->centralWidget()->objectName(), QStringLiteral("fakeLogin"));
    // The sign-in and set-up windows each get their own fixed size from the delegate.
    EXPECT_EQ(windows.first()->centralWidget()->size(), AppDelegate::loginWindowSize);
    EXPECT_TRUE(delegate().appRunning());
    EXPECT_FALSE(delegate().appLaunchedViaURL());
    // The account items wait for the main window.
    EXPECT_FALSE(delegate().mainMenu().signOutMenuItem()->isEnabled());
    // Check For Updates is bound to the updater.
    delegate().mainMenu().checkForUpdatesMenuItem()->setEnabled(true);
    delegate().mainMenu().checkForUpdatesMenuItem()->trigger();
    // Now that start-up has bound the item, triggering it reaches the updater, whose check appears
    // as one alert with the updater's title.
    ASSERT_EQ(platform().fakeDialogs().alerts.size(), 1);
    EXPECT_EQ(platform().fakeDialogs().alerts.first().title, Updater::checkTitle());
}

TEST_F(AppDelegateTest, EmptySignInSlotOpensAPlaceholderThatNamesTheParametersOnly)
{
    // With the sign-in slot emptied, the delegate falls back to a placeholder window that has a
    // "placeholderText" label.
    WindowFactory::shared().loginViewController = {};
    start(QStringLiteral("qmx://signin?ecreds=0a1b2c&country=TEST"));
    const QList<QMainWindow*> windows = openWindows();
    ASSERT_EQ(windows.size(), 1);
    const QString text = windows.first()->findChild<QLabel*>(QStringLiteral("placeholderText"))->text();
    // The placeholder lists the link's parameter names in sorted order, joined by a comma: ecreds
    // then country in the link becomes "country, ecreds". The parameter's value is never shown.
    EXPECT_TRUE(text.contains(QStringLiteral("country, ecreds"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("0a1b2c")));
}

TEST_F(AppDelegateTest, AWindowOpensAgainWhereItWasLeft)
{
    start();
    ASSERT_EQ(openWindows().size(), 1);
    QMainWindow* first = openWindows().first();
    const QPoint centred = first->pos();
    // Moved 40 pixels left and 30 down from where the delegate first placed it.
    const QPoint moved = centred + QPoint(-40, 30);
    first->move(moved);
    delegate().dismissCurrent();
    // Flushing deferred deletes destroys the dismissed window, so the position seen next must come
    // from a stored place rather than from the same widget.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    delegate().showLoginWindow(false);
    ASSERT_EQ(openWindows().size(), 1);
    // The new sign-in window opens at the moved position, not centred again.
    EXPECT_EQ(openWindows().first()->pos(), moved);
}

TEST_F(AppDelegateTest, SleepWakeAndScreenLockPostTheSameTwoNotifications)
{
    start();
    observePosts();
    struct Case
    {
        // A pointer to the fake event to fire, called below on the platform's FakePowerEvents.
        void (FakePowerEvents::*fire)();
        QString expected;
    };
    // Lock maps to the sleep notification and unlock to the wake one, so four events produce only
    // two names.
    const Case cases[] = {
        {&FakePowerEvents::sleep, NotificationNames::macGoingToSleep},
        {&FakePowerEvents::lock, NotificationNames::macGoingToSleep},
        {&FakePowerEvents::wake, NotificationNames::macWakingFromSleep},
        {&FakePowerEvents::unlock, NotificationNames::macWakingFromSleep},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so each event must post exactly one notification and nothing
        // else.
        posts.clear();
        (platform().fakePowerEvents().*c.fire)();
        EXPECT_EQ(posts, QStringList{c.expected});
    }
}

// --- launch links ---

struct LinkCase
{
    // The label SCOPED_TRACE shows when a case fails.
    const char* what;
    QString link;
    bool accepted; // the link's text is kept as uriLaunchString
    bool linked;   // the flags moved to "linked"
    Params params; // launchParams afterwards
};

TEST_F(AppDelegateTest, LaunchLinksBeforeStartUpFollowTheTable)
{
    const QString full = QStringLiteral("qmx://signin?ecreds=9f8e7d&country=CANADA");
    const LinkCase cases[] = {
        {"ecreds and country",
         full,
         true,
         true,
         {{QStringLiteral("ecreds"), QStringLiteral("9f8e7d")}, {QStringLiteral("country"), QStringLiteral("CANADA")}}},
        {"scheme in capitals",
         QStringLiteral("QMX://signin?ecreds=ab&country=USA"),
         true,
         true,
         {{QStringLiteral("ecreds"), QStringLiteral("ab")}, {QStringLiteral("country"), QStringLiteral("USA")}}},
        {"pieces with two '=' and none", QStringLiteral("qmx://x?a=b=c&d"), true, true, {}},
        {"empty value counts", QStringLiteral("qmx://x?a="), true, true, {{QStringLiteral("a"), QString()}}},
        {"repeated name keeps the later value",
         QStringLiteral("qmx://x?a=1&a=2"),
         true,
         true,
         {{QStringLiteral("a"), QStringLiteral("2")}}},
        {"no query", QStringLiteral("qmx://signin"), true, false, {}},
        {"another scheme", QStringLiteral("https://example.com/?ecreds=1&country=USA"), false, false, {}},
        {"not a URL", QStringLiteral("qmx://x?a=b c"), false, false, {}},
        {"no scheme", QStringLiteral("signin?a=b"), false, false, {}},
        {"empty", QString(), false, false, {}},
    };
    // Each case gets a fresh delegate and a cleared logins list, so no earlier link's parameters
    // or sign-in request carry over.
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        logins.clear();
        AppDelegate& d = makeDelegate();
        d.applicationWillFinishLaunching();
        d.handleGetURLEvent(c.link);

        // A rejected link leaves uriLaunchString empty rather than keeping its text.
        EXPECT_EQ(d.uriLaunchString(), c.accepted ? c.link : QString());
        EXPECT_EQ(d.appLaunchedViaURL(), c.linked);
        // Before didFinishLaunching, only a linked URL has already marked the app as running.
        EXPECT_EQ(d.appRunning(), c.linked);
        EXPECT_EQ(d.launchParams(), c.params);

        d.applicationDidFinishLaunching();
        ASSERT_EQ(logins.size(), 1);
        EXPECT_EQ(logins.first().overrideSavedLogin, c.linked);
        // The sign-in window overrides the saved login and receives the parameters only for a
        // linked URL. An accepted link without a query opens a plain sign-in.
        EXPECT_EQ(logins.first().launchParams, c.linked ? c.params : Params());
        EXPECT_TRUE(d.appRunning());
        // Closes this case's sign-in window so that the next case starts with no window open.
        AppDelegate::closeAllWindows();
    }
}

TEST_F(AppDelegateTest, TwoLinksBeforeStartUpMergeAndTheLaterValueWins)
{
    AppDelegate& d = makeDelegate();
    d.applicationWillFinishLaunching();
    d.handleGetURLEvent(QStringLiteral("qmx://a?ecreds=old&country=USA"));
    d.handleGetURLEvent(QStringLiteral("qmx://b?ecreds=new&extra=1"));
    d.applicationDidFinishLaunching();

    ASSERT_EQ(logins.size(), 1);
    EXPECT_TRUE(logins.first().overrideSavedLogin);
    // The merge keeps country from the first link, takes ecreds from the second ("new" replaces
    // "old") and adds extra.
    EXPECT_EQ(logins.first().launchParams, (Params{{QStringLiteral("ecreds"), QStringLiteral("new")},
                                                   {QStringLiteral("country"), QStringLiteral("USA")},
                                                   {QStringLiteral("extra"), QStringLiteral("1")}}));
    // Only the later link's text is kept as the launch string.
    EXPECT_EQ(d.uriLaunchString(), QStringLiteral("qmx://b?ecreds=new&extra=1"));
}

TEST_F(AppDelegateTest, LinkFromALaterStartIsStoredAndLoggedButOpensNothing)
{
    // After start-up, a handed-over link only updates the stored string and parameters.
    start();
    ASSERT_EQ(logins.size(), 1);
    LogCapture capture(LogLevel::Debug);
    const QString link = QStringLiteral("qmx://later?ecreds=c0ffee&country=TEST");

    // As a second start hands it over.
    platform().fakeSingleInstance().deliver(link);

    // Neither a second sign-in request nor a second window appears, and the launch is not marked
    // as coming from a URL.
    EXPECT_EQ(logins.size(), 1);
    EXPECT_EQ(openWindows().size(), 1);
    EXPECT_FALSE(delegate().appLaunchedViaURL());
    EXPECT_EQ(delegate().uriLaunchString(), link);
    EXPECT_EQ(delegate().launchParams().value(QStringLiteral("ecreds")), QStringLiteral("c0ffee"));
    const QStringList lines = capture.messages();
    // The log line names only the parameters, in sorted order, and never their values.
    EXPECT_TRUE(lines.contains(QStringLiteral("New Message received: qmx link with parameters [country, ecreds]")))
        << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(AppDelegateTest, LinkWhileTheSetupWindowIsOpenReachesTheDelegateOnly)
{
    platform().fakeInputTrust().trusted = false;
    start(QStringLiteral("qmx://first?ecreds=11&country=USA"));
    delegate().handleGetURLEvent(QStringLiteral("qmx://second?ecreds=22"));

    // The delegate's copy takes the later ecreds, 22.
    EXPECT_EQ(delegate().launchParams().value(QStringLiteral("ecreds")), QStringLiteral("22"));
    const QList<QMainWindow*> windows = openWindows();
    ASSERT_EQ(windows.size(), 1);
    const auto* setup = qobject_cast<SetupViewController*>(windows.first()->centralWidget());
    ASSERT_NE(setup, nullptr);
    // The set-up window keeps the parameters and link it was given at start-up, so its ecreds
    // stays 11.
    EXPECT_EQ(setup->launchParam().value(QStringLiteral("ecreds")), QStringLiteral("11"));
    EXPECT_EQ(setup->uriLaunchString(), QStringLiteral("qmx://first?ecreds=11&country=USA"));
}

TEST_F(AppDelegateTest, NeitherTheLinkNorItsValuesReachTheLog)
{
    const QString secret = QStringLiteral("5ecre7c1pher");
    const QString link = QStringLiteral("qmx://signin?ecreds=") + secret + QStringLiteral("&country=CANADA");
    // Runs once down the sign-in path and once down the set-up path, since each logs the launch
    // parameters in its own words.
    for (const bool trusted : {true, false}) {
        SCOPED_TRACE(trusted);
        platform().fakeInputTrust().trusted = trusted;
        AppDelegate& d = makeDelegate();
        d.applicationWillFinishLaunching();
        // The capture starts after willFinishLaunching, so it covers the link handling, the
        // window's view loading and the later link.
        LogCapture capture(LogLevel::Debug);
        d.handleGetURLEvent(link);
        d.applicationDidFinishLaunching();
        // The set-up window logs what it was given when its view loads.
        QCoreApplication::processEvents();
        // A second link adds an x parameter that carries the same value, so a later link must be
        // kept out of the log as well.
        d.handleGetURLEvent(link + QStringLiteral("&x=") + secret);

        const QStringList lines = capture.messages();
        const QString all = lines.join(QLatin1Char('\n'));
        EXPECT_FALSE(all.contains(secret)) << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("CANADA"))) << all.toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("Query Params are: [ecreds] (2 parts)"))) << all.toStdString();
        // The trusted path logs the parameter names under a heading line. The set-up path logs
        // them twice, once when they are assigned and once when they are sent.
        if (trusted) {
            EXPECT_TRUE(lines.contains(QStringLiteral("**LAUNCH PARAMETERS**")));
            EXPECT_TRUE(lines.contains(QStringLiteral("[country, ecreds]")));
        } else {
            EXPECT_TRUE(lines.contains(
                QStringLiteral("Launch parameters that should be assigned to showSetupVC is: [country, ecreds]")));
            EXPECT_TRUE(lines.contains(QStringLiteral("Launch parameters sent are: [country, ecreds]")));
        }
        // Closes the windows before the next pass, which makes a new delegate with a different
        // trust setting.
        AppDelegate::closeAllWindows();
    }
}

// --- the single instance ---

TEST_F(AppDelegateTest, LaunchArgumentsSeparateTheRelaunchMarkFromTheLink)
{
    struct Case
    {
        QStringList arguments;
        bool relaunched;
        QString link;
    };
    // The link is passed through as one opaque argument and must come back character for
    // character.
    const QString link = QStringLiteral("qmx://x?a=$(touch${IFS}pwned)");
    // The relaunch mark may stand before or after the link. Any other argument is taken as the
    // link.
    const Case cases[] = {
        {{}, false, QString()},
        {{link}, false, link},
        {{AppDelegate::relaunchedArgument}, true, QString()},
        {{AppDelegate::relaunchedArgument, link}, true, link},
        {{link, AppDelegate::relaunchedArgument}, true, link},
    };
    for (const Case& c : cases) {
        const AppDelegate::LaunchArguments parsed = AppDelegate::parseLaunchArguments(c.arguments);
        EXPECT_EQ(parsed.relaunched, c.relaunched);
        EXPECT_EQ(parsed.link, c.link);
    }
}

TEST_F(AppDelegateTest, ASecondStartHandsItsLinkOverUnlessItWasRelaunched)
{
    struct Case
    {
        const char* what;
        bool primary;
        bool relaunched;
        int oldGoesAfterPauses; // -1: the old instance stays
        bool runs;
        int pauses;
        bool handsOff;
    };
    // The number of polls that fit in the relaunch wait. A relaunch whose old process never goes
    // pauses exactly this many times before handing its link over.
    const int maxPauses = AppDelegate::relaunchWaitMs / AppDelegate::relaunchPollMs;
    const Case cases[] = {
        {"first start", true, false, -1, true, 0, false},
        {"second start", false, false, -1, false, 0, true},
        {"relaunch while the old process quits", false, true, 3, true, 3, false},
        {"relaunch while the old process stays", false, true, -1, false, maxPauses, true},
    };
    const QString link = QStringLiteral("qmx://x?a=b");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSingleInstance instance;
        instance.primary = c.primary;
        int pauses = 0;
        // The callback replaces the sleep between polls. Each call must ask for one poll interval,
        // and when the count reaches oldGoesAfterPauses the fake instance becomes primary, as
        // though the old process had quit.
        const bool runs = AppDelegate::becomeInstance({c.relaunched, link}, instance, [&](int milliseconds) {
            EXPECT_EQ(milliseconds, AppDelegate::relaunchPollMs);
            if (++pauses == c.oldGoesAfterPauses) {
                instance.primary = true;
            }
        });
        // A first start runs with no pauses. A plain second start hands its link over at once. A
        // relaunch either runs after three pauses or gives up after maxPauses and hands the link
        // over.
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_EQ(instance.sent, c.handsOff ? QStringList{link} : QStringList());
    }
}

// --- quit ---

TEST_F(AppDelegateTest, QuitClearsTheSignedInStateOnlyWhenNotRemembered)
{
    struct Case
    {
        const char* what;
        QVariant remember; // invalid: never stored
        bool loggedInAfter;
    };
    const Case cases[] = {
        {"remember stored false", false, false},
        {"remember stored true", true, true},
        // Every typed default is registered as the store opens, so the plain read sees remember's default (true).
        {"remember never stored", QVariant(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserDefaults::resetForTests();
        exits.clear();
        Defaults::set(SettingsKeys::isLoggedIn, true);
        UserDefaults::standard().set(QStringLiteral("remember"), c.remember);
        makeDelegate().terminate();
        // isLoggedIn survives the quit only when remember reads true, whether it was stored or
        // comes from its registered default.
        EXPECT_EQ(Defaults::get(SettingsKeys::isLoggedIn), c.loggedInAfter);
        // Every terminate ends the process exactly once, with status 0.
        EXPECT_EQ(exits, QList<int>{0});
    }
}

// Gives the delegate phone-client hooks that count the calls and hold back the completion.
class QuitDeregistrationTest : public AppDelegateTest
{
protected:
    AppDelegate& delegateWithPhoneClient()
    {
        AppDelegate::WirelessClientHooks hooks;
        // Counts destination-id creation, which the delegate does when it is constructed.
        hooks.generateDestinationId = [this] { ++generated; };
        // Keeps the completion instead of calling it, so the test decides when the deregistration
        // answers, or whether it answers at all.
        hooks.deregisterDestination = [this](std::function<void()> completion) {
            ++deregistrations;
            pending = std::move(completion);
        };
        return makeDelegate(std::move(hooks));
    }
    int generated = 0;
    int deregistrations = 0;
    std::function<void()> pending;
};

TEST_F(QuitDeregistrationTest, OnlyThePhoneModesDeregisterAtQuit)
{
    struct Case
    {
        DictationModes mode;
        int deregistrations;
    };
    // The local websocket mode does not deregister at quit; each wireless mode deregisters once.
    for (const Case& c : {Case{DictationModes::localWebsockets, 0}, Case{DictationModes::wirelessWebsocket, 1},
                          Case{DictationModes::wirelessHttp, 1}}) {
        SCOPED_TRACE(rawValue(c.mode));
        deregistrations = 0;
        exits.clear();
        Defaults::set(SettingsKeys::dictationMode, c.mode);
        AppDelegate& d = delegateWithPhoneClient();
        EXPECT_GT(generated, 0) << "the destination id is made when the delegate is created";
        d.terminate();
        EXPECT_EQ(deregistrations, c.deregistrations);
        // Answering the held completion lets the process end in the wireless modes. In the local
        // mode terminate has already ended it, and nothing is pending.
        if (pending) {
            pending();
            pending = {};
        }
        EXPECT_EQ(exits, QList<int>{0});
    }
}

TEST_F(QuitDeregistrationTest, QuitWaitsForTheAnswerButNoLongerThanTwoSeconds)
{
    Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessHttp);
    FakeScheduler& clock = platform().fakeScheduler();

    // The answer comes in time: the process ends with it.
    delegateWithPhoneClient().terminate();
    ASSERT_TRUE(pending);
    // Half a second in, with no answer yet, the process has not ended.
    clock.advance(0.5);
    EXPECT_TRUE(exits.isEmpty());
    pending();
    EXPECT_EQ(exits, QList<int>{0});
    // Advancing the clock well past the limit after the answer must not end the process a second
    // time.
    clock.advance(5.0);
    EXPECT_EQ(exits, QList<int>{0}) << "the process ends once";

    // No answer: the process ends at the limit.
    exits.clear();
    pending = {};
    delegateWithPhoneClient().terminate();
    // At 0.1 short of deregistrationWaitLimit nothing happens. The last 0.1 reaches the limit and
    // ends the process, and the late answer afterwards adds no second exit.
    clock.advance(AppDelegate::deregistrationWaitLimit - 0.1);
    EXPECT_TRUE(exits.isEmpty());
    clock.advance(0.1);
    EXPECT_EQ(exits, QList<int>{0});
    pending();
    EXPECT_EQ(exits, QList<int>{0});
}

TEST_F(QuitDeregistrationTest, AnImmediateAnswerStillLetsTheCleanUpRunFirst)
{
    Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessWebsocket);
    QTemporaryDir folder;
    Defaults::set(SettingsKeys::audioDebugDirectory, QUrl::fromLocalFile(folder.path() + QStringLiteral("/")));
    const QString recording = folder.filePath(QStringLiteral("xqmdebug_1.caf"));
    QFile(recording).open(QIODevice::WriteOnly);

    AppDelegate::WirelessClientHooks hooks;
    bool recordingGoneAtExit = false;
    // This completion answers synchronously, inside terminate itself.
    hooks.deregisterDestination = [](std::function<void()> completion) { completion(); };
    AppDelegate& d = makeDelegate(std::move(hooks));
    // The exit hook records whether the debug recording is already gone at the moment of exit, so
    // the clean-up must run before an immediate answer ends the process.
    d.setProcessExit([&](int) { recordingGoneAtExit = !QFile::exists(recording); });
    d.terminate();
    EXPECT_TRUE(recordingGoneAtExit);
}

TEST_F(AppDelegateTest, QuitRemovesTheRecordingsAndKeepsEverythingElse)
{
    QTemporaryDir folder;
    Defaults::set(SettingsKeys::audioDebugDirectory, QUrl::fromLocalFile(folder.path() + QStringLiteral("/")));
    // The two xqmdebug .caf recordings must go. The log, notes.CAF, a plain file named caf and the
    // directory folder.caf created below must stay.
    const QStringList files = {QStringLiteral("xqmdebug_1.caf"), QStringLiteral("xqmdebug_2.caf"),
                               QStringLiteral("com.quillmarsh.log"), QStringLiteral("notes.CAF"),
                               QStringLiteral("caf")};
    for (const QString& name : files) {
        QFile(folder.filePath(name)).open(QIODevice::WriteOnly);
    }
    QDir(folder.path()).mkdir(QStringLiteral("folder.caf"));

    makeDelegate().terminate();

    // The list is sorted by name, so the expected list is in alphabetical order.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("caf"), QStringLiteral("com.quillmarsh.log"), QStringLiteral("folder.caf"),
                           QStringLiteral("notes.CAF")}));
    EXPECT_EQ(exits, QList<int>{0});
}

TEST_F(AppDelegateTest, QuitWithoutAnAudioDebugFolderLogsAndStillEnds)
{
    LogCapture capture(LogLevel::Info);
    // The fresh settings store has no audio-debug folder set, so the clean-up only logs the
    // warning and the quit goes on.
    makeDelegate().terminate();
    EXPECT_TRUE(capture.messages().contains(
        QStringLiteral("Unable to get debugDirectory URL. You need to manually clean out the debug directory")));
    EXPECT_EQ(exits, QList<int>{0});
}

TEST_F(AppDelegateTest, EveryQuitRequestTakesTheQuitStepsOnce)
{
    start();
    QEvent quit(QEvent::Quit);
    // Two Quit events and then the menu's Quit item all reach the delegate, but only the first
    // takes the quit steps, which leaves one entry in exits.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    delegate().mainMenu().quitAppMenuItem()->trigger();
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_TRUE(delegate().isTerminating());
}

// --- sign-out and forced logout ---

TEST_F(AppDelegateTest, SignOutRelaunchesWithArgumentsOnlyAndDoesNotSignInAgain)
{
    Defaults::set(SettingsKeys::isLoggedIn, true);
    Defaults::set(SettingsKeys::remember, true);
    start();
    ASSERT_EQ(openWindows().size(), 1);

    delegate().signOut();

    ASSERT_EQ(platform().fakeRelauncher().calls.size(), 1);
    const FakeRelauncher::Call call = platform().fakeRelauncher().calls.first();
    // The relaunch is asked for after one second, with only the relaunch mark as its argument and
    // no link.
    EXPECT_DOUBLE_EQ(call.delay, 1.0);
    EXPECT_EQ(call.arguments, QStringList{AppDelegate::relaunchedArgument});
    EXPECT_TRUE(call.launchLink.isEmpty());
    // Both isLoggedIn and remember are cleared, so the relaunched process does not sign in again
    // by itself.
    EXPECT_FALSE(Defaults::get(SettingsKeys::isLoggedIn));
    EXPECT_FALSE(Defaults::get(SettingsKeys::remember));
    EXPECT_TRUE(openWindows().isEmpty());
    EXPECT_EQ(exits, QList<int>{0});
}

TEST_F(AppDelegateTest, ForcedLogoutEndsTheProcessWithoutRelaunchOrAlert)
{
    Defaults::set(SettingsKeys::isLoggedIn, true);
    Defaults::set(SettingsKeys::remember, true);
    start();

    delegate().forceLogout();

    // Unlike sign-out, a forced logout neither relaunches nor shows an alert, yet it clears the
    // same two settings and closes the windows.
    EXPECT_TRUE(platform().fakeRelauncher().calls.isEmpty());
    EXPECT_TRUE(platform().fakeDialogs().alerts.isEmpty());
    EXPECT_FALSE(Defaults::get(SettingsKeys::isLoggedIn));
    EXPECT_FALSE(Defaults::get(SettingsKeys::remember));
    EXPECT_TRUE(openWindows().isEmpty());
    EXPECT_EQ(exits, QList<int>{0});
}

// A window that asks before closing with a real modal question, as the scratch pad does; it keeps its text when
// the program ends unattended.
class AskingWindow : public BaseVC
{
public:
    // Tells the delegate that this window must ask before it closes, so a quit or sign-out goes
    // through its closeEvent.
    bool asksBeforeClosing() const override { return true; }
    bool keptText = false;
    // A QPointer, so it reads null once the box, which lives on the stack, is destroyed after exec
    // returns.
    QPointer<QMessageBox> question;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        QMessageBox box;
        box.setText(QStringLiteral("Lose the text?"));
        QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.setEscapeButton(box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole));
        question = &box;
        // exec runs a nested event loop. The tests' single-shot timers fire inside it to answer or
        // interrupt the question.
        box.exec();
        // When the program is ending unattended, the close goes ahead without waiting for an
        // answer.
        if (AppDelegate::shared()->isQuittingUnattended()) {
            keptText = true;
            return;
        }
        // Any answer but OK ignores the close, including Escape, which maps to Cancel, and the
        // window stays open.
        if (box.clickedButton() != ok) {
            event->ignore();
        }
    }
};

TEST_F(AppDelegateTest, TheSessionsEndClosesAQuestionThatIsUpAndEndsTheProgram)
{
    start();
    auto* window = new AskingWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // The session's SIGTERM arrives while the question of the user's Quit waits for an answer.
    QTimer::singleShot(0, &delegate(), [this, window] {
        ASSERT_TRUE(window->question && window->question->isVisible());
        delegate().terminateUnattended();
        delegate().terminateUnattended();
    });

    // terminate waits in the window's question until the unattended end takes over, and exits ends
    // with a single 0.
    delegate().terminate();

    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_TRUE(delegate().isQuittingUnattended());
}

TEST_F(AppDelegateTest, CancelOnTheQuestionUndoesTheWayOut)
{
    Defaults::set(SettingsKeys::isLoggedIn, true);
    Defaults::set(SettingsKeys::remember, true);
    start();
    auto* window = new AskingWindow;
    window->show();
    // Cancel is chosen from inside the question's loop.
    QTimer::singleShot(0, &delegate(), [window] { window->question->reject(); });

    delegate().signOut();

    // The refused close undoes the sign-out: there is no exit, no relaunch, remember is still true
    // and the window is still shown.
    EXPECT_TRUE(exits.isEmpty());
    EXPECT_FALSE(delegate().isTerminating());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(platform().fakeRelauncher().calls.isEmpty());
    EXPECT_TRUE(Defaults::get(SettingsKeys::remember));
    // Deleted by hand because this window was not given WA_DeleteOnClose.
    delete window;
}

} // namespace

// --- settings faults ---

TEST_F(AppDelegateTest, ASettingsFolderThatCannotBeWrittenIsLoggedAndToldOnce)
{
    start();
    LogCapture capture(LogLevel::Debug);
    // The settings folder's place taken by a file: no write can succeed, whoever runs the test.
    const QString folder = QFileInfo(UserDefaults::standard().fileName()).absolutePath();
    const QString movedAway = folder + QStringLiteral(".kept");
    ASSERT_TRUE(QDir().rename(folder, movedAway));
    {
        QFile blocker(folder);
        // A plain file now sits at the folder's path, so writing the settings file beneath it
        // cannot succeed.
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // Two changes fail while the folder is blocked; the test expects only one alert for them.
    UserDefaults::standard().set(QStringLiteral("username"), QStringLiteral("dr.smith"));
    UserDefaults::standard().set(QStringLiteral("remember"), true);
    // Runs posted events while the folder is still blocked, so any write queued for the event loop
    // meets the failure.
    QCoreApplication::processEvents();
    QFile::remove(folder);
    // Restores the real folder for the rest of this test and for the fixture's reset.
    ASSERT_TRUE(QDir().rename(movedAway, folder));

    QStringList told;
    for (const FakeDialogs::Alert& alert : platform().fakeDialogs().alerts) {
        told.append(alert.title);
    }
    // Exactly one alert, with the settings-not-saved title, however many writes failed.
    EXPECT_EQ(told, QStringList{AppDelegate::settingsNotSavedTitle});
    EXPECT_TRUE(capture.text().contains(QStringLiteral("Settings could not be saved to")));
}

TEST_F(AppDelegateTest, AChangeWhoseWriteFailedIsWrittenWhenTheProgramEnds)
{
    start();
    // Stays signed in: the quit has no setting of its own to write.
    Defaults::set(SettingsKeys::remember, true);
    const QString folder = QFileInfo(UserDefaults::standard().fileName()).absolutePath();
    const QString movedAway = folder + QStringLiteral(".kept");
    // The settings folder's place taken by a file for one write.
    ASSERT_TRUE(QDir().rename(folder, movedAway));
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // The change whose write fails while the folder is blocked.
    Defaults::set(SettingsKeys::micHotKeyBW, 0x800061);
    QCoreApplication::processEvents();
    QFile::remove(folder);
    ASSERT_TRUE(QDir().rename(movedAway, folder));

    // Quitting writes the unsaved change now that the folder is back.
    delegate().terminate();
    ASSERT_EQ(exits, QList<int>{0});

    // The next start has the hot key the program showed.
    UserDefaults::reloadForTests();
    // Reading the settings back after a reload from disk shows that the value written at quit
    // reached the file.
    EXPECT_EQ(Defaults::get(SettingsKeys::micHotKeyBW), 0x800061u);
    // Still one alert: the failed write was reported once, and the write at quit added none.
    EXPECT_EQ(platform().fakeDialogs().alerts.size(), 1);
}
