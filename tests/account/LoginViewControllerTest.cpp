/*
 * Drives LoginViewController end to end against fakes. A fresh FakePlatform per test supplies the
 * dialogs, keychain, scheduler and network status, and the fixture's FakeAccountNetwork receives
 * every request the controller sends. Each test opens the controller through open() or
 * openShown(), acts on the form by clicks, key presses or direct calls, answers recorded requests
 * through the fake network, and advances the fake scheduler to release delayed work such as the
 * automatic sign-in or the change-password window. Assertions then read the recorded alerts,
 * stored settings, keychain, DataManager credentials and visible windows; dropdown indices 0, 1
 * and 2 are the USA, Canada and test environments.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMovie>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <memory>

#include "FakeAccountNetwork.h"
#include "FakeDialogs.h"
#include "FakeKeychain.h"
#include "FakeNetworkStatus.h"
#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "LogCapture.h"
#include "LoginTestSupport.h"
#include "account/AccountNotificationNames.h"
#include "account/AccountProperties.h"
#include "account/ChangePasswordViewController.h"
#include "account/LoginViewController.h"
#include "account/WidgetOpacity.h"
#include "core/CredentialCipher.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/NetworkMonitor.h"
#include "core/NotificationCenter.h"
#include "core/SettingsKeys.h"
#include "core/TlsErrors.h"
#include "core/UserFunctionHelper.h"

using LoginTestSupport::signInRecord;

namespace {

// Base URLs of the three environments, in dropdown order: index 0 is USA, 1 is Canada and 2 is the
// test server. The array at the end of the launch-link table relies on this order.
const QString kUsaUrl = QStringLiteral("https://usa.quillmarsh.test");
const QString kCanadaUrl = QStringLiteral("https://canada.quillmarsh.test");
const QString kTestUrl = QStringLiteral("https://127.0.0.1:8443");

class LoginViewControllerTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. getLoginServerURL resolves environment names
    // through these variables, and HostOfABaseUrlWithAPath swaps one of them and puts it back.
    static void SetUpTestSuite()
    {
        qputenv("QUILLMARSH_URL_USA", kUsaUrl.toUtf8());
        qputenv("QUILLMARSH_URL_CANADA", kCanadaUrl.toUtf8());
        qputenv("QUILLMARSH_URL_TEST", kTestUrl.toUtf8());
    }

    // The order matters. The fake platform is installed first so that later resets use its fakes,
    // and loadAESKeys must run before ecreds() dereferences DataManager's aesKeys. The locale is
    // pinned to en_US so that the region-based choice of environment lands on index 0, unless a
    // test sets its own locale.
    void SetUp() override
    {
        m_platform = &FakePlatform::installFresh();
        UserDefaults::resetForTests();
        DataManager::shared().resetForTesting();
        DataManager::shared().loadAESKeys();
        NetworkMonitor::shared().resetForTesting();
        NetworkMonitor::shared().startMonitoring();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // The controller is destroyed before the remaining windows are closed, and closeAllWindows
    // also flushes deferred deletes so that no window outlives the test. The locale goes back to C
    // for the next test.
    void TearDown() override
    {
        m_controller.reset();
        LoginTestSupport::closeAllWindows();
        DataManager::shared().resetForTesting();
        QLocale::setDefault(QLocale::c());
    }

    // The window as the application opens it: hand-over fields first, then the set-up.
    LoginViewController& open(bool overrideSavedLogin = false, const LoginViewController::LaunchParameters& params = {})
    {
        // Assigning a new controller destroys the previous one, so a loop can call open() once per
        // case. m_network lives on across those calls, and its lists keep growing, which is why
        // tests record a "before" count.
        m_controller = std::make_unique<LoginViewController>(m_network);
        m_controller->setOverrideSavedLogin(overrideSavedLogin);
        m_controller->setLaunchParams(params);
        m_controller->loadViewIfNeeded();
        return *m_controller;
    }
    LoginViewController& openShown()
    {
        open();
        // A fixed geometry gives position tests a known frame of 700 by 350 at 100, 120.
        m_controller->setGeometry(100, 120, 700, 350);
        m_controller->show();
        return *m_controller;
    }

    template <typename T> T* outlet(const char* name) const
    {
        // A missing child records a non-fatal failure naming the object and returns null.
        T* widget = m_controller->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit* username() const { return outlet<QLineEdit>("username"); }
    QLineEdit* password() const { return outlet<QLineEdit>("password"); }
    QComboBox* dropdown() const { return outlet<QComboBox>("serverDropdown"); }
    QCheckBox* remember() const { return outlet<QCheckBox>("rememberPassword"); }
    QPushButton* loginButton() const { return outlet<QPushButton>("loginButton"); }
    QLabel* spinner() const { return outlet<QLabel>("customSpinnerView"); }

    // Environment index 2, the test server, is the default. The dropdown is set before the text so
    // that any reaction to a changed environment cannot overwrite the typed credentials.
    void type(const QString& user, const QString& pass, int environment = 2)
    {
        dropdown()->setCurrentIndex(environment);
        username()->setText(user);
        password()->setText(pass);
    }

    // The form as it is between attempts: full opacity, no spinner, the button there.
    void expectFormRestored() const
    {
        for (const char* name :
             {"password", "username", "loginButton", "mainLogoOutlet", "forgotPasswordPopup", "forgotUsernamePopup",
              "chooseCountryOutlet", "userNameOutlet", "passwordOutlet", "stayLoggedInOutlet", "closeButtonOutlet"}) {
            // The dropdown and the remember check box are absent from this list because a running
            // attempt never dims them, as the dimming test checks.
            EXPECT_DOUBLE_EQ(WidgetOpacity::opacity(outlet<QWidget>(name)), 1.0) << name;
        }
        EXPECT_TRUE(spinner()->isHidden());
        EXPECT_FALSE(loginButton()->isHidden());
        EXPECT_TRUE(username()->isEnabled());
        EXPECT_TRUE(password()->isEnabled());
    }

    QString keychainPassword(const QString& user)
    {
        // Keychain entries are keyed by the application identifier and the user name, the same
        // pair the controller uses for the saved password.
        return keychain().secret(DataManager::applicationIdentifier(), user);
    }
    void storeInKeychain(const QString& user, const QString& secret)
    {
        keychain().store(DataManager::applicationIdentifier(), user, secret);
    }

    // A launch link's "ecreds" for these credentials.
    static QString ecreds(const QString& plain)
    {
        // Uses DataManager's own key and IV, so the text this returns is what the controller can
        // decrypt from a launch link. SetUp must have loaded the keys first.
        const AESCredentialKeys keys = *DataManager::shared().aesKeys;
        return CredentialCipher::aesEncrypt(plain, keys.key, keys.iv).text;
    }

    FakeDialogs& dialogs() { return m_platform->fakeDialogs(); }
    FakeKeychain& keychain() { return m_platform->fakeKeychain(); }
    FakeScheduler& scheduler() { return m_platform->fakeScheduler(); }

    FakePlatform* m_platform = nullptr;
    // Declared before m_controller, so members are destroyed in reverse order and the controller
    // goes first, while the network it was given still exists.
    FakeAccountNetwork m_network;
    std::unique_ptr<LoginViewController> m_controller;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The sign-in attempt and its result

TEST_F(LoginViewControllerTest, WithoutNetworkOnlyTheAlertIsShown)
{
    open();
    type(QStringLiteral("dr.smith"), QStringLiteral("Secret-1!"));
    // The status goes offline only after typing, so the check happens at the press and not when
    // the form is set up.
    m_platform->fakeNetworkStatus().setStatus(NetworkStatus::Status::Unsatisfied);
    QTest::mouseClick(loginButton(), Qt::LeftButton);

    ASSERT_EQ(dialogs().alerts.size(), 1);
    EXPECT_EQ(dialogs().alerts.at(0).title, QStringLiteral("Network Error"));
    EXPECT_EQ(dialogs().alerts.at(0).message,
              QStringLiteral("No network connection detected. Please check your internet connection and try again"));
    // No request reaches the fake network, and the typed password stays for another try.
    EXPECT_TRUE(m_network.logins.isEmpty());
    expectFormRestored();
    EXPECT_FALSE(m_controller->isSigningIn());
    EXPECT_EQ(password()->text(), QStringLiteral("Secret-1!"));
}

TEST_F(LoginViewControllerTest, CheckingDimsTheFormAndSendsTheTypedCredentials)
{
    open();
    // Index 1 selects Canada, so the check must go to kCanadaUrl and loginurl() must report the
    // same.
    type(QStringLiteral("dr.smith"), QStringLiteral("Secret-1!"), 1);
    QTest::mouseClick(loginButton(), Qt::LeftButton);

    ASSERT_EQ(m_network.logins.size(), 1);
    EXPECT_EQ(m_network.logins.at(0).username, QStringLiteral("dr.smith"));
    EXPECT_EQ(m_network.logins.at(0).password, QStringLiteral("Secret-1!"));
    EXPECT_EQ(m_network.logins.at(0).loginServer, kCanadaUrl);
    EXPECT_EQ(m_controller->loginurl(), kCanadaUrl);
    // While the check runs, the form is dimmed to 0.43 opacity but its fields stay enabled.
    EXPECT_DOUBLE_EQ(WidgetOpacity::opacity(username()), 0.43);
    EXPECT_DOUBLE_EQ(WidgetOpacity::opacity(outlet<QWidget>("closeButtonOutlet")), 0.43);
    // The environment choice, the check box and the spinner are not part of the dimmed form.
    EXPECT_DOUBLE_EQ(WidgetOpacity::opacity(dropdown()), 1.0);
    EXPECT_DOUBLE_EQ(WidgetOpacity::opacity(remember()), 1.0);
    EXPECT_FALSE(spinner()->isHidden());
    EXPECT_TRUE(loginButton()->isHidden());
    EXPECT_TRUE(username()->isEnabled());

    // One sign-in at a time: neither the action nor a direct call sends a second check.
    m_controller->loginButtonAction();
    // Return in the password field is a third way to start a sign-in, and it is also ignored while
    // one is running.
    emit password()->returnPressed();
    // A direct callLogin is ignored too, so the single recorded login proves the guard holds for
    // all three entry points.
    m_controller->callLogin(false, false);
    EXPECT_EQ(m_network.logins.size(), 1);
}

TEST_F(LoginViewControllerTest, ResponseStatusTable)
{
    // Each case pairs a reply (status, decoded record, error text) with the alert it must produce
    // and with whether the password field ends up empty.
    struct Case
    {
        const char* name;
        int status;
        std::optional<LoginCodable> record;
        std::optional<QString> error;
        QString title;
        QString message;
        bool passwordCleared;
    };
    // Status 0 is the only case that keeps the password. A 401 picks its message from the error
    // text: a known exception line maps to a fixed sentence, an empty text gives "Unspecified
    // error message" and no text gives "Specific Error Not Available". A 403 reads the record's
    // error_text.
    const Case cases[] = {
        {"200 without record", 200, std::nullopt, std::nullopt, "Login Error", "Unknown Login Error", true},
        {"401 with reason", 401, std::nullopt, QStringLiteral("FailedLoginException\nInvalid user or password"),
         "Login Failed", "Invalid username or password", true},
        {"401 empty body", 401, std::nullopt, QString(), "Login Failed", "Unspecified error message", true},
        {"401 no text", 401, std::nullopt, std::nullopt, "Login Failed", "Specific Error Not Available", true},
        {"403 other reason", 403, signInRecord(QStringLiteral("AccountDisabledException")), std::nullopt, "Login Error",
         "Account Disabled. Please contact your administrator", true},
        {"403 locked", 403, signInRecord(QStringLiteral("AccountLockoutException")), std::nullopt, "Login Error",
         "Your account has been temprarily locked out. Please wait 15 minutes or reset your password", true},
        {"403 without record", 403, std::nullopt, std::nullopt, "Login Error", "Unspecified error message", true},
        {"500 text", 500, std::nullopt, QStringLiteral("Internal Server Error"), "Login Error", "Unknown Login Error",
         true},
        {"204 empty", 204, std::nullopt, QString(), "Login Error", "Unknown Login Error", true},
        // No reply at all: the attempt still ends, and the credentials stay for another try.
        {"no reply", 0, std::nullopt, QStringLiteral("Connection refused"), "Login Error",
         "No reply from the server. Please check your internet connection and try again", false},
    };
    // Defaults and the controller are fresh each round, but m_network is shared. answerLogin
    // reaches this round's check only because the extra check sent at the end of the previous
    // round was answered there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::resetForTests();
        open();
        dialogs().reset();
        type(QStringLiteral("dr.smith"), QStringLiteral("Secret-1!"));
        bool clearedBeforeAlertDismissed = false;
        // Runs while the alert is up and records whether the password was already gone. Any
        // clearing must come after the alert, which the expectation below checks.
        dialogs().onAlert = [&](const FakeDialogs::Alert&) {
            clearedBeforeAlertDismissed = password()->text().isEmpty();
        };
        m_controller->loginButtonAction();
        m_network.answerLogin(c.record, c.status, c.error);
        // Cleared so that the hook does not fire for later alerts in this round or hold references
        // past it.
        dialogs().onAlert = {};

        ASSERT_EQ(dialogs().alerts.size(), 1);
        EXPECT_EQ(dialogs().alerts.at(0).title, c.title);
        EXPECT_EQ(dialogs().alerts.at(0).message, c.message);
        EXPECT_FALSE(clearedBeforeAlertDismissed);
        EXPECT_EQ(password()->text().isEmpty(), c.passwordCleared);
        EXPECT_EQ(username()->text(), QStringLiteral("dr.smith"));
        expectFormRestored();
        EXPECT_FALSE(m_controller->isSigningIn());
        // Nothing of a failed attempt is stored.
        EXPECT_FALSE(Defaults::get(SettingsKeys::isLoggedIn));
        EXPECT_TRUE(Defaults::get(SettingsKeys::loginServer).isEmpty());
        EXPECT_TRUE(Defaults::get(SettingsKeys::username).isEmpty());
        // A failed check never leads on to the properties request.
        EXPECT_TRUE(m_network.unansweredProperties() == 0);

        // The form is usable again: the next press sends a new check.
        const qsizetype before = m_network.logins.size();
        password()->setText(QStringLiteral("again"));
        m_controller->loginButtonAction();
        EXPECT_EQ(m_network.logins.size(), before + 1);
        // Answers the extra check so that the next round starts with no unanswered login.
        m_network.answerLogin(std::nullopt, 401, std::nullopt);
    }
}

TEST_F(LoginViewControllerTest, UnknownEnvironmentEndsTheAttemptWithTheFormBack)
{
    open();
    type(QStringLiteral("dr.smith"), QStringLiteral("Secret-1!"));
    // Index -1 leaves no environment selected, which must end the attempt with an alert before any
    // request is sent.
    dropdown()->setCurrentIndex(-1);
    m_controller->loginButtonAction();

    ASSERT_EQ(dialogs().alerts.size(), 1);
    EXPECT_EQ(dialogs().alerts.at(0).title, QStringLiteral("Error"));
    EXPECT_EQ(dialogs().alerts.at(0).message, QStringLiteral("Invalid server URL returned. Can't continue"));
    EXPECT_TRUE(m_network.logins.isEmpty());
    expectFormRestored();
    EXPECT_FALSE(m_controller->isSigningIn());

    // The form accepts a valid choice right after, so the failed attempt left no busy state
    // behind.
    dropdown()->setCurrentIndex(0);
    m_controller->loginButtonAction();
    ASSERT_EQ(m_network.logins.size(), 1);
    EXPECT_EQ(m_network.logins.at(0).loginServer, kUsaUrl);
}

TEST_F(LoginViewControllerTest, EnvironmentNamesMapToTheirBaseUrls)
{
    // Only these exact upper-case names resolve; the loop below shows that lower case, "US", an
    // empty name and an unknown region give an empty result.
    EXPECT_EQ(LoginViewController::getLoginServerURL(QStringLiteral("USA")), kUsaUrl);
    EXPECT_EQ(LoginViewController::getLoginServerURL(QStringLiteral("CANADA")), kCanadaUrl);
    EXPECT_EQ(LoginViewController::getLoginServerURL(QStringLiteral("TEST")), kTestUrl);
    // Collects log messages for its lifetime, so the warning for unknown names can be checked.
    LogCapture capture;
    for (const QString& name : {QStringLiteral("usa"), QStringLiteral("US"), QString(), QStringLiteral("EU")}) {
        EXPECT_FALSE(LoginViewController::getLoginServerURL(name)) << name.toStdString();
    }
    EXPECT_TRUE(capture.messages().contains(
        QStringLiteral("Unknown server country passed to setLoginServerURL. This should never happen")));
}

TEST_F(LoginViewControllerTest, SuccessStoresCredentialsAndEnvironmentThenAsksForProperties)
{
    struct Case
    {
        bool rememberOn;
        int environment;
        QString expectedServer;
        QString expectedHost;
    };
    const Case cases[] = {
        {true, 2, kTestUrl, QStringLiteral("127.0.0.1:8443")},
        {false, 1, kCanadaUrl, QStringLiteral("canada.quillmarsh.test")},
    };
    for (const Case& c : cases) {
        UserDefaults::resetForTests();
        dialogs().reset();
        open();
        type(QStringLiteral("dr.smith"), QStringLiteral("Secret-1!"), c.environment);
        remember()->setChecked(c.rememberOn);
        m_controller->loginButtonAction();
        // What was checked is what gets stored, even if the field changes meanwhile.
        password()->setText(QStringLiteral("typed-later"));
        // The record's strength "medium" must end up in settings and in DataManager's credentials.
        m_network.answerLogin(signInRecord(QString(), QStringLiteral("medium")), 200, std::nullopt);

        EXPECT_TRUE(dialogs().alerts.isEmpty());
        EXPECT_EQ(keychainPassword(QStringLiteral("dr.smith")), QStringLiteral("Secret-1!"));
        EXPECT_EQ(Defaults::get(SettingsKeys::username), QStringLiteral("dr.smith"));
        EXPECT_EQ(Defaults::get(SettingsKeys::passwordStrength), QStringLiteral("medium"));
        EXPECT_TRUE(Defaults::get(SettingsKeys::isLoggedIn));
        EXPECT_EQ(Defaults::get(SettingsKeys::remember), c.rememberOn);
        EXPECT_EQ(Defaults::get(SettingsKeys::loginServer), c.expectedServer);
        EXPECT_EQ(Defaults::get(SettingsKeys::wssServer), c.expectedHost);
        // lastLoggedInServer holds the dropdown index, not a URL.
        EXPECT_EQ(Defaults::get(SettingsKeys::lastLoggedInServer), c.environment);
        ASSERT_TRUE(DataManager::shared().userCredentials);
        EXPECT_EQ(*DataManager::shared().userCredentials,
                  (UserData{QStringLiteral("dr.smith"), QStringLiteral("Secret-1!"), QStringLiteral("medium")}));

        // Exactly one properties request, carrying the checked credentials and server and not the
        // text typed later.
        ASSERT_EQ(m_network.unansweredProperties(), 1);
        EXPECT_EQ(m_network.properties.last().username, QStringLiteral("dr.smith"));
        EXPECT_EQ(m_network.properties.last().password, QStringLiteral("Secret-1!"));
        EXPECT_EQ(m_network.properties.last().loginServer, c.expectedServer);
        // The form is back, but the sign-in is not over until the properties are checked.
        expectFormRestored();
        EXPECT_TRUE(m_controller->isSigningIn());
        // A press while the sign-in waits for properties sends no new check.
        m_controller->loginButtonAction();
        EXPECT_EQ(m_network.unansweredLogins(), 0);
        // A disabled account ends this round's sign-in so that the next round starts clean.
        m_network.answerProperties(200, R"({"enabled":"false"})");
    }
}

TEST_F(LoginViewControllerTest, HostOfABaseUrlWithAPath)
{
    // Set after SetUpTestSuite and before opening, so the test depends on the controller reading
    // the variable at sign-in time. The path "/zedu" must not appear in the stored host.
    qputenv("QUILLMARSH_URL_TEST", "https://service.quillmarsh.test/zedu");
    open();
    type(QStringLiteral("dr.smith"), QStringLiteral("Secret-1!"), 2);
    m_controller->loginButtonAction();
    m_network.answerLogin(signInRecord(), 200, std::nullopt);
    // Restored before the expectation, so later tests see the suite's URL whatever the outcome.
    qputenv("QUILLMARSH_URL_TEST", kTestUrl.toUtf8());
    EXPECT_EQ(Defaults::get(SettingsKeys::wssServer), QStringLiteral("service.quillmarsh.test"));
}

TEST_F(LoginViewControllerTest, AccountPropertiesDecideWhetherTheSignInFinishes)
{
    struct Case
    {
        const char* name;
        int status;
        QByteArray body;
        QString title;
        QString message; // empty: the main window opens
        QString topic;
    };
    // Failure messages end in the status as "Optional(200)" or, when no reply came, "nil", as the
    // cases below show.
    const QString failedPrefix = QStringLiteral("Unable to retrieve your account properties. If your internet "
                                                "connection is working, please log out and try again. Response "
                                                "status code: ");
    // Only the string "true" in "enabled" finishes the sign-in. Boolean true fails as unreadable,
    // "True" counts as disabled, a missing key or a 404 gives the critical error, and an HTML body
    // fails as unreadable. "General Medicine" becomes "general_medicine", and no topicEngine gives
    // "veterinary".
    const Case cases[] = {
        {"enabled alone", 200, R"({"enabled":"true"})", {}, {}, QStringLiteral("veterinary")},
        {"with topic",
         200,
         R"({"enabled":"true","topicEngine":"General Medicine"})",
         {},
         {},
         QStringLiteral("general_medicine")},
        {"Boolean enabled", 200, R"({"enabled":true})", "Error", failedPrefix + QStringLiteral("Optional(200)"), {}},
        {"disabled",
         200,
         R"({"enabled":"false"})",
         "Error",
         "Your account is not enabled. Please contact your administrator",
         {}},
        {"capitalised",
         200,
         R"({"enabled":"True"})",
         "Error",
         "Your account is not enabled. Please contact your administrator",
         {}},
        {"no enabled",
         200,
         R"({})",
         "Critical Error",
         "Unable to get account enabled status. Please contact your adminisrator",
         {}},
        {"decodable 404",
         404,
         R"({"message":"nope"})",
         "Critical Error",
         "Unable to get account enabled status. Please contact your adminisrator",
         {}},
        {"HTML 500",
         500,
         "<html>Internal Server Error</html>",
         "Error",
         failedPrefix + QStringLiteral("Optional(500)"),
         {}},
        {"no reply", 0, {}, "Error", failedPrefix + QStringLiteral("nil"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::resetForTests();
        // Closes the previous round's main window so that the count below sees only this round's.
        LoginTestSupport::closeAllWindows();
        openShown();
        dialogs().reset();
        type(QStringLiteral("dr.smith"), QStringLiteral("Secret-1!"));
        m_controller->loginButtonAction();
        m_network.answerLogin(signInRecord(), 200, std::nullopt);
        m_network.answerProperties(c.status, c.body);

        const QWidgetList mainWindows = LoginTestSupport::visibleWindows(QStringLiteral("MainRootWindow"));
        if (c.message.isEmpty()) {
            EXPECT_TRUE(dialogs().alerts.isEmpty());
            EXPECT_EQ(mainWindows.size(), 1);
            EXPECT_FALSE(m_controller->isVisible());
            EXPECT_TRUE(m_controller->hasOpenedMainWindow());
            EXPECT_EQ(Defaults::get(SettingsKeys::userTopic), c.topic);
        } else {
            ASSERT_EQ(dialogs().alerts.size(), 1);
            EXPECT_EQ(dialogs().alerts.at(0).title, c.title);
            EXPECT_EQ(dialogs().alerts.at(0).message, c.message);
            EXPECT_TRUE(mainWindows.isEmpty());
            EXPECT_TRUE(m_controller->isVisible());
            expectFormRestored();
            EXPECT_FALSE(m_controller->isSigningIn());
            // On failure the topic stays at the value the reset left, because the properties were
            // not applied.
            EXPECT_EQ(Defaults::get(SettingsKeys::userTopic), QStringLiteral("general_medicine"));
            // The settings of the accepted check stay as written.
            EXPECT_TRUE(Defaults::get(SettingsKeys::isLoggedIn));
        }
    }
}

TEST_F(LoginViewControllerTest, MainWindowOpensOnceAndEverythingElseCloses)
{
    openShown();
    // An unrelated top-level window, which must close once the main window opens.
    QWidget other;
    other.setObjectName(QStringLiteral("somethingElse"));
    other.show();
    type(QStringLiteral("dr.smith"), QStringLiteral("Secret-1!"));
    m_controller->loginButtonAction();
    m_network.answerLogin(signInRecord(), 200, std::nullopt);
    m_network.answerProperties(200, R"({"enabled":"true"})");
    EXPECT_FALSE(other.isVisible());
    EXPECT_EQ(LoginTestSupport::visibleWindows(QStringLiteral("MainRootWindow")).size(), 1);

    // Repeating the main-window step, the property processing and callLogin must neither open a
    // second main window nor send another check.
    m_controller->showMainWindow();
    m_controller->processAccountProperties(AccountProperties{{}, {}, {}, QStringLiteral("true")});
    m_controller->callLogin(false, false);
    EXPECT_EQ(LoginTestSupport::visibleWindows(QStringLiteral("MainRootWindow")).size(), 1);
    EXPECT_EQ(m_network.logins.size(), 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Forced password change

TEST_F(LoginViewControllerTest, PasswordChangeDemandStoresTheEnvironmentAndOpensTheChangeWindow)
{
    // Both exception names must lead to the same forced change.
    for (const QString& reason :
         {QStringLiteral("PasswordChangeRequiredException"), QStringLiteral("PasswordExpiredException")}) {
        SCOPED_TRACE(reason.toStdString());
        UserDefaults::resetForTests();
        LoginTestSupport::closeAllWindows();
        openShown();
        dialogs().reset();
        bool changeRequiredPosted = false;
        // The observer is held under the controller and captures a local by reference, so it is
        // removed at the end of each round before that local and that controller go away.
        NotificationCenter::shared().addObserver(
            AccountNotificationNames::isChangeRequired, m_controller.get(), [&](const Notification& n) {
                changeRequiredPosted = n.userInfo.value(QStringLiteral("changeRequired")) == QVariant(true);
            });
        type(QStringLiteral("dr.smith"), QStringLiteral("Old-pass1"), 2);
        m_controller->loginButtonAction();
        // A 403 carrying the exception and the strength "weak", which the change window must take
        // over as its requirement.
        m_network.answerLogin(signInRecord(reason, QStringLiteral("weak")), 403, std::nullopt);

        ASSERT_EQ(dialogs().alerts.size(), 1);
        EXPECT_EQ(dialogs().alerts.at(0).title, QStringLiteral("Login Failed"));
        EXPECT_EQ(dialogs().alerts.at(0).message, QStringLiteral("Password Change Required"));
        EXPECT_TRUE(password()->text().isEmpty());
        // The change goes to the environment just checked, also on a first sign-in.
        EXPECT_EQ(Defaults::get(SettingsKeys::loginServer), kTestUrl);
        EXPECT_EQ(Defaults::get(SettingsKeys::wssServer), QStringLiteral("127.0.0.1:8443"));
        EXPECT_EQ(Defaults::get(SettingsKeys::lastLoggedInServer), 2);
        // Not signed in, and no remember choice written, until the change is done. The old
        // password is kept in the keychain and in DataManager for the change request.
        EXPECT_FALSE(Defaults::get(SettingsKeys::isLoggedIn));
        EXPECT_FALSE(Defaults::hasStoredValue(SettingsKeys::remember));
        EXPECT_EQ(Defaults::get(SettingsKeys::passwordStrength), QStringLiteral("weak"));
        EXPECT_EQ(keychainPassword(QStringLiteral("dr.smith")), QStringLiteral("Old-pass1"));
        ASSERT_TRUE(DataManager::shared().userCredentials);
        EXPECT_EQ(DataManager::shared().userCredentials->password, QStringLiteral("Old-pass1"));

        // The window opens on the next turn, placed a quarter into the sign-in window, and is told the change is
        // required.
        EXPECT_FALSE(m_controller->changePasswordWindow());
        // runDue runs the work whose time has come, and only then does the change window exist.
        scheduler().runDue();
        ChangePasswordViewController* change = m_controller->changePasswordWindow();
        ASSERT_NE(change, nullptr);
        EXPECT_TRUE(change->isVisible());
        EXPECT_TRUE(change->changeRequired());
        EXPECT_TRUE(changeRequiredPosted);
        EXPECT_EQ(change->passwordStrengthRequirement(), PasswordStrength::weak);
        // Both windows stay on top, and the sign-in window stays visible behind the change window.
        EXPECT_TRUE(change->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(m_controller->isVisible());
        EXPECT_TRUE(m_controller->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_FALSE(m_controller->isSigningIn());
        EXPECT_EQ(m_network.unansweredProperties(), 0);
        NotificationCenter::shared().removeObservers(m_controller.get());
    }
}

TEST_F(LoginViewControllerTest, ReturnInTheNameGoesOnToThePasswordOrSignsIn)
{
    openShown();
    // With the password empty, Return in the name only moves focus. Once the password is filled,
    // the same key sends the check.
    type(QStringLiteral("dr.smith"), QString());
    username()->setFocus();
    QTest::keyClick(username(), Qt::Key_Return);
    EXPECT_TRUE(m_network.logins.isEmpty());
    EXPECT_EQ(m_controller->focusWidget(), password());

    password()->setText(QStringLiteral("Secret-1!"));
    username()->setFocus();
    QTest::keyClick(username(), Qt::Key_Return);
    EXPECT_EQ(m_network.logins.size(), 1);
}

TEST_F(LoginViewControllerTest, TheChangeWindowOpensCentredOverTheSignInWindow)
{
    openShown();
    m_controller->showPasswordChangeWindow();
    // Advancing by zero runs the work scheduled without delay, which opens the window.
    scheduler().advance(0.0);
    ChangePasswordViewController* change = m_controller->changePasswordWindow();
    ASSERT_NE(change, nullptr);
    // Centres are compared on frame geometry so that window decorations count on both sides.
    const QPointF offset = QRectF(change->frameGeometry()).center() - QRectF(m_controller->frameGeometry()).center();
    // Within the rounding of whole pixels.
    EXPECT_LE(std::abs(offset.x()), 3.0) << offset.x();
    EXPECT_LE(std::abs(offset.y()), 3.0) << offset.y();
    // Drops the observers held under the controller before the fixture destroys it.
    NotificationCenter::shared().removeObservers(m_controller.get());
}

TEST_F(LoginViewControllerTest, ChangeWindowIsPlacedAQuarterIntoTheSignInWindow)
{
    open();
    // Before the window is shown, the position is the fixed 15, 15.
    EXPECT_EQ(m_controller->getCurrentWindowPosition(), QPointF(15.0, 15.0));
    m_controller->setGeometry(100, 120, 700, 350);
    m_controller->show();
    const QRect frame = m_controller->frameGeometry();
    // Derived from the frame, decorations included. A frame of 700 by 350 at 100, 120 would give
    // 275, 207.5.
    EXPECT_EQ(m_controller->getCurrentWindowPosition(),
              QPointF(frame.x() + frame.width() / 4.0, frame.y() + frame.height() / 4.0));
}

// ---------------------------------------------------------------------------------------------------------------
// Saved state and the automatic sign-in

TEST_F(LoginViewControllerTest, SavedStateRoads)
{
    struct Case
    {
        const char* name;
        bool rememberStored;
        bool loggedIn;
        bool passwordRestored;
        bool signsIn;
    };
    // The password is restored only when remember is stored true, and the automatic sign-in runs
    // only when remember and isLoggedIn are both true.
    const Case cases[] = {
        {"stayed signed in", true, true, true, true},
        {"remembered, signed out", true, false, true, false},
        {"not remembered", false, true, false, false},
        {"neither", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::resetForTests();
        keychain().reset();
        dialogs().reset();
        Defaults::set(SettingsKeys::remember, c.rememberStored);
        Defaults::set(SettingsKeys::isLoggedIn, c.loggedIn);
        Defaults::set(SettingsKeys::username, QStringLiteral("dr.smith"));
        Defaults::set(SettingsKeys::loginServer, kCanadaUrl);
        Defaults::set(SettingsKeys::lastLoggedInServer, 1);
        storeInKeychain(QStringLiteral("dr.smith"), QStringLiteral("Saved-1!"));
        const qsizetype sentBefore = m_network.logins.size();

        open();
        EXPECT_EQ(username()->text(), QStringLiteral("dr.smith"));
        EXPECT_EQ(password()->text(), c.passwordRestored ? QStringLiteral("Saved-1!") : QString());
        EXPECT_EQ(remember()->isChecked(), c.rememberStored);
        EXPECT_EQ(dropdown()->currentIndex(), 1);
        // A restored password costs exactly one keychain read, and no read happens otherwise.
        EXPECT_EQ(keychain().calls.size(), c.passwordRestored ? 1 : 0);
        EXPECT_EQ(m_controller->isAutomaticSignInPending(), c.signsIn);
        expectFormRestored();

        // The automatic sign-in fires at exactly one second: nothing at 0.99 s, and the check goes
        // out once the extra 0.01 s passes.
        scheduler().advance(0.99);
        EXPECT_EQ(m_network.logins.size(), sentBefore);
        scheduler().advance(0.01);
        EXPECT_EQ(m_network.logins.size(), sentBefore + (c.signsIn ? 1 : 0));
        if (c.signsIn) {
            EXPECT_EQ(m_network.logins.last().loginServer, kCanadaUrl);
            EXPECT_EQ(m_network.logins.last().password, QStringLiteral("Saved-1!"));
            m_network.answerLogin(std::nullopt, 401, std::nullopt);
        }
        // After a rejected automatic sign-in, five more seconds bring no retry, and at most the
        // one alert for that rejection appears.
        scheduler().advance(5.0);
        EXPECT_EQ(m_network.logins.size(), sentBefore + (c.signsIn ? 1 : 0));
        EXPECT_TRUE(dialogs().alerts.size() <= (c.signsIn ? 1 : 0));
    }
}

TEST_F(LoginViewControllerTest, AutomaticSignInUsesTheSavedServerEvenWhenTheChoiceDiffers)
{
    Defaults::set(SettingsKeys::isLoggedIn, true);
    Defaults::set(SettingsKeys::username, QStringLiteral("dr.smith"));
    Defaults::set(SettingsKeys::loginServer, kTestUrl);
    Defaults::set(SettingsKeys::lastLoggedInServer, 0);
    storeInKeychain(QStringLiteral("dr.smith"), QStringLiteral("Saved-1!"));
    open();
    // The dropdown follows lastLoggedInServer (USA), while the automatic check must use the stored
    // loginServer (the test server).
    EXPECT_EQ(dropdown()->currentIndex(), 0);
    scheduler().advance(1.0);
    ASSERT_EQ(m_network.logins.size(), 1);
    EXPECT_EQ(m_network.logins.at(0).loginServer, kTestUrl);
}

TEST_F(LoginViewControllerTest, AutomaticSignInWaitsForTheKeychain)
{
    Defaults::set(SettingsKeys::isLoggedIn, true);
    Defaults::set(SettingsKeys::username, QStringLiteral("dr.smith"));
    Defaults::set(SettingsKeys::loginServer, kTestUrl);
    storeInKeychain(QStringLiteral("dr.smith"), QStringLiteral("Saved-1!"));
    // A deferred keychain holds its answer until runPending, so three seconds pass with no check
    // while the automatic sign-in stays pending.
    keychain().deferred = true;
    open();
    scheduler().advance(3.0);
    EXPECT_TRUE(m_network.logins.isEmpty());
    EXPECT_TRUE(m_controller->isAutomaticSignInPending());

    keychain().runPending();
    EXPECT_EQ(password()->text(), QStringLiteral("Saved-1!"));
    // The one-second delay counts from the keychain result, not from opening.
    scheduler().advance(1.0);
    ASSERT_EQ(m_network.logins.size(), 1);
    EXPECT_EQ(m_network.logins.at(0).password, QStringLiteral("Saved-1!"));
}

TEST_F(LoginViewControllerTest, RememberedUserWithoutKeychainPasswordStillSignsInAutomatically)
{
    Defaults::set(SettingsKeys::isLoggedIn, true);
    Defaults::set(SettingsKeys::username, QStringLiteral("dr.smith"));
    Defaults::set(SettingsKeys::loginServer, kTestUrl);
    // A missing item and a failing read both give the same single alert, and the automatic sign-in
    // still goes out with an empty password. Defaults are set once outside the loop, so both
    // rounds start from the same saved state.
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "keychain fails" : "no item");
        dialogs().reset();
        keychain().reset();
        keychain().failReads = failing;
        const qsizetype before = m_network.logins.size();
        open();
        ASSERT_EQ(dialogs().alerts.size(), 1);
        EXPECT_EQ(dialogs().alerts.at(0).title, QStringLiteral("Error"));
        EXPECT_EQ(dialogs().alerts.at(0).message,
                  QStringLiteral("Your saved password could not be read from the desktop's keyring. Please type it."));
        EXPECT_EQ(username()->text(), QStringLiteral("dr.smith"));
        EXPECT_TRUE(password()->text().isEmpty());
        scheduler().advance(1.0);
        ASSERT_EQ(m_network.logins.size(), before + 1);
        EXPECT_TRUE(m_network.logins.last().password.isEmpty());
        m_network.answerLogin(std::nullopt, 401, std::nullopt);
    }
}

TEST_F(LoginViewControllerTest, FirstStartShowsAnEmptyFormWithoutComplaint)
{
    open();
    EXPECT_TRUE(dialogs().alerts.isEmpty());
    EXPECT_TRUE(keychain().calls.isEmpty());
    EXPECT_TRUE(username()->text().isEmpty());
    EXPECT_TRUE(password()->text().isEmpty());
    // Remember is checked by default, and no keychain read happens when no user is saved.
    EXPECT_TRUE(remember()->isChecked());
    EXPECT_FALSE(m_controller->isAutomaticSignInPending());
}

TEST_F(LoginViewControllerTest, PressDuringTheAutomaticDelayReplacesIt)
{
    Defaults::set(SettingsKeys::isLoggedIn, true);
    Defaults::set(SettingsKeys::username, QStringLiteral("dr.smith"));
    Defaults::set(SettingsKeys::loginServer, kCanadaUrl);
    // Index 2 is saved while loginServer is Canada, so the server in the press's request shows
    // which one the press used.
    Defaults::set(SettingsKeys::lastLoggedInServer, 2);
    storeInKeychain(QStringLiteral("dr.smith"), QStringLiteral("Saved-1!"));
    open();
    scheduler().advance(0.5);
    m_controller->loginButtonAction();
    EXPECT_FALSE(m_controller->isAutomaticSignInPending());
    ASSERT_EQ(m_network.logins.size(), 1);
    // The press takes the environment choice, not the saved server.
    EXPECT_EQ(m_network.logins.at(0).loginServer, kTestUrl);

    // The cancelled timer must not send a second check later.
    scheduler().advance(2.0);
    EXPECT_EQ(m_network.logins.size(), 1);
    m_network.answerLogin(signInRecord(), 200, std::nullopt);
    m_network.answerProperties(200, R"({"enabled":"true"})");
    EXPECT_EQ(LoginTestSupport::visibleWindows(QStringLiteral("MainRootWindow")).size(), 1);
}

TEST_F(LoginViewControllerTest, InitialEnvironmentFromTheLastSignInOrTheRegion)
{
    struct Case
    {
        std::optional<int> last;
        QLocale locale;
        int index;
    };
    // A stored last environment wins. Without one, a Canadian region chooses index 1 whatever the
    // language, and every other locale, C included, chooses 0. Remember is false so that no
    // keychain read takes part.
    const Case cases[] = {
        {2, QLocale(QLocale::French, QLocale::Canada), 2},
        {0, QLocale(QLocale::English, QLocale::Canada), 0},
        {std::nullopt, QLocale(QLocale::English, QLocale::Canada), 1},
        {std::nullopt, QLocale(QLocale::French, QLocale::Canada), 1},
        {std::nullopt, QLocale(QLocale::English, QLocale::UnitedStates), 0},
        {std::nullopt, QLocale(QLocale::German, QLocale::Germany), 0},
        {std::nullopt, QLocale::c(), 0},
    };
    for (const Case& c : cases) {
        UserDefaults::resetForTests();
        Defaults::set(SettingsKeys::remember, false);
        Defaults::set(SettingsKeys::lastLoggedInServer, c.last);
        QLocale::setDefault(c.locale);
        open();
        EXPECT_EQ(m_controller->getLoginServer(), c.index) << c.locale.name().toStdString();
        EXPECT_EQ(dropdown()->currentIndex(), c.index) << c.locale.name().toStdString();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Launch link

TEST_F(LoginViewControllerTest, LaunchParametersTable)
{
    struct Case
    {
        const char* name;
        LoginViewController::LaunchParameters params;
        bool valid;
        bool signsIn;
        QString user;
        QString pass;
        int index;
    };
    // Cipher text of "dr.smith:Pa55-word", made with the same keys the controller decrypts with.
    const QString good = ecreds(QStringLiteral("dr.smith:Pa55-word"));
    // valid only needs both parameters present and non-empty and a country of US, CA or TEST in
    // any case. signsIn also needs text that decrypts and splits at its first ":" into a non-empty
    // user name and a non-empty password. Every case that does not sign in keeps index 0.
    const Case cases[] = {
        {"TEST", {{"ecreds", good}, {"country", "TEST"}}, true, true, "dr.smith", "Pa55-word", 2},
        {"CA", {{"ecreds", good}, {"country", "CA"}}, true, true, "dr.smith", "Pa55-word", 1},
        {"US", {{"ecreds", good}, {"country", "US"}}, true, true, "dr.smith", "Pa55-word", 0},
        // The code picks its environment in any letter case, as the check accepts it.
        {"ca", {{"ecreds", good}, {"country", "ca"}}, true, true, "dr.smith", "Pa55-word", 1},
        {"test", {{"ecreds", good}, {"country", "test"}}, true, true, "dr.smith", "Pa55-word", 2},
        {"Test", {{"ecreds", good}, {"country", "Test"}}, true, true, "dr.smith", "Pa55-word", 2},
        {"us", {{"ecreds", good}, {"country", "us"}}, true, true, "dr.smith", "Pa55-word", 0},
        {"upper-case cipher text",
         {{"ecreds", good.toUpper()}, {"country", "TEST"}},
         true,
         true,
         "dr.smith",
         "Pa55-word",
         2},
        {"extra parameters",
         {{"ecreds", good}, {"country", "US"}, {"other", "x"}},
         true,
         true,
         "dr.smith",
         "Pa55-word",
         0},
        // A password may hold ":": only the first one separates it from the user name.
        {"colon in password",
         {{"ecreds", ecreds("dr.smith:pa:ss::")}, {"country", "TEST"}},
         true,
         true,
         "dr.smith",
         "pa:ss::",
         2},
        {"missing country", {{"ecreds", good}}, false, false, "", "", 0},
        {"missing ecreds", {{"country", "US"}}, false, false, "", "", 0},
        {"empty ecreds", {{"ecreds", ""}, {"country", "US"}}, false, false, "", "", 0},
        {"empty country", {{"ecreds", good}, {"country", ""}}, false, false, "", "", 0},
        {"other country", {{"ecreds", good}, {"country", "DE"}}, false, false, "", "", 0},
        {"no parameters", {}, false, false, "", "", 0},
        {"not cipher text", {{"ecreds", "zz"}, {"country", "US"}}, true, false, "", "", 0},
        {"wrong block length", {{"ecreds", good.left(30)}, {"country", "US"}}, true, false, "", "", 0},
        {"no colon", {{"ecreds", ecreds("dr.smith")}, {"country", "US"}}, true, false, "", "", 0},
        {"no user name", {{"ecreds", ecreds(":secret")}, {"country", "US"}}, true, false, "", "", 0},
        {"no password", {{"ecreds", ecreds("dr.smith:")}, {"country", "US"}}, true, false, "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::resetForTests();
        // Saved state that the link road must not consult.
        Defaults::set(SettingsKeys::username, QStringLiteral("saved.user"));
        Defaults::set(SettingsKeys::isLoggedIn, true);
        Defaults::set(SettingsKeys::lastLoggedInServer, 1);
        keychain().reset();
        const qsizetype before = m_network.logins.size();

        // true overrides the saved login, so the saved user, sign-in state and index set above
        // must have no effect, and no keychain call may happen.
        open(true, c.params);
        EXPECT_EQ(m_controller->validateLaunchParams(), c.valid);
        EXPECT_EQ(username()->text(), c.user);
        EXPECT_EQ(password()->text(), c.pass);
        EXPECT_EQ(dropdown()->currentIndex(), c.index);
        EXPECT_TRUE(keychain().calls.isEmpty());
        EXPECT_EQ(m_controller->isAutomaticSignInPending(), c.signsIn);
        if (c.signsIn) {
            EXPECT_TRUE(remember()->isChecked());
        }
        expectFormRestored();

        // The link's sign-in fires at 0.5 s: nothing at 0.49 s, and the check goes out after the
        // extra 0.01 s.
        scheduler().advance(0.49);
        EXPECT_EQ(m_network.logins.size(), before);
        scheduler().advance(0.01);
        EXPECT_EQ(m_network.logins.size(), before + (c.signsIn ? 1 : 0));
        if (c.signsIn) {
            EXPECT_EQ(m_network.logins.last().username, c.user);
            EXPECT_EQ(m_network.logins.last().password, c.pass);
            // The credentials go to the environment the link named, and to no other.
            const QString servers[] = {kUsaUrl, kCanadaUrl, kTestUrl};
            EXPECT_EQ(m_network.logins.last().loginServer, servers[c.index]);
            m_network.answerLogin(std::nullopt, 401, std::nullopt);
        }
        // A rejected link sign-in brings no retry.
        scheduler().advance(2.0);
        EXPECT_EQ(m_network.logins.size(), before + (c.signsIn ? 1 : 0));
    }
}

TEST_F(LoginViewControllerTest, LaunchLinkEndsInTheChangeWindowOfTheLinkedEnvironment)
{
    struct Case
    {
        std::optional<LoginCodable> record;
        QString strength;
    };
    const Case cases[] = {
        {signInRecord(QString(), QStringLiteral("medium")), QStringLiteral("medium")},
        // A reply that does not decode still opens the window, with the strong rules.
        {std::nullopt, QStringLiteral("strong")},
    };
    for (const Case& c : cases) {
        UserDefaults::resetForTests();
        LoginTestSupport::closeAllWindows();
        dialogs().reset();
        // A stored USA server that must stay untouched, because nothing of the link is stored
        // before the change.
        Defaults::set(SettingsKeys::loginServer, kUsaUrl);
        open(true, {{QStringLiteral("ecreds"), ecreds(QStringLiteral("dr.smith:Pa55-word"))},
                    {QStringLiteral("country"), QStringLiteral("TEST")}});
        m_controller->show();
        scheduler().advance(0.5);
        // A 200 with or without a record, each of which must lead to the change window and not to
        // the properties request.
        m_network.answerLogin(c.record, 200, std::nullopt);

        EXPECT_TRUE(dialogs().alerts.isEmpty());
        // Nothing of the link is stored until its password change is done.
        EXPECT_FALSE(keychain().contains(DataManager::applicationIdentifier(), QStringLiteral("dr.smith")));
        EXPECT_FALSE(Defaults::hasStoredValue(SettingsKeys::passwordStrength));
        EXPECT_EQ(Defaults::get(SettingsKeys::loginServer), kUsaUrl);
        EXPECT_FALSE(Defaults::hasStoredValue(SettingsKeys::lastLoggedInServer));
        EXPECT_FALSE(DataManager::shared().userCredentials);
        EXPECT_FALSE(Defaults::get(SettingsKeys::isLoggedIn));
        EXPECT_EQ(password()->text(), QStringLiteral("Pa55-word"));
        EXPECT_EQ(m_network.unansweredProperties(), 0);

        // runDue opens the change window from the work the accepted check scheduled.
        scheduler().runDue();
        ChangePasswordViewController* change = m_controller->changePasswordWindow();
        ASSERT_NE(change, nullptr);
        EXPECT_TRUE(change->changeRequired());
        EXPECT_EQ(rawValue(change->passwordStrengthRequirement()), c.strength);
        EXPECT_EQ(LoginTestSupport::visibleWindows(QStringLiteral("MainRootWindow")).size(), 0);

        // The change goes to the linked environment with the link's credentials; once the service took it, the
        // account and its environment are the stored ones.
        const QString fresh = QStringLiteral("Fresh-Pass9!");
        for (const char* name : {"newPassword1", "newPassword2"}) {
            auto* field = change->findChild<QLineEdit*>(QString::fromLatin1(name));
            // setText does not emit textEdited, so the signal is emitted by hand as typing would
            // emit it.
            field->setText(fresh);
            emit field->textEdited(fresh);
        }
        const qsizetype before = m_network.passwordChanges.size();
        // Must send one password change that carries the link's account as the unstored argument.
        change->changePasswordButton();
        ASSERT_EQ(m_network.passwordChanges.size(), before + 1);
        ASSERT_TRUE(m_network.passwordChanges.last().unstored);
        const NetworkService::UnstoredAccount sent = *m_network.passwordChanges.last().unstored;
        EXPECT_EQ(sent.userName, QStringLiteral("dr.smith"));
        EXPECT_EQ(sent.password, QStringLiteral("Pa55-word"));
        EXPECT_EQ(sent.passwordStrength, c.strength);
        EXPECT_EQ(sent.server, kTestUrl);
        // The service client stores the account with this environment, whole, once the change has succeeded.
        EXPECT_EQ(sent.environmentIndex, 2);
        // Answers the change as successful so that the round ends with nothing left waiting.
        m_network.answerPasswordChange(true, 200, QString());
    }
}

TEST_F(LoginViewControllerTest, PressDuringTheLinkDelayKeepsTheForcedChange)
{
    open(true, {{QStringLiteral("ecreds"), ecreds(QStringLiteral("dr.smith:Pa55-word"))},
                {QStringLiteral("country"), QStringLiteral("TEST")}});
    // A press during the link's delay sends the check at once with the link's credentials, and the
    // timer then sends nothing more.
    m_controller->loginButtonAction();
    ASSERT_EQ(m_network.logins.size(), 1);
    scheduler().advance(1.0);
    EXPECT_EQ(m_network.logins.size(), 1);
    // Even a check started by the press must end in the forced change window and never ask for
    // properties.
    m_network.answerLogin(signInRecord(), 200, std::nullopt);
    scheduler().runDue();
    EXPECT_NE(m_controller->changePasswordWindow(), nullptr);
    EXPECT_EQ(m_network.unansweredProperties(), 0);
}

TEST_F(LoginViewControllerTest, LaunchCredentialsNeverReachTheLog)
{
    LogCapture capture;
    const QString secret = QStringLiteral("Top:Secret-42");
    const QString cipher = ecreds(QStringLiteral("dr.smith:") + secret);
    open(true, {{QStringLiteral("ecreds"), cipher}, {QStringLiteral("country"), QStringLiteral("TEST")}});
    scheduler().advance(0.5);
    m_network.answerLogin(std::nullopt, 401, QStringLiteral("FailedLoginException\nInvalid user or password"));

    const QString text = capture.text();
    EXPECT_FALSE(text.isEmpty());
    // Case is ignored because the controller accepts the cipher text in any case. The first 16
    // characters are checked too, so no part of it may appear, and the password must not appear
    // either.
    EXPECT_FALSE(text.contains(cipher, Qt::CaseInsensitive));
    EXPECT_FALSE(text.contains(cipher.left(16), Qt::CaseInsensitive));
    EXPECT_FALSE(text.contains(QStringLiteral("Secret-42")));
    // Only the parameter names are logged, sorted as shown.
    EXPECT_TRUE(text.contains(QStringLiteral("Validating launch parameters: country, ecreds")));
}

TEST_F(LoginViewControllerTest, SpinnerImageLoads)
{
    open();
    QMovie* movie = spinner()->movie();
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->isValid());
    EXPECT_GT(movie->frameCount(), 1);
    ASSERT_TRUE(movie->jumpToFrame(0));
    // The spinner is an animation of more than one frame, with 32 by 32 images.
    EXPECT_EQ(movie->currentImage().size(), QSize(32, 32));
}

// ---------------------------------------------------------------------------------------------------------------
// The form as a window

TEST_F(LoginViewControllerTest, TheButtonsKeepTheirPlacesWhileAnAttemptRuns)
{
    openShown();
    // Lets the layout settle so that the geometry read next is the one a user sees.
    QCoreApplication::processEvents();
    auto* close = outlet<QPushButton>("closeButtonOutlet");
    const QRect closeBefore = close->geometry();
    const QRect signInBefore = loginButton()->geometry();
    type(QStringLiteral("dr.smith"), QStringLiteral("Secret-1!"));
    QTest::mouseClick(loginButton(), Qt::LeftButton);
    // The button is hidden, and processing events gives the layout its chance to move the other
    // buttons.
    ASSERT_TRUE(loginButton()->isHidden());
    QCoreApplication::processEvents();

    // A second click where Sign In was must not land on Close (which quits).
    EXPECT_EQ(close->geometry(), closeBefore);
    EXPECT_FALSE(close->geometry().intersects(signInBefore));
}

TEST_F(LoginViewControllerTest, TheFocusStartsInTheFirstFieldStillToFill)
{
    struct Case
    {
        QString rememberedName;
        const char* focused;
    };
    // Remember is false, so no keychain read runs. An empty saved name puts focus in the name
    // field, and a saved name puts it in the password field.
    const Case cases[] = {{QString(), "username"}, {QStringLiteral("dr.smith"), "password"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focused);
        Defaults::set(SettingsKeys::remember, false);
        Defaults::set(SettingsKeys::username, c.rememberedName);
        open();
        ASSERT_NE(m_controller->focusWidget(), nullptr);
        EXPECT_EQ(m_controller->focusWidget()->objectName(), QLatin1String(c.focused));
    }
}

TEST_F(LoginViewControllerTest, TabRunsFromTheServiceThroughTheFormToSignIn)
{
    open();
    QStringList order;
    QWidget* widget = dropdown();
    // Follows the focus chain eight steps from the dropdown, skipping any widget that does not
    // take Tab focus.
    for (int i = 0; i < 8; ++i) {
        order.append(widget->objectName());
        widget = widget->nextInFocusChain();
        while (widget->focusPolicy() == Qt::NoFocus || !(widget->focusPolicy() & Qt::TabFocus)) {
            widget = widget->nextInFocusChain();
        }
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("serverDropdown"), QStringLiteral("username"),
                                  QStringLiteral("password"), QStringLiteral("rememberPassword"),
                                  QStringLiteral("forgotUsernamePopup"), QStringLiteral("forgotPasswordPopup"),
                                  QStringLiteral("closeButtonOutlet"), QStringLiteral("loginButton")}));
}

TEST_F(LoginViewControllerTest, AfterAFailedSignInTheKeyboardIsBackInTheFieldToFix)
{
    struct Case
    {
        const char* name;
        // Signed in with Space on the Sign In button (which hides while the check runs), else Return in the password.
        bool fromButton;
        QString user;
        int status;
        std::optional<QString> error;
        const char* focused;
    };
    // A rejection puts focus in the emptied password, or in the name when the name is empty. A
    // missing reply keeps the password and its focus, and an untrusted certificate sends focus to
    // the environment choice.
    const Case cases[] = {
        {"rejected: the emptied password", false, QStringLiteral("dr.smith"), 401, QString(), "password"},
        {"rejected after the button: the emptied password", true, QStringLiteral("dr.smith"), 401, QString(),
         "password"},
        {"rejected without a name: the name", false, QString(), 401, QString(), "username"},
        {"no reply: the kept password, to try again", true, QStringLiteral("dr.smith"), 0,
         QStringLiteral("Connection refused"), "password"},
        {"untrusted server: the service choice", false, QStringLiteral("dr.smith"), 0,
         TlsErrors::untrustedCertificateText, "serverDropdown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openShown();
        dialogs().reset();
        // The window is made active before the attempt, so the check below shows that the
        // controller takes it back after the alert.
        m_controller->activateWindow();
        QCoreApplication::processEvents();
        type(c.user, QStringLiteral("Secret-1!"));
        QWidget* start = c.fromButton ? static_cast<QWidget*>(loginButton()) : password();
        start->setFocus();
        // The alert takes the keyboard, as a real one does, and leaves no window of ours active when it goes.
        dialogs().onAlert = [](const FakeDialogs::Alert&) {
            QWidget alert;
            alert.show();
            alert.activateWindow();
            QCoreApplication::processEvents();
        };
        const qsizetype sent = m_network.logins.size();
        // Space presses the focused button, and Return in the password field starts the sign-in.
        QTest::keyClick(start, c.fromButton ? Qt::Key_Space : Qt::Key_Return);
        ASSERT_EQ(m_network.logins.size(), sent + 1);
        m_network.answerLogin(std::nullopt, c.status, c.error);
        dialogs().onAlert = {};
        // Lets the activation and focus changes that follow the answer take effect before the
        // checks.
        QCoreApplication::processEvents();

        ASSERT_EQ(dialogs().alerts.size(), 1);
        EXPECT_EQ(QApplication::activeWindow(), m_controller.get());
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(c.focused));
        // Destroys this round's controller before openShown builds the next.
        m_controller.reset();
    }
}

TEST_F(LoginViewControllerTest, TheFormIsBusyWhileTheKeyringWorks)
{
    // Reading the saved password as the window opens.
    Defaults::set(SettingsKeys::username, QStringLiteral("dr.smith"));
    storeInKeychain(QStringLiteral("dr.smith"), QStringLiteral("Saved-1!"));
    // With the keychain deferred, the form shows the spinner until runPending hands back the saved
    // password.
    keychain().deferred = true;
    open();
    EXPECT_FALSE(spinner()->isHidden());
    keychain().runPending();
    expectFormRestored();

    // Storing the password after the service accepted it.
    type(QStringLiteral("dr.smith"), QStringLiteral("Secret-1!"));
    m_controller->loginButtonAction();
    // After an accepted check, storing the password also runs through the deferred keychain, and
    // the form stays busy until that write finishes.
    m_network.answerLogin(signInRecord(QString(), QStringLiteral("medium")), 200, std::nullopt);
    EXPECT_FALSE(spinner()->isHidden());
    EXPECT_TRUE(loginButton()->isHidden());
    keychain().runPending();
    expectFormRestored();
}

TEST_F(LoginViewControllerTest, WithoutAKeyringTheUserIsSignedInForThisRunOnly)
{
    // Failing writes mean the accepted password cannot be saved, even with remember checked.
    keychain().failWrites = true;
    open();
    type(QStringLiteral("dr.smith"), QStringLiteral("Secret-1!"));
    remember()->setChecked(true);
    m_controller->loginButtonAction();
    m_network.answerLogin(signInRecord(QString(), QStringLiteral("medium")), 200, std::nullopt);

    // Told once that the password will not be remembered...
    ASSERT_EQ(dialogs().alerts.size(), 1);
    EXPECT_TRUE(dialogs().alerts.at(0).message.contains(QStringLiteral("will not remember")));
    // ...signed in all the same, but "stay signed in" is not kept: nothing could sign in by itself next time.
    EXPECT_TRUE(Defaults::get(SettingsKeys::isLoggedIn));
    EXPECT_FALSE(Defaults::get(SettingsKeys::remember));
    // The properties request is still sent, so the sign-in carries on for this run.
    EXPECT_EQ(m_network.unansweredProperties(), 1);
}
