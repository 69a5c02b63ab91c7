#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "AccountRoutes.h"
#include "FakeDialogs.h"
#include "FakeKeychain.h"
#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "StandInHarness.h"
#include "ZeduStandIn.h"
#include "account/ChangePasswordViewController.h"
#include "account/ForgotPassword.h"
#include "account/ForgotUsername.h"
#include "account/LoginViewController.h"
#include "account/Popover.h"
#include "core/CredentialCipher.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/NetworkHeadersHelper.h"
#include "core/NetworkMonitor.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"

namespace {

const QString kUser = QStringLiteral("dr.smith");
const QString kPassword = QStringLiteral("Secret-123!A");
constexpr int kTestEnvironment = 2;

// Waits for real network traffic; the fake clock's due work (zero-delay steps) runs meanwhile, time never moves.
bool spinUntil(const std::function<bool()>& done)
{
    // Fifteen seconds of real time at most; the fake scheduler's clock never moves here, so a step
    // that waits for time must be released with advance() before calling this.
    QDeadlineTimer deadline(15000);
    while (!done() && !deadline.hasExpired()) {
        // Each pass is capped at 20 ms so the condition and the deadline are checked often.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        FakePlatform::current().fakeScheduler().runDue();
    }
    // Checked once more, so a condition met on the last pass still counts as success.
    return done();
}

void drainEvents()
{
    // Twenty passes let chains of posted events, where one handler posts the next, settle; this
    // does not wait for network replies.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

bool mainWindowIsOpen()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Found by object name rather than type, so any visible top-level widget named
        // MainRootWindow counts.
        if (window->isVisible() && window->objectName() == QLatin1String("MainRootWindow")) {
            return true;
        }
    }
    return false;
}

void closeAllWindows()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            window->close();
        }
    }
    // Windows closed above may have been scheduled for deletion; flushing DeferredDelete destroys
    // them now, so the next case starts without stale windows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class SignInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed first; its address is kept for dialogs(), keychainPassword() and the scheduler
        // calls in the tests.
        m_platform = &FakePlatform::installFresh();
        UserDefaults::resetForTests();
        DataManager::shared().resetForTesting();
        // The launch-link tests dereference aesKeys to encrypt the link's credentials, so the keys
        // are loaded again after each reset.
        DataManager::shared().loadAESKeys();
        NetworkMonitor::shared().resetForTesting();
        NetworkMonitor::shared().startMonitoring();

        // A fatal failure here ends SetUp early; TwoServicesTest checks HasFatalFailure before
        // building on it.
        ASSERT_TRUE(m_standIn.start()) << m_standIn.errorString().toStdString();
        m_standIn.exportEnvironment();
        StandInAccount account = m_standIn.addAccount(kUser, kPassword);
        // The first test expects this property back as the stored topic "general_medicine",
        // lower-cased with the space turned into an underscore.
        account.properties.insert(QStringLiteral("topicEngine"), QStringLiteral("General Medicine"));
        stand().accounts().add(account);
        addAccount(QStringLiteral("must.change"), [](StandInAccount& a) { a.changeRequired = true; });
        addAccount(QStringLiteral("expired.user"), [](StandInAccount& a) { a.expired = true; });
        addAccount(QStringLiteral("disabled.user"), [](StandInAccount& a) { a.enabled = false; });
        addAccount(QStringLiteral("locked.user"),
                   [](StandInAccount& a) { a.loginError = QStringLiteral("AccountLockoutException"); });
    }
    void TearDown() override
    {
        // The sign-in controller goes first; closeAllWindows and drainEvents then deal with the
        // windows and events it leaves behind.
        m_login.reset();
        closeAllWindows();
        drainEvents();
        DataManager::shared().resetForTesting();
    }

    void addAccount(const QString& user, const std::function<void(StandInAccount&)>& change)
    {
        StandInAccount account;
        account.user = user;
        account.password = kPassword;
        change(account);
        stand().accounts().add(account);
    }

    // Replacing m_login destroys any earlier window. launchedViaURL goes to setOverrideSavedLogin
    // and params carries link values such as ecreds and country.
    LoginViewController& open(bool launchedViaURL = false, const LoginViewController::LaunchParameters& params = {})
    {
        m_login = std::make_unique<LoginViewController>();
        m_login->setOverrideSavedLogin(launchedViaURL);
        m_login->setLaunchParams(params);
        m_login->resize(700, 350);
        m_login->show();
        return *m_login;
    }
    // Looks a child up by object name; a missing one is recorded as a non-fatal failure that names
    // it, and the pointer is returned as found.
    template <typename T> static T* outlet(QWidget* view, const char* name)
    {
        T* widget = view->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void signInByHand(const QString& user, const QString& password)
    {
        outlet<QComboBox>(m_login.get(), "serverDropdown")->setCurrentIndex(kTestEnvironment);
        outlet<QLineEdit>(m_login.get(), "username")->setText(user);
        outlet<QLineEdit>(m_login.get(), "password")->setText(password);
        QTest::mouseClick(outlet<QPushButton>(m_login.get(), "loginButton"), Qt::LeftButton);
    }
    // Types into a change-password field as a user would.
    static void edit(QLineEdit* field, const QString& text)
    {
        field->setText(text);
        // setText does not emit textEdited, which fires only for user edits; emitting it by hand
        // runs whatever the window connected to it, which the tests rely on to enable the send
        // button.
        emit field->textEdited(text);
    }

    ZeduStandIn& stand() { return m_standIn.service(); }
    FakeDialogs& dialogs() { return m_platform->fakeDialogs(); }
    QString keychainPassword(const QString& user)
    {
        // Reads the fake keychain entry stored under the application identifier and the given user
        // name.
        return m_platform->fakeKeychain().secret(DataManager::applicationIdentifier(), user);
    }

    FakePlatform* m_platform = nullptr;
    StandInHarness m_standIn;
    // Null until open() is called; reset in TearDown and in TwoServicesTest::startOver.
    std::unique_ptr<LoginViewController> m_login;
};

} // namespace

TEST_F(SignInTest, SignsInByHandAndReachesTheMainWindow)
{
    open();
    signInByHand(kUser, kPassword);
    // Fatal, because every later check assumes the sign-in finished.
    ASSERT_TRUE(spinUntil([] { return mainWindowIsOpen(); }));
    drainEvents();

    EXPECT_TRUE(dialogs().alerts.isEmpty());
    EXPECT_FALSE(m_login->isVisible());
    EXPECT_EQ(Defaults::get(SettingsKeys::loginServer), m_standIn.baseUrlText());
    EXPECT_EQ(Defaults::get(SettingsKeys::wssServer), m_standIn.baseUrl().authority());
    EXPECT_EQ(Defaults::get(SettingsKeys::lastLoggedInServer), kTestEnvironment);
    EXPECT_TRUE(Defaults::get(SettingsKeys::isLoggedIn));
    EXPECT_EQ(Defaults::get(SettingsKeys::userTopic), QStringLiteral("general_medicine"));
    EXPECT_EQ(keychainPassword(kUser), kPassword);

    // The check and the properties request both carry the typed credentials.
    const QByteArray typed = NetworkHeadersHelper::basicAuthorization(kUser, kPassword).toUtf8();
    // Exactly one login request: the check is not repeated before reaching the main window.
    ASSERT_EQ(stand().requests(AccountRoutes::Login).size(), 1);
    EXPECT_EQ(stand().requests(AccountRoutes::Login).at(0).header("Authorization"), typed);
    const auto properties = stand().requests(AccountRoutes::AccountPropertiesGet);
    ASSERT_EQ(properties.size(), 1);
    // The account's user name is placed in the path, here between accounts/ and /properties.
    EXPECT_EQ(properties.at(0).path, "/SCVmcServices/rest/accounts/dr.smith/properties");
    EXPECT_EQ(properties.at(0).header("Authorization"), typed);
    EXPECT_EQ(properties.at(0).header("Accept"), "application/json");
}

TEST_F(SignInTest, ResponseStatusTableOverTls)
{
    // One row per reply the service can give; arrange sets up a fault for that row only, and
    // opensChangeWindow says whether a forced password change follows.
    struct Case
    {
        const char* name;
        QString user;
        QString password;
        std::function<void()> arrange;
        QString title;
        QString message;
        bool opensChangeWindow;
    };
    const Case cases[] = {
        {"wrong password", kUser, QStringLiteral("nope"), [] {}, "Login Failed", "Invalid username or password", false},
        {"change required", QStringLiteral("must.change"), kPassword, [] {}, "Login Failed", "Password Change Required",
         true},
        {"expired", QStringLiteral("expired.user"), kPassword, [] {}, "Login Failed", "Password Change Required", true},
        {"locked", QStringLiteral("locked.user"), kPassword, [] {}, "Login Error",
         "Your account has been temprarily locked out. Please wait 15 minutes or reset your password", false},
        {"disabled", QStringLiteral("disabled.user"), kPassword, [] {}, "Error",
         "Your account is not enabled. Please contact your administrator", false},
        {"service error", kUser, kPassword,
         [this] { stand().setFault(AccountRoutes::Login, StandInFault::reply(500, "Service down").only(1)); },
         "Login Error", "Unknown Login Error", false},
        // Every try is dropped: the HTTP stack retries a request whose kept-alive connection closed.
        {"dropped", kUser, kPassword, [this] { stand().setFault(AccountRoutes::Login, StandInFault::drop()); },
         "Login Error", "No reply from the server. Please check your internet connection and try again", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::resetForTests();
        closeAllWindows();
        dialogs().reset();
        stand().clear();
        c.arrange();
        // Opening again destroys the previous row's sign-in window.
        open();
        signInByHand(c.user, c.password);
        // Both conditions are needed: the alert can appear before the controller has left its
        // signing-in state.
        ASSERT_TRUE(spinUntil([this] { return !dialogs().alerts.isEmpty() && !m_login->isSigningIn(); }));
        drainEvents();
        // Runs zero-delay steps queued by the events just drained, so the checks below see the
        // window's final state.
        FakePlatform::current().fakeScheduler().runDue();

        ASSERT_EQ(dialogs().alerts.size(), 1);
        EXPECT_EQ(dialogs().alerts.at(0).title, c.title);
        EXPECT_EQ(dialogs().alerts.at(0).message, c.message);
        EXPECT_FALSE(mainWindowIsOpen());
        EXPECT_TRUE(m_login->isVisible());
        // After any failure the sign-in button is shown again, so the user can retry.
        EXPECT_FALSE(outlet<QPushButton>(m_login.get(), "loginButton")->isHidden());
        EXPECT_EQ(m_login->changePasswordWindow() != nullptr, c.opensChangeWindow);
        if (c.opensChangeWindow) {
            EXPECT_TRUE(m_login->changePasswordWindow()->changeRequired());
            // A forced change stores the chosen server even though the sign-in did not finish.
            EXPECT_EQ(Defaults::get(SettingsKeys::loginServer), m_standIn.baseUrlText());
            EXPECT_EQ(Defaults::get(SettingsKeys::lastLoggedInServer), kTestEnvironment);
        }
    }
}

TEST_F(SignInTest, AServerCertificateThatIsNotTrustedIsNamedAsSuch)
{
    // The stand-in's CA is not trusted here: the handshake fails before the credentials could go out.
    qunsetenv("QUILLMARSH_EXTRA_CA");
    open();
    signInByHand(kUser, kPassword);
    ASSERT_TRUE(spinUntil([this] { return !dialogs().alerts.isEmpty() && !m_login->isSigningIn(); }));
    ASSERT_EQ(dialogs().alerts.size(), 1);
    EXPECT_EQ(dialogs().alerts.at(0).title, QStringLiteral("Login Error"));
    EXPECT_EQ(dialogs().alerts.at(0).message, LoginViewController::untrustedCertificateMessage);
    // No login request was recorded, because the handshake failed before any HTTP request was
    // sent.
    EXPECT_TRUE(stand().requests(AccountRoutes::Login).isEmpty());
    EXPECT_FALSE(mainWindowIsOpen());
}

TEST_F(SignInTest, StaysSignedInAcrossStarts)
{
    // These settings and the keychain entry stand for an earlier run that signed in with remember
    // on.
    Defaults::set(SettingsKeys::remember, true);
    Defaults::set(SettingsKeys::isLoggedIn, true);
    Defaults::set(SettingsKeys::username, kUser);
    Defaults::set(SettingsKeys::loginServer, m_standIn.baseUrlText());
    Defaults::set(SettingsKeys::lastLoggedInServer, kTestEnvironment);
    m_platform->fakeKeychain().store(DataManager::applicationIdentifier(), kUser, kPassword);

    open();
    drainEvents();
    // Nothing is sent at once: the automatic sign-in waits on the fake clock.
    EXPECT_TRUE(stand().requests(AccountRoutes::Login).isEmpty());
    // Moving the fake clock makes the delayed sign-in due; spinUntil then runs it and waits for
    // the reply.
    m_platform->fakeScheduler().advance(1.0);
    ASSERT_TRUE(spinUntil([] { return mainWindowIsOpen(); }));
    EXPECT_EQ(stand().requests(AccountRoutes::Login).size(), 1);
    EXPECT_TRUE(dialogs().alerts.isEmpty());
}

TEST_F(SignInTest, LaunchLinkLeadsToAForcedChangeThatReachesTheService)
{
    // The link carries user:password encrypted with the application's own AES key and IV, as built
    // on the next line.
    const AESCredentialKeys keys = *DataManager::shared().aesKeys;
    const QString ecreds = CredentialCipher::aesEncrypt(kUser + QLatin1Char(':') + kPassword, keys.key, keys.iv).text;
    // An earlier sign-in to another environment must not receive the change.
    Defaults::set(SettingsKeys::loginServer, QStringLiteral("https://elsewhere.quillmarsh.test"));
    // launchedViaURL is true, so the link's credentials replace any saved login.
    open(true, {{QStringLiteral("ecreds"), ecreds}, {QStringLiteral("country"), QStringLiteral("TEST")}});
    // Half a unit on the fake clock makes the link's delayed sign-in due.
    m_platform->fakeScheduler().advance(0.5);
    ASSERT_TRUE(spinUntil([this] { return m_login->changePasswordWindow() != nullptr; }));
    // Nothing of the link is stored before its change is done.
    EXPECT_EQ(Defaults::get(SettingsKeys::loginServer), QStringLiteral("https://elsewhere.quillmarsh.test"));
    // The account properties are not read while the change is pending.
    EXPECT_TRUE(stand().requests(AccountRoutes::AccountPropertiesGet).isEmpty());

    ChangePasswordViewController* change = m_login->changePasswordWindow();
    ASSERT_TRUE(change->changeRequired());
    // In this forced change the old password cannot be edited, so the user sets only the new one.
    EXPECT_FALSE(outlet<QLineEdit>(change, "oldPassword")->isEnabled());

    // Rated 1 by the window, so it may be sent, but the service holds it to all of the strong rules.
    const QString weakish = QStringLiteral("abcdefg1");
    edit(outlet<QLineEdit>(change, "newPassword1"), weakish);
    edit(outlet<QLineEdit>(change, "newPassword2"), weakish);
    auto* send = outlet<QPushButton>(change, "changePasswordOutlet");
    ASSERT_TRUE(send->isEnabled());
    // Two quick clicks still send one change request, as the count below shows.
    QTest::mouseClick(send, Qt::LeftButton);
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return !dialogs().alerts.isEmpty(); }));
    EXPECT_EQ(stand().requests(AccountRoutes::PasswordChange).size(), 1);
    // The service's refusal text is shown after the window's own prefix.
    EXPECT_EQ(dialogs().alerts.at(0).message,
              QStringLiteral("Error updating password - Password must contain a special character."));
    // After a refused change the window stays open, so the user can try another password.
    EXPECT_TRUE(change->isVisible());

    dialogs().reset();
    const QString strong = QStringLiteral("Fresh-Pass9!");
    edit(outlet<QLineEdit>(change, "newPassword1"), strong);
    edit(outlet<QLineEdit>(change, "newPassword2"), strong);
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return !dialogs().alerts.isEmpty(); }));
    drainEvents();
    EXPECT_EQ(dialogs().alerts.at(0).title, QStringLiteral("Success"));

    const auto changes = stand().requests(AccountRoutes::PasswordChange);
    // Two requests in all: the refused one and this accepted one.
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.at(1).method, "PUT");
    // The link's forced change authorises with the link's credentials.
    EXPECT_EQ(changes.at(1).header("Authorization"),
              NetworkHeadersHelper::basicAuthorization(kUser, kPassword).toUtf8());
    EXPECT_EQ(QJsonDocument::fromJson(changes.at(1).body).object().value(QStringLiteral("password")).toString(),
              strong);
    // The accepted password is now the account's password on the service and in the fake keychain,
    // and the link's server is stored only now.
    EXPECT_EQ(stand().accounts().find(kUser)->password, strong);
    EXPECT_EQ(keychainPassword(kUser), strong);
    EXPECT_EQ(Defaults::get(SettingsKeys::loginServer), m_standIn.baseUrlText());
    EXPECT_TRUE(m_login->isVisible());
    // After a successful change the change window is gone while the sign-in window stays open.
    EXPECT_EQ(m_login->changePasswordWindow(), nullptr);
}

TEST_F(SignInTest, RecoveryRequestsReachTheChosenEnvironment)
{
    open();
    // The environment and user name come from the sign-in window; the forgot-password request
    // sends this user name.
    outlet<QComboBox>(m_login.get(), "serverDropdown")->setCurrentIndex(kTestEnvironment);
    outlet<QLineEdit>(m_login.get(), "username")->setText(kUser);

    m_login->showForgotUsernamePopup();
    // The popup opens after a delay on the fake clock; 0.2 makes it due.
    m_platform->fakeScheduler().advance(0.2);
    ForgotUsername* names = m_login->forgotUsernameController();
    ASSERT_NE(names, nullptr);
    // Typed key by key, so the "+" in the address has to survive encoding into the query.
    QTest::keyClicks(outlet<QLineEdit>(names, "userEmail"), QStringLiteral("dr+smith@example.test"));
    QTest::mouseClick(outlet<QPushButton>(names, "clickOk"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return dialogs().alerts.size() == 1; }));
    EXPECT_EQ(dialogs().alerts.at(0).title, QStringLiteral("Success!"));
    // Closed before the next popup opens.
    names->popover()->close();

    m_login->showForgotPasswordPopup();
    m_platform->fakeScheduler().advance(0.2);
    ForgotPassword* passwords = m_login->forgotPasswordController();
    ASSERT_NE(passwords, nullptr);
    // Only a click is needed: the user name comes from the sign-in window.
    QTest::mouseClick(outlet<QPushButton>(passwords, "clickOk"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return dialogs().alerts.size() == 2; }));
    EXPECT_EQ(dialogs().alerts.at(1).title, QStringLiteral("Success!"));

    // The address travels in the query, the user name in a form body.
    const auto get = stand().requests(AccountRoutes::RecoveryGet);
    ASSERT_EQ(get.size(), 1);
    EXPECT_EQ(get.at(0).path, "/SCVmcServices/rest/recovery");
    EXPECT_TRUE(get.at(0).body.isEmpty());
    const auto post = stand().requests(AccountRoutes::RecoveryPost);
    ASSERT_EQ(post.size(), 1);
    EXPECT_TRUE(post.at(0).query.isEmpty());
    EXPECT_EQ(post.at(0).header("Content-Type"), "application/x-www-form-urlencoded");
    // Nobody is signed in: the service sees empty credentials, as it always has.
    for (const StandInRequest& request : {get.at(0), post.at(0)}) {
        EXPECT_EQ(request.header("Accept"), "application/json");
        // An Authorization header is present but built from an empty user and password.
        EXPECT_EQ(request.header("Authorization"), NetworkHeadersHelper::basicAuthorization({}, {}).toUtf8());
    }
    const QList<QPair<QString, QString>> expected{{QStringLiteral("email"), QStringLiteral("dr+smith@example.test")},
                                                  {QStringLiteral("username"), kUser}};
    EXPECT_EQ(stand().accounts().recoveryRequests(), expected);

    // A refusal of the service is the popover's failure alert.
    stand().setFault(AccountRoutes::RecoveryPost, StandInFault::reply(404, "Unknown user"));
    QTest::mouseClick(outlet<QPushButton>(passwords, "clickOk"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return dialogs().alerts.size() == 3; }));
    EXPECT_EQ(dialogs().alerts.at(2).message, QStringLiteral("Error sending password recovery email"));
}

namespace {

constexpr int kCanadaEnvironment = 1;

// The TEST environment on the fixture's stand-in and the CANADA one on a second stand-in, both trusted.
class TwoServicesTest : public SignInTest
{
protected:
    void SetUp() override
    {
        SignInTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(m_other.start()) << m_other.errorString().toStdString();
        m_other.addAccount(kUser, kPassword);
        // A successful change alters the account on the service: each such case has an account of its own.
        m_other.addAccount(QStringLiteral("link.user"), kPassword);
        m_other.addAccount(QStringLiteral("link.late"), kPassword);
        // Built by hand so that changeRequired can be set before the account is added.
        StandInAccount mustChange;
        mustChange.user = QStringLiteral("link.change");
        mustChange.password = kPassword;
        mustChange.changeRequired = true;
        other().accounts().add(mustChange);

        ASSERT_TRUE(m_dir.isValid());
        QFile both(m_dir.filePath(QStringLiteral("both.pem")));
        QFile first(m_standIn.caPath());
        QFile second(m_other.caPath());
        ASSERT_TRUE(both.open(QIODevice::WriteOnly) && first.open(QIODevice::ReadOnly) &&
                    second.open(QIODevice::ReadOnly));
        // The newline keeps the end of the first certificate apart from the start of the second.
        both.write(first.readAll() + '\n' + second.readAll());
        both.close();
        // The value and whether it was set are both kept, so TearDown can restore an empty value
        // and an unset variable as they were.
        m_savedCanada = qgetenv("QUILLMARSH_URL_CANADA");
        m_hadCanada = qEnvironmentVariableIsSet("QUILLMARSH_URL_CANADA");
        qputenv("QUILLMARSH_URL_CANADA", m_other.baseUrlText().toUtf8());
        // The fixture's stand-in puts the variable back as it found it when it stops.
        qputenv("QUILLMARSH_EXTRA_CA", QFile::encodeName(both.fileName()));
    }
    void TearDown() override
    {
        // The base class runs first, then the CANADA variable is put back as it was before SetUp.
        SignInTest::TearDown();
        if (m_hadCanada) {
            qputenv("QUILLMARSH_URL_CANADA", m_savedCanada);
        } else {
            qunsetenv("QUILLMARSH_URL_CANADA");
        }
    }
    ZeduStandIn& other() { return m_other.service(); }
    // Forgets the windows, the alerts, the requests and the signed-in user of the last round.
    void startOver()
    {
        m_login.reset();
        closeAllWindows();
        drainEvents();
        dialogs().reset();
        stand().clear();
        other().clear();
        // Dropping the signed-in credentials keeps the last round's user from being used by the
        // next round's requests.
        DataManager::shared().userCredentials.reset();
    }
    // The Authorization value expected for a user and password, as raw bytes.
    static QByteArray basic(const QString& user, const QString& password)
    {
        return NetworkHeadersHelper::basicAuthorization(user, password).toUtf8();
    }

    StandInHarness m_other;
    QTemporaryDir m_dir;
    QByteArray m_savedCanada;
    bool m_hadCanada = false;
};

} // namespace

TEST_F(TwoServicesTest, RecoveryCarriesStoredCredentialsOnlyToTheServiceTheyWereStoredFor)
{
    // Sign-ins that leave the sign-in window open with the credentials stored for TEST.
    struct Road
    {
        const char* name;
        QString user;
        std::function<void()> arrange;
    };
    const Road roads[] = {
        {"account not enabled", QStringLiteral("disabled.user"), [] {}},
        {"properties not read", kUser,
         [this] { stand().setFault(AccountRoutes::AccountPropertiesGet, StandInFault::reply(500, "down")); }},
        {"password change forced", QStringLiteral("must.change"), [] {}},
    };
    // One recovery request per row: which popup, which environment is chosen, and whether the
    // stored credentials should go with it.
    struct Ask
    {
        const char* name;
        bool password;
        int environment;
        bool carriesCredentials;
    };
    const Ask asks[] = {
        {"password, other service", true, kCanadaEnvironment, false},
        {"user name, other service", false, kCanadaEnvironment, false},
        {"password, same service", true, kTestEnvironment, true},
        {"user name, same service", false, kTestEnvironment, true},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        UserDefaults::resetForTests();
        startOver();
        road.arrange();
        open();
        signInByHand(road.user, kPassword);
        ASSERT_TRUE(spinUntil([this] { return !dialogs().alerts.isEmpty() && !m_login->isSigningIn(); }));
        drainEvents();
        ASSERT_FALSE(mainWindowIsOpen());
        ASSERT_EQ(Defaults::get(SettingsKeys::loginServer), m_standIn.baseUrlText());

        for (const Ask& ask : asks) {
            SCOPED_TRACE(ask.name);
            dialogs().reset();
            outlet<QComboBox>(m_login.get(), "serverDropdown")->setCurrentIndex(ask.environment);
            ZeduStandIn& asked = ask.environment == kTestEnvironment ? stand() : other();
            const QString route = ask.password ? AccountRoutes::RecoveryPost : AccountRoutes::RecoveryGet;
            // Requests pile up over the four rows of a road, so only the growth by one is checked.
            const qsizetype before = asked.requests(route).size();
            if (ask.password) {
                m_login->showForgotPasswordPopup();
                // The popups' own delay is used, so each popup is due on the fake clock before it
                // is looked up.
                m_platform->fakeScheduler().advance(LoginViewController::popoverDelay);
                ForgotPassword* popover = m_login->forgotPasswordController();
                ASSERT_NE(popover, nullptr);
                QTest::mouseClick(outlet<QPushButton>(popover, "clickOk"), Qt::LeftButton);
                ASSERT_TRUE(spinUntil([this] { return !dialogs().alerts.isEmpty(); }));
                popover->popover()->close();
            } else {
                m_login->showForgotUsernamePopup();
                m_platform->fakeScheduler().advance(LoginViewController::popoverDelay);
                ForgotUsername* popover = m_login->forgotUsernameController();
                ASSERT_NE(popover, nullptr);
                QTest::keyClicks(outlet<QLineEdit>(popover, "userEmail"), QStringLiteral("dr@example.test"));
                QTest::mouseClick(outlet<QPushButton>(popover, "clickOk"), Qt::LeftButton);
                ASSERT_TRUE(spinUntil([this] { return !dialogs().alerts.isEmpty(); }));
                popover->popover()->close();
            }
            EXPECT_EQ(dialogs().alerts.at(0).title, QStringLiteral("Success!"));
            const QList<StandInRequest> made = asked.requests(route);
            ASSERT_EQ(made.size(), before + 1);
            // The stored credentials go only to the service they were stored for.
            EXPECT_EQ(made.last().hasHeader("Authorization"), ask.carriesCredentials);
            if (ask.carriesCredentials) {
                EXPECT_EQ(made.last().header("Authorization"), basic(road.user, kPassword));
            }
            EXPECT_EQ(made.last().header("Accept"), "application/json");
        }
    }
}

TEST_F(TwoServicesTest, ALaunchLinkAccountIsRememberedOnlyOnceItsPasswordChangeIsDone)
{
    const QString fresh = QStringLiteral("Fresh-Pass9!");
    struct Case
    {
        const char* name;
        QString linkUser;
        bool changeDone;
        // The user closes the change window while the change is on its way.
        bool closedWhileSent;
    };
    const Case cases[] = {
        {"change asked by the link, cancelled", QStringLiteral("link.user"), false, false},
        {"change required by the service, cancelled", QStringLiteral("link.change"), false, false},
        {"change asked by the link, done", QStringLiteral("link.user"), true, false},
        {"change asked by the link, done after its window closed", QStringLiteral("link.late"), true, true},
    };
    // Read once: the key and IV are the same for every case.
    const AESCredentialKeys keys = *DataManager::shared().aesKeys;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::resetForTests();
        startOver();
        // Each case starts with only the TEST entry stored below.
        m_platform->fakeKeychain().reset();
        // An earlier run signed in to TEST and stayed signed in.
        Defaults::set(SettingsKeys::remember, true);
        Defaults::set(SettingsKeys::isLoggedIn, true);
        Defaults::set(SettingsKeys::username, kUser);
        // The earlier run left a strong rating for its password.
        Defaults::set(SettingsKeys::passwordStrength, QStringLiteral("strong"));
        Defaults::set(SettingsKeys::loginServer, m_standIn.baseUrlText());
        Defaults::set(SettingsKeys::lastLoggedInServer, kTestEnvironment);
        m_platform->fakeKeychain().store(DataManager::applicationIdentifier(), kUser, kPassword);

        const QString ecreds =
            CredentialCipher::aesEncrypt(c.linkUser + QLatin1Char(':') + kPassword, keys.key, keys.iv).text;
        open(true, {{QStringLiteral("ecreds"), ecreds}, {QStringLiteral("country"), QStringLiteral("CA")}});
        // Makes the link's delayed sign-in due on the fake clock.
        m_platform->fakeScheduler().advance(LoginViewController::launchLinkSignInDelay);
        ASSERT_TRUE(spinUntil([this] { return m_login->changePasswordWindow() != nullptr; }));
        drainEvents();
        ChangePasswordViewController* change = m_login->changePasswordWindow();
        ASSERT_TRUE(change->changeRequired());
        if (c.changeDone) {
            edit(outlet<QLineEdit>(change, "newPassword1"), fresh);
            edit(outlet<QLineEdit>(change, "newPassword2"), fresh);
            dialogs().reset();
            if (c.closedWhileSent) {
                other().setFault(AccountRoutes::PasswordChange, StandInFault::noAnswer());
            }
            QTest::mouseClick(outlet<QPushButton>(change, "changePasswordOutlet"), Qt::LeftButton);
            if (c.closedWhileSent) {
                ASSERT_TRUE(spinUntil([this] { return other().heldCount() == 1; }));
                // Escape closes the change window while the request is still unanswered.
                QTest::keyClick(change, Qt::Key_Escape);
                drainEvents();
                ASSERT_EQ(m_login->changePasswordWindow(), nullptr);
                other().clearFault(AccountRoutes::PasswordChange);
                // The reply now arrives after the window has closed and is still expected to bring
                // the Success alert.
                other().releaseHeld();
            }
            ASSERT_TRUE(spinUntil([this] { return !dialogs().alerts.isEmpty(); }));
            EXPECT_EQ(dialogs().alerts.at(0).title, QStringLiteral("Success"));
            // The change went to the link's service, with the link's credentials.
            const QList<StandInRequest> changes = other().requests(AccountRoutes::PasswordChange);
            ASSERT_EQ(changes.size(), 1);
            EXPECT_EQ(changes.at(0).header("Authorization"), basic(c.linkUser, kPassword));
            EXPECT_TRUE(stand().requests(AccountRoutes::PasswordChange).isEmpty());
        } else {
            QTest::keyClick(change, Qt::Key_Escape);
            drainEvents();
            EXPECT_EQ(m_login->changePasswordWindow(), nullptr);
        }
        // The user closes the sign-in window; the program ends.
        startOver();

        // The link's account and service are remembered only after a finished change; otherwise
        // the earlier TEST sign-in is kept.
        const QString user = c.changeDone ? c.linkUser : kUser;
        const QString password = c.changeDone ? fresh : kPassword;
        StandInHarness& service = c.changeDone ? m_other : m_standIn;
        EXPECT_EQ(Defaults::get(SettingsKeys::username), user);
        EXPECT_EQ(Defaults::get(SettingsKeys::loginServer), service.baseUrlText());
        EXPECT_EQ(Defaults::get(SettingsKeys::lastLoggedInServer),
                  c.changeDone ? kCanadaEnvironment : kTestEnvironment);
        // The earlier TEST entry is never removed, in any case.
        EXPECT_EQ(keychainPassword(kUser), kPassword);
        // A keychain entry for the link's user exists only after a finished change.
        EXPECT_EQ(m_platform->fakeKeychain().contains(DataManager::applicationIdentifier(), c.linkUser), c.changeDone);

        // The next start, without a link, signs in by itself as the remembered account.
        UserDefaults::reloadForTests();
        open();
        m_platform->fakeScheduler().advance(LoginViewController::savedStateSignInDelay);
        // Waits for the automatic sign-in to reach the service that was remembered.
        ASSERT_TRUE(spinUntil([&] { return !service.service().requests(AccountRoutes::Login).isEmpty(); }));
        EXPECT_EQ(service.service().requests(AccountRoutes::Login).at(0).header("Authorization"),
                  basic(user, password));
        // The other service receives no sign-in.
        EXPECT_TRUE((c.changeDone ? stand() : other()).requests(AccountRoutes::Login).isEmpty());
        EXPECT_TRUE(spinUntil([] { return mainWindowIsOpen(); }));
    }
    // Leaves no windows or signed-in credentials from the last case for TearDown.
    startOver();
}
