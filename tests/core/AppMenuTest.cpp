/*
 * Tests the application menu that the delegate fixture builds: which items each helper enables,
 * the menu bars shared between windows, the help and portal links, log upload, and the toggle and
 * window items. Each test gets a fresh delegate from SetUp, and TearDown deletes the current log
 * file. Fakes record opened URLs and shown alerts, so tests check those lists instead of real
 * browsers or dialogs. LogUploadTest points the login server setting at a loopback HTTP server and
 * signs in a user before each test. Because the upload finishes later, it waits for the alert by
 * spinning the event loop.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>
#include <gtest/gtest.h>

#include "AppDelegateFixture.h"
#include "FakeDialogs.h"
#include "FakeWorkspace.h"
#include "LoopbackHttpServer.h"
#include "core/AppEnvironmentVars.h"
#include "core/AppMenu.h"
#include "core/Defaults.h"
#include "core/LinkOpener.h"
#include "core/LoggingNetworkService.h"
#include "core/Paths.h"
#include "core/ServiceEnvironments.h"
#include "core/SettingsKeys.h"

namespace {

// Builds on AppDelegateFixture so every test starts with a delegate and its menu. Short helpers
// reach the fake platform's dialogs and workspace.
class AppMenuTest : public AppDelegateFixture
{
protected:
    void SetUp() override
    {
        AppDelegateFixture::SetUp();
        // The delegate exists before any test body runs, so menu() can be used at once. A test
        // that stores a setting the menu reads when it is built calls makeDelegate again after
        // storing it.
        makeDelegate();
    }
    void TearDown() override
    {
        // Deletes any log written by writeLog, so a later test that expects no log file does not
        // find one left behind.
        QFile::remove(LoggingNetworkService::currentLogFile());
        AppDelegateFixture::TearDown();
    }

    AppMenu& menu() { return delegate().mainMenu(); }
    FakeDialogs& dialogs() { return platform().fakeDialogs(); }
    // Collects only the titles, in the order the alerts were shown, so a test can compare the
    // whole alert sequence with one QStringList.
    QStringList alertTitles() const
    {
        QStringList titles;
        for (const FakeDialogs::Alert& alert : FakePlatform::current().fakeDialogs().alerts) {
            titles.append(alert.title);
        }
        return titles;
    }
};

// --- enabled states ---

TEST_F(AppMenuTest, TheHelperSwitchesTheAccountItemsAndTheManageMenuOnly)
{
    // The Manage submenu is checked through its own menuAction, because that action is what
    // enables or disables the whole submenu in the bar.
    const QList<QAction*> account = {menu().settingsMenuItem(), menu().signOutMenuItem(),
                                     menu().changePasswordMenuItem(), menu().checkForUpdatesMenuItem(),
                                     menu().manageMenu()->menuAction()};
    // These items stay enabled whether the helper enables or disables the account items.
    const QList<QAction*> others = {menu().helpMenuItem(), menu().dictationPortalMenuItem(),
                                    menu().uploadLogsMenuItem(), menu().quitAppMenuItem(), menu().audioDebugState()};
    // Disabling first and then enabling shows that the helper switches items off and back on, and
    // not only that they start out enabled.
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        if (enabled) {
            MainMenuHelper::enableMenuItems();
        } else {
            MainMenuHelper::disableMenuItems();
        }
        // The item text is streamed so that a failure names the item it concerns.
        for (const QAction* item : account) {
            EXPECT_EQ(item->isEnabled(), enabled) << item->text().toStdString();
        }
        for (const QAction* item : others) {
            EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
        }
    }
}

// Both windows' bars hold the same action objects, so a change to one item shows on every window.
TEST_F(AppMenuTest, EveryWindowsMenuBarShowsTheSameItems)
{
    QWidget first;
    QWidget second;
    QMenuBar* a = menu().createMenuBar(&first);
    QMenuBar* b = menu().createMenuBar(&second);
    // There are two top-level entries, and the application menu comes first.
    ASSERT_EQ(a->actions().size(), 2);
    EXPECT_EQ(a->actions(), b->actions());
    EXPECT_EQ(a->actions().first()->menu(), menu().applicationMenu());
    // "Quillmarsh" and "Manage", each with its first letter underlined: Alt with that letter opens the menu.
    EXPECT_EQ(menu().applicationMenu()->title(), QStringLiteral("&Quillmarsh"));
    EXPECT_EQ(menu().manageMenu()->title(), QStringLiteral("&Manage"));
}

// --- help and portal ---

TEST_F(AppMenuTest, HelpAndPortalWorkBeforeStartUpHasLoadedTheEnvironment)
{
    // No app data is loaded yet, so both items must work from the built-in environment values
    // alone.
    ASSERT_FALSE(DataManager::shared().appData.has_value());
    menu().helpMenuItem()->trigger();
    menu().dictationPortalMenuItem()->trigger();

    // These are the built-in values that the opened links are compared against.
    const AppEnvironmentVars built = AppEnvironmentVars::standard();
    ASSERT_EQ(platform().fakeWorkspace().openedUrls.size(), 2);
    EXPECT_EQ(platform().fakeWorkspace().openedUrls.at(0), built.supportURL);
    // Nobody signed in: the link ends with the region and a "/".
    EXPECT_EQ(platform().fakeWorkspace().openedUrls.at(1).toString(QUrl::FullyEncoded),
              built.dictationPortalURL + QStringLiteral("USA/"));
}

// Each case first lets the workspace succeed, which shows no alert, and then makes it fail, which
// shows one alert carrying the same link that would have been opened.
TEST_F(AppMenuTest, ALinkThatNoBrowserOpenedIsShownReadyToCopy)
{
    const AppEnvironmentVars built = AppEnvironmentVars::standard();
    struct Case
    {
        const char* name;
        QAction* item;
        QString link;
    };
    const Case cases[] = {
        {"help", menu().helpMenuItem(), built.supportURL.toString(QUrl::FullyEncoded)},
        {"portal", menu().dictationPortalMenuItem(), built.dictationPortalURL + QStringLiteral("USA/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform().fakeWorkspace().openUrlResult = true;
        // Clears alerts left by the previous case, so the count of 1 below refers to this case
        // only.
        dialogs().reset();
        c.item->trigger();
        EXPECT_TRUE(dialogs().alerts.isEmpty());

        platform().fakeWorkspace().openUrlResult = false;
        c.item->trigger();
        ASSERT_EQ(dialogs().alerts.size(), 1);
        EXPECT_EQ(dialogs().alerts.at(0).title, LinkOpener::unopenedTitle);
        EXPECT_EQ(dialogs().alerts.at(0).message, LinkOpener::unopenedMessage);
        EXPECT_EQ(dialogs().alerts.at(0).link, c.link);
    }
}

// The user name is percent-encoded into a single path segment. For example, "a b/../c?d#e" becomes
// "a%20b%2F..%2Fc%3Fd%23e", so the slash, the dots, the "?" and the "#" add no segment, query or
// fragment. "zoë" is encoded as UTF-8, giving "zo%C3%AB".
TEST_F(AppMenuTest, PortalLinkCarriesTheUserNameAsOnePathSegment)
{
    // Loads the environment and sets a CANADA login server, so the region segment is "CANADA/"
    // instead of the "USA/" used when nobody is signed in.
    DataManager::shared().loadAppEnvironmentVars();
    Defaults::set(SettingsKeys::loginServer, ServiceEnvironments::baseUrl(QStringLiteral("CANADA")));
    struct Case
    {
        QString userName;
        QString segment;
    };
    const Case cases[] = {
        {QStringLiteral("jane.doe@clinic.ca"), QStringLiteral("jane.doe%40clinic.ca")},
        {QStringLiteral("a b/../c?d#e"), QStringLiteral("a%20b%2F..%2Fc%3Fd%23e")},
        {QStringLiteral("zoë"), QStringLiteral("zo%C3%AB")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userName.toStdString());
        platform().fakeWorkspace().openedUrls.clear();
        DataManager::shared().userCredentials = UserData{c.userName, QStringLiteral("pw"), std::nullopt};
        delegate().openDictationPortal();
        const QString expected =
            AppEnvironmentVars::standard().dictationPortalURL + QStringLiteral("CANADA/") + c.segment;
        // The link that dictationPortalLink reports is the same string the workspace was asked to
        // open.
        EXPECT_EQ(delegate().dictationPortalLink(), expected);
        ASSERT_EQ(platform().fakeWorkspace().openedUrls.size(), 1);
        const QUrl opened = platform().fakeWorkspace().openedUrls.first();
        EXPECT_EQ(opened.toString(QUrl::FullyEncoded), expected);
        // These would fail if the "?" or "#" in the second user name had been left unescaped.
        EXPECT_FALSE(opened.hasQuery());
        EXPECT_FALSE(opened.hasFragment());
    }
}

// --- log upload ---

class LogUploadTest : public AppMenuTest
{
protected:
    // The login server setting points at the loopback server, so the upload request reaches it.
    // The signed-in user "jane" appears in the request path checked below.
    void SetUp() override
    {
        AppMenuTest::SetUp();
        Defaults::set(SettingsKeys::loginServer, server.url(QString()));
        DataManager::shared().userCredentials =
            UserData{QStringLiteral("jane"), QStringLiteral("pw"), QStringLiteral("strong")};
    }
    // Creates the log folder if it is missing and writes one line. An ASSERT inside this void
    // helper returns only from the helper, not from the test.
    void writeLog()
    {
        QDir().mkpath(Paths::logFolder());
        QFile file(LoggingNetworkService::currentLogFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("2024-01-01 00:00:00.000 [INFO] [x] > a line\n");
    }
    // The upload reports its result later. spinUntil processes events until an alert appears and
    // returns whether one did. drainEvents then handles events still queued after the alert before
    // the test runs its checks.
    bool waitForAlert()
    {
        const bool shown = spinUntil([this] { return !dialogs().alerts.isEmpty(); });
        drainEvents();
        return shown;
    }
    // Lists the zip files in the private temp folder. An empty list means no copy of the log was
    // left there.
    QStringList archives() const
    {
        return QDir(Paths::privateTempFolder()).entryList({QStringLiteral("*.zip")}, QDir::Files);
    }

    LoopbackHttpServer server;
};

// With no log file, the item does nothing. drainEvents gives any queued work a chance to run
// before the test checks that nothing happened.
TEST_F(LogUploadTest, WithoutALogFileNothingIsSentAndNoDialogShows)
{
    QFile::remove(LoggingNetworkService::currentLogFile());
    menu().uploadLogsMenuItem()->trigger();
    drainEvents();
    EXPECT_TRUE(dialogs().alerts.isEmpty());
    EXPECT_TRUE(server.requests.isEmpty());
}

// Status 201 gives the Success alert. Status 500 and status 403 both give Error with the status
// number in the message, for example "Error uploading logfile: 403".
TEST_F(LogUploadTest, TheAlertFollowsTheReplysStatus)
{
    struct Case
    {
        int status;
        QByteArray reason;
        QString title;
        QString message;
    };
    const Case cases[] = {
        {201, "Created", QStringLiteral("Success"), QStringLiteral("Logfile uploaded")},
        {500, "Internal Server Error", QStringLiteral("Error"), QStringLiteral("Error uploading logfile: 500")},
        {403, "Forbidden", QStringLiteral("Error"), QStringLiteral("Error uploading logfile: 403")},
    };
    writeLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        dialogs().reset();
        // Clears earlier requests so the count of 1 checks only this case.
        server.requests.clear();
        server.answer(c.status, c.reason, {}, {});

        menu().uploadLogsMenuItem()->trigger();
        ASSERT_TRUE(waitForAlert());

        ASSERT_EQ(dialogs().alerts.size(), 1);
        EXPECT_EQ(dialogs().alerts.first().title, c.title);
        EXPECT_EQ(dialogs().alerts.first().message, c.message);
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_TRUE(server.requests.first().requestLine.startsWith("POST /SCVmcServices/rest/accounts/jane/logs"));
        // "PK" is the signature that begins a zip archive, so the body is the zipped log.
        EXPECT_TRUE(server.requests.first().body.startsWith("PK"));
        EXPECT_TRUE(archives().isEmpty()) << "the copy of the log does not outlive the upload";
    }
}

// With no credentials, an Error alert is still shown, but nothing is sent and no zip copy remains.
TEST_F(LogUploadTest, NobodySignedInEndsInTheErrorAlert)
{
    writeLog();
    DataManager::shared().userCredentials.reset();
    menu().uploadLogsMenuItem()->trigger();
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(dialogs().alerts.first().title, QStringLiteral("Error"));
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_TRUE(archives().isEmpty());
}

// --- toggles ---

TEST_F(AppMenuTest, AudioDebuggingCheckMarkShowsTheStoredSettingFromStartOn)
{
    // The value is stored before makeDelegate runs again, so the rebuilt menu reads it when the
    // check mark is first set.
    UserDefaults::standard().set(QStringLiteral("audioDebugging"), true);
    makeDelegate();
    EXPECT_TRUE(menu().audioDebugState()->isChecked());

    // Choosing it now switches it off, as the check mark promised.
    menu().audioDebugState()->trigger();
    // Switching off shows only the Information alert and no warning.
    EXPECT_EQ(alertTitles(), QStringList{QStringLiteral("Information")});
    EXPECT_FALSE(UserDefaults::standard().boolean(QStringLiteral("audioDebugging")));
    EXPECT_FALSE(menu().audioDebugState()->isChecked());
}

TEST_F(AppMenuTest, AudioDebuggingChosenTwiceWarnsThenInformsAndEndsOff)
{
    ASSERT_FALSE(menu().audioDebugState()->isChecked());
    // The hook records the stored flag at the moment the alert appears. This proves the setting
    // changes only after the warning.
    std::optional<bool> storedWhileAlertUp;
    dialogs().onAlert = [&](const FakeDialogs::Alert&) {
        storedWhileAlertUp = UserDefaults::standard().boolean(QStringLiteral("audioDebugging"));
    };

    menu().audioDebugState()->trigger();
    EXPECT_EQ(storedWhileAlertUp, false) << "the setting changes after the alert";
    EXPECT_TRUE(UserDefaults::standard().boolean(QStringLiteral("audioDebugging")));
    EXPECT_TRUE(menu().audioDebugState()->isChecked());

    menu().audioDebugState()->trigger();
    // Alerts were not reset between the two triggers, so the list holds the WARNING from switching
    // on followed by the Information from switching off.
    EXPECT_EQ(alertTitles(), (QStringList{QStringLiteral("WARNING"), QStringLiteral("Information")}));
    EXPECT_EQ(dialogs().alerts.first().message,
              QStringLiteral("You are enabling audio debugging. Your dictations will be saved locally for "
                             "troubleshooting purposes and will be deleted automatically when the application "
                             "closes. Do not enable this unless advised by support"));
    EXPECT_FALSE(UserDefaults::standard().boolean(QStringLiteral("audioDebugging")));
    EXPECT_FALSE(menu().audioDebugState()->isChecked());
}

TEST_F(AppMenuTest, TestModeAndProfilingFlipTheirStoredFlag)
{
    struct Case
    {
        QString key;
        // A pointer to the getter lets both toggles run through the same loop.
        QAction* (AppMenu::*item)() const;
    };
    const Case cases[] = {{QStringLiteral("wmTestMode"), &AppMenu::WMTestModeState},
                          {QStringLiteral("profilingStatus"), &AppMenu::recProfilingState}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        QAction* item = (menu().*c.item)();
        // No value is stored beforehand, so the first trigger must turn the flag to true.
        ASSERT_FALSE(UserDefaults::standard().hasStoredValue(c.key));
        item->trigger();
        EXPECT_TRUE(UserDefaults::standard().storedValue(c.key).toBool());
        EXPECT_TRUE(item->isChecked());
        item->trigger();
        EXPECT_FALSE(UserDefaults::standard().storedValue(c.key).toBool());
        EXPECT_FALSE(item->isChecked());
    }
    // Neither toggle shows an alert.
    EXPECT_TRUE(dialogs().alerts.isEmpty());
}

// Reset sets all six stored coordinates to 30.0 and clears the MainView and ScratchpadView screen
// names. ClipboardHistory_screen is left as it was.
TEST_F(AppMenuTest, ResetWindowPositionsLeavesTheClipboardHistoryScreenAlone)
{
    UserDefaults& store = UserDefaults::standard();
    store.set(QStringLiteral("ClipboardHistory_screen"), QStringLiteral("HDMI-1"));
    store.set(QStringLiteral("MainView_screen"), QStringLiteral("HDMI-1"));
    // A stored 400 shows that reset overwrites existing coordinates, not only missing ones.
    store.set(QStringLiteral("MainViewX"), 400.0);

    menu().resetWindowPositionsMenuItem()->trigger();

    for (const char* key :
         {"ScratchpadViewX", "ScratchpadViewY", "MainViewX", "MainViewY", "ClipboardHistoryX", "ClipboardHistoryY"}) {
        EXPECT_DOUBLE_EQ(store.doubleValue(QString::fromLatin1(key)), 30.0) << key;
    }
    EXPECT_EQ(store.string(QStringLiteral("MainView_screen")), QString());
    EXPECT_EQ(store.string(QStringLiteral("ScratchpadView_screen")), QString());
    EXPECT_EQ(store.string(QStringLiteral("ClipboardHistory_screen")), QStringLiteral("HDMI-1"));
    EXPECT_EQ(alertTitles(), QStringList{QStringLiteral("Windows Reset")});
}

TEST_F(AppMenuTest, SettingsAndChangePasswordOpenTheirWindowsOrAPlaceholder)
{
    int preferences = 0;
    // The factory hook counts how often the preferences window is opened.
    WindowFactory::shared().preferencesWindow = [&] { ++preferences; };
    menu().settingsMenuItem()->trigger();
    EXPECT_EQ(preferences, 1);

    menu().changePasswordMenuItem()->trigger();
    bool placeholderShown = false;
    // The change-password placeholder is found by its object name among the visible top-level
    // widgets.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        placeholderShown |= widget->isVisible() && widget->objectName() == QStringLiteral("changePasswordPlaceholder");
    }
    EXPECT_TRUE(placeholderShown);
}

} // namespace

namespace {

TEST_F(AppMenuTest, ManageShortcutsOpensTheShortcutListWindow)
{
    // The Shortcuts item is one of the Manage submenu's actions.
    ASSERT_TRUE(menu().manageMenu()->actions().contains(menu().shortcutsMenuItem()));
    EXPECT_EQ(menu().shortcutsMenuItem()->text(), QStringLiteral("Shortcuts"));
    int opened = 0;
    WindowFactory::shared().shortcutsWindow = [&] { ++opened; };
    menu().shortcutsMenuItem()->trigger();
    EXPECT_EQ(opened, 1);
    // The hook captured the local counter by reference. Clearing it stops later calls from writing
    // to a variable that no longer exists.
    WindowFactory::shared().shortcutsWindow = {};
}

} // namespace
