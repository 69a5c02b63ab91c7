#include "account/LoginViewController.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMovie>
#include <cstdio>

#include "account/AccountNetwork.h"
#include "account/AccountNotificationNames.h"
#include "account/AccountProperties.h"
#include "account/ChangePasswordViewController.h"
#include "account/ForgotPassword.h"
#include "account/ForgotUsername.h"
#include "account/LinkLook.h"
#include "account/Popover.h"
#include "account/WidgetOpacity.h"
#include "core/AppDelegate.h"
#include "core/CredentialCipher.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "core/NetworkMonitor.h"
#include "core/NotificationCenter.h"
#include "core/ServiceEnvironments.h"
#include "core/SettingsKeys.h"
#include "core/SignInRecords.h"
#include "core/TlsErrors.h"
#include "core/UserDefaults.h"
#include "core/UserFunctionHelper.h"
#include "core/WindowFactory.h"
#include "platform/Platform.h"
#include "ui_LoginViewController.h"

// Resources of a static library must be registered by name, from outside any namespace.
static void initAccountResources()
{
    Q_INIT_RESOURCE(account);
}

const QString LoginViewController::untrustedCertificateMessage =
    QStringLiteral("The server's certificate is not trusted, so no connection was made and your password was not "
                   "sent. Please check the service you chose, or contact support");

namespace {

constexpr double kDimmedAlpha = 0.43;
const QString kSpinnerImage = QStringLiteral(":/account/quillmarsh_spinner.gif");

// A status as the log has always shown it: Optional(NNN), or nil when no reply arrived.
QString optionalStatus(const HttpResponse& response)
{
    return response.hasReply() ? QStringLiteral("Optional(%1)").arg(response.status) : QStringLiteral("nil");
}

QString optionalText(const std::optional<QString>& text)
{
    return text ? QStringLiteral("Optional(\"%1\")").arg(*text) : QStringLiteral("nil");
}

// The second piece of the base URL split at every "/" with empty pieces dropped: for scheme and host, the host
// (with its port, when it names one).
std::optional<QString> hostPiece(const QString& baseUrl)
{
    const QStringList pieces = baseUrl.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() < 2) {
        return std::nullopt;
    }
    return pieces.at(1);
}

} // namespace

LoginViewController::LoginViewController(AccountNetwork& network, QWidget* parent)
    : BaseVC(parent), m_network(network), m_ui(std::make_unique<Ui::LoginViewController>())
{
    initAccountResources();
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("Quillmarsh"));

    QFont logoFont = m_ui->mainLogoOutlet->font();
    logoFont.setPointSizeF(logoFont.pointSizeF() * 2.2);
    logoFont.setBold(true);
    m_ui->mainLogoOutlet->setFont(logoFont);
    for (QPushButton* link : {m_ui->forgotUsernamePopup, m_ui->forgotPasswordPopup}) {
        LinkLook::apply(link);
    }

    // The spinner takes the Sign In button's turn while an attempt runs; neither may move the other buttons, or a
    // second click of Sign In lands on Close.
    for (QWidget* swapped :
         {static_cast<QWidget*>(m_ui->loginButton), static_cast<QWidget*>(m_ui->customSpinnerView)}) {
        QSizePolicy policy = swapped->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        swapped->setSizePolicy(policy);
    }

    connect(m_ui->loginButton, &QPushButton::clicked, this, [this] { loginButtonAction(); });
    connect(m_ui->password, &QLineEdit::returnPressed, this, [this] { loginButtonAction(); });
    // Return in the name goes on to the password while that is still to be typed, and signs in once it is there.
    connect(m_ui->username, &QLineEdit::returnPressed, this, [this] {
        if (m_ui->password->text().isEmpty()) {
            m_ui->password->setFocus(Qt::TabFocusReason);
        } else {
            loginButtonAction();
        }
    });
    connect(m_ui->closeButtonOutlet, &QPushButton::clicked, this, [this] { closeButtonAction(); });
    connect(m_ui->forgotPasswordPopup, &QPushButton::clicked, this, [this] { showForgotPasswordPopup(); });
    connect(m_ui->forgotUsernamePopup, &QPushButton::clicked, this, [this] { showForgotUsernamePopup(); });
}

LoginViewController::LoginViewController(QWidget* parent) : LoginViewController(AccountNetwork::standard(), parent) {}

LoginViewController::~LoginViewController()
{
    if (m_autoSignInTimer != 0 && Platform::isInstalled()) {
        Platform::current().scheduler().cancel(m_autoSignInTimer);
    }
}

ChangePasswordViewController* LoginViewController::changePasswordWindow() const
{
    return m_changePasswordWindow;
}

ForgotUsername* LoginViewController::forgotUsernameController() const
{
    return m_forgotUsername;
}

ForgotPassword* LoginViewController::forgotPasswordController() const
{
    return m_forgotPassword;
}

// ---------------------------------------------------------------------------------------------------------------
// Set-up

void LoginViewController::viewDidLoad()
{
    BaseVC::viewDidLoad();
    const bool remember = UserDefaults::standard().boolean(SettingsKeys::remember.name());
    restoreForm();

    if (m_overrideSavedLogin) {
        // The link wins over the saved state, which is not consulted at all on this road.
        if (validateLaunchParams() && fillFromLaunchLink()) {
            restoreForm();
            scheduleAutomaticSignIn(launchLinkSignInDelay, false, true);
        }
    } else {
        m_ui->serverDropdown->setCurrentIndex(getLoginServer());
        if (remember) {
            m_ui->rememberPassword->setChecked(true);
            const bool stayedSignedIn = Defaults::get(SettingsKeys::isLoggedIn);
            if (stayedSignedIn) {
                // The delay starts once the form holds the remembered credentials.
                m_autoSignIn = AutoSignIn::AwaitingCredentials;
            }
            QPointer<LoginViewController> self(this);
            restoreSavedCredentials(true, [self] {
                // The remembered name has arrived: the password is the field still to fill, unless the user is
                // typing a name already.
                if (self && self->focusWidget() == self->m_ui->username && !self->m_ui->username->isModified()) {
                    self->placeInitialFocus();
                }
                if (!self || self->m_autoSignIn != AutoSignIn::AwaitingCredentials) {
                    return;
                }
                self->restoreForm();
                self->scheduleAutomaticSignIn(savedStateSignInDelay, true, false);
            });
        } else {
            m_ui->rememberPassword->setChecked(false);
            m_ui->username->setText(UserDefaults::standard().string(SettingsKeys::username.name()).value_or(QString()));
        }
    }

    auto* spinner = new QMovie(kSpinnerImage, QByteArray(), m_ui->customSpinnerView);
    m_ui->customSpinnerView->setMovie(spinner);
    if (!m_ui->customSpinnerView->isHidden()) {
        spinner->start();
    }
    placeInitialFocus();
}

void LoginViewController::placeInitialFocus()
{
    // The first field still to fill, so the user can type at once.
    QLineEdit* field = m_ui->username->text().isEmpty() ? m_ui->username : m_ui->password;
    field->setFocus(Qt::OtherFocusReason);
}

bool LoginViewController::validateLaunchParams() const
{
    // The values carry credentials: only the names are written.
    LOG_DEBUG(QStringLiteral("Validating launch parameters: ") + m_launchParams.keys().join(QStringLiteral(", ")));
    if (m_launchParams.isEmpty() || !m_launchParams.contains(QStringLiteral("ecreds")) ||
        !m_launchParams.contains(QStringLiteral("country"))) {
        LOG_ERROR(QStringLiteral("Unable to validate launch parameters. Starting with empty values"));
        return false;
    }
    const QString ecreds = m_launchParams.value(QStringLiteral("ecreds"));
    const QString country = m_launchParams.value(QStringLiteral("country"));
    if (ecreds.isEmpty() || country.isEmpty()) {
        return false;
    }
    LOG_INFO(QStringLiteral("All parameters in LaunchURL contain data"));
    const QString lower = country.toLower();
    if (lower == QLatin1String("us") || lower == QLatin1String("ca") || lower == QLatin1String("test")) {
        LOG_INFO(QStringLiteral("A valid login server (Country) was provided in the launchURL"));
        return true;
    }
    return false;
}

bool LoginViewController::fillFromLaunchLink()
{
    LOG_DEBUG(QStringLiteral("Encrypted credentials received in the launch parameters"));
    const std::optional<AESCredentialKeys>& keys = DataManager::shared().aesKeys;
    const CredentialCipher::Result plain =
        keys ? CredentialCipher::aesDecrypt(m_launchParams.value(QStringLiteral("ecreds")), keys->key, keys->iv)
             : CredentialCipher::Result{};
    // A password may itself hold ":", so only the first one separates it from the user name.
    const qsizetype colon = plain.ok ? plain.text.indexOf(QLatin1Char(':')) : -1;
    if (colon <= 0 || colon == plain.text.size() - 1) {
        LOG_ERROR(QStringLiteral("Unable to decrypt credentials parameter. Presenting empty login screen"));
        return false;
    }
    m_ui->username->setText(plain.text.left(colon));
    m_ui->password->setText(plain.text.mid(colon + 1));

    const QString country = m_launchParams.value(QStringLiteral("country"));
    int index = 0;
    if (country == QLatin1String("CA")) {
        index = 1;
    } else if (country == QLatin1String("TEST")) {
        index = 2;
    }
    m_ui->serverDropdown->setCurrentIndex(index);
    m_ui->rememberPassword->setChecked(true);
    return true;
}

int LoginViewController::getLoginServer() const
{
    if (const std::optional<int> last = Defaults::get(SettingsKeys::lastLoggedInServer)) {
        LOG_INFO(QStringLiteral("We have a last login server so we'll start with that selected"));
        return *last;
    }
    LOG_INFO(QStringLiteral("We don't have a last saved server so we'll try to set using locale"));
    const QLocale locale;
    LOG_INFO(QStringLiteral("Current locale is: ") + locale.name());
    return locale.territory() == QLocale::Canada ? 1 : 0;
}

void LoginViewController::restoreSavedCredentials(bool includePassword, std::function<void()> done)
{
    const auto finish = [done] {
        if (done) {
            done();
        }
    };
    const QString user = UserDefaults::standard().string(SettingsKeys::username.name()).value_or(QString());
    if (!includePassword) {
        m_ui->username->setText(user);
        finish();
        return;
    }
    const QString service = DataManager::applicationIdentifier();
    if (service.isEmpty()) {
        DialogHelpers::showAlert(QStringLiteral("Keychain Error"),
                                 QStringLiteral("No application name to find the password under in the keyring"));
        finish();
        return;
    }
    if (user.isEmpty()) {
        // Nobody has signed in yet: there is no password to look for, and nothing went wrong.
        m_ui->username->clear();
        finish();
        return;
    }
    QPointer<LoginViewController> self(this);
    // The keyring may take a while (it can ask to be unlocked): the form says it is busy meanwhile.
    dimForm();
    Platform::current().keychain().read(service, user, [self, user, finish](const Keychain::Result& result) {
        if (!self) {
            return;
        }
        self->restoreForm();
        self->m_ui->username->setText(user);
        if (result.ok && !result.notFound) {
            self->m_ui->password->setText(result.secret);
        } else {
            if (!result.ok) {
                LOG_ERROR(QStringLiteral("Keychain read failed: ") + result.error);
            }
            DialogHelpers::showAlert(QStringLiteral("Error"),
                                     QStringLiteral("Your saved password could not be read from the desktop's "
                                                    "keyring. Please type it."));
        }
        if (self) {
            finish();
        }
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Form

void LoginViewController::setLoginControlsAlpha(double alpha)
{
    QWidget* const form[] = {m_ui->password,
                             m_ui->username,
                             m_ui->loginButton,
                             m_ui->mainLogoOutlet,
                             m_ui->forgotPasswordPopup,
                             m_ui->forgotUsernamePopup,
                             m_ui->chooseCountryOutlet,
                             m_ui->userNameOutlet,
                             m_ui->passwordOutlet,
                             m_ui->stayLoggedInOutlet,
                             m_ui->closeButtonOutlet};
    for (QWidget* control : form) {
        WidgetOpacity::setOpacity(control, alpha);
    }
}

void LoginViewController::restoreForm()
{
    setLoginControlsAlpha(1.0);
    m_ui->customSpinnerView->setVisible(false);
    if (QMovie* spinner = m_ui->customSpinnerView->movie()) {
        spinner->stop();
    }
    m_ui->loginButton->setVisible(true);
}

void LoginViewController::dimForm()
{
    // Dimmed, not disabled: the fields stay usable while the check runs.
    setLoginControlsAlpha(kDimmedAlpha);
    m_ui->customSpinnerView->setVisible(true);
    if (QMovie* spinner = m_ui->customSpinnerView->movie()) {
        spinner->start();
    }
    m_ui->loginButton->setVisible(false);
}

void LoginViewController::clearPassword()
{
    m_ui->password->clear();
}

void LoginViewController::endAttempt()
{
    m_attemptRunning = false;
}

void LoginViewController::returnFocus(QWidget* concerned)
{
    // The alert had the keyboard; once it is gone the window manager need not give it back to this window, and
    // whatever the user typed next would be lost.
    if (!isVisible()) {
        return;
    }
    activateWindow();
    if (concerned) {
        concerned->setFocus(Qt::OtherFocusReason);
    } else {
        placeInitialFocus();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Automatic sign-in

void LoginViewController::scheduleAutomaticSignIn(double delay, bool useSavedServer, bool forcePWChange)
{
    cancelAutomaticSignIn();
    m_autoSignIn = AutoSignIn::Scheduled;
    m_autoSignInForcesChange = forcePWChange;
    m_autoSignInTimer = Platform::current().scheduler().after(
        delay,
        [this, useSavedServer, forcePWChange] {
            m_autoSignIn = AutoSignIn::None;
            m_autoSignInTimer = 0;
            callLogin(useSavedServer, forcePWChange);
        },
        this);
}

void LoginViewController::cancelAutomaticSignIn()
{
    if (m_autoSignInTimer != 0) {
        Platform::current().scheduler().cancel(m_autoSignInTimer);
        m_autoSignInTimer = 0;
    }
    m_autoSignIn = AutoSignIn::None;
    m_autoSignInForcesChange = false;
}

// ---------------------------------------------------------------------------------------------------------------
// Sign-in attempt

std::optional<QString> LoginViewController::getLoginServerURL(const QString& country)
{
    if (!ServiceEnvironments::names().contains(country)) {
        LOG_ERROR(QStringLiteral("Unknown server country passed to setLoginServerURL. This should never happen"));
        return std::nullopt;
    }
    const QString url = ServiceEnvironments::baseUrl(country);
    if (url.isEmpty()) {
        LOG_ERROR(QStringLiteral("No base URL is configured for ") + country);
        return std::nullopt;
    }
    return url;
}

void LoginViewController::loginButtonAction()
{
    if (m_attemptRunning || m_mainWindowOpened) {
        return;
    }
    // The press takes the place of a pending automatic sign-in; one from a launch link keeps its forced change.
    const bool forcePWChange = m_autoSignIn != AutoSignIn::None && m_autoSignInForcesChange;
    cancelAutomaticSignIn();
    callLogin(false, forcePWChange);
}

void LoginViewController::closeButtonAction()
{
    if (AppDelegate* delegate = AppDelegate::shared()) {
        delegate->terminate();
    } else {
        QCoreApplication::quit();
    }
}

void LoginViewController::callLogin(bool useSavedServer, bool forcePWChange)
{
    if (m_attemptRunning || m_mainWindowOpened) {
        LOG_INFO(QStringLiteral("A sign-in is already under way"));
        return;
    }
    cancelAutomaticSignIn();

    if (NetworkMonitor::shared().status() != NetworkMonitor::Status::Satisfied) {
        QPointer<LoginViewController> self(this);
        DialogHelpers::showAlert(
            QStringLiteral("Network Error"),
            QStringLiteral("No network connection detected. Please check your internet connection and try again"));
        if (self) {
            returnFocus();
        }
        return;
    }

    m_attemptRunning = true;
    dimForm();

    if (useSavedServer) {
        m_loginurl = Defaults::get(SettingsKeys::loginServer);
        LOG_INFO(QStringLiteral("We have a saved server: ") + m_loginurl);
    } else {
        const std::optional<QString> url = getLoginServerURL(m_ui->serverDropdown->currentText());
        if (!url) {
            LOG_ERROR(QStringLiteral("No login server URL Returned. Can't continue"));
            QPointer<LoginViewController> self(this);
            DialogHelpers::showAlert(QStringLiteral("Error"),
                                     QStringLiteral("Invalid server URL returned. Can't continue"));
            if (self) {
                restoreForm();
                endAttempt();
                returnFocus(m_ui->serverDropdown);
            }
            return;
        }
        m_loginurl = *url;
        LOG_INFO(QStringLiteral("No saved server. Using: ") + m_loginurl);
    }
    LOG_INFO(QStringLiteral("Server URL set to ") + m_loginurl);

    // What was checked is what gets stored, even if the fields change while the check runs.
    m_attemptUser = m_ui->username->text();
    m_attemptPassword = m_ui->password->text();

    QPointer<LoginViewController> self(this);
    m_network.checkLoginCredentials(m_attemptUser, m_attemptPassword, m_loginurl,
                                    [self, forcePWChange](const std::optional<LoginCodable>& record, int status,
                                                          const std::optional<QString>& error) {
                                        if (self) {
                                            self->handleLoginResult(record, status, error, forcePWChange);
                                        }
                                    });
}

void LoginViewController::handleLoginResult(const std::optional<LoginCodable>& record, int status,
                                            const std::optional<QString>& error, bool forcePWChange)
{
    restoreForm();
    QPointer<LoginViewController> self(this);
    // Every failure ends the same way: an alert, then (once it is dismissed) the password field emptied and the
    // keyboard back in the form, in the field to fill next or in the environment choice when that was at fault.
    const auto fail = [this, self](const QString& title, const QString& message, bool clearsPassword,
                                   QWidget* concerned = nullptr) {
        DialogHelpers::showAlert(title, message);
        if (!self) {
            return;
        }
        if (clearsPassword) {
            clearPassword();
        }
        endAttempt();
        returnFocus(concerned);
    };

    if (status == 200) {
        if (forcePWChange) {
            startPasswordChange(record ? record->credential.password_strength : QStringLiteral("strong"), false);
        } else if (record) {
            loginSuccess(*record);
        } else {
            fail(QStringLiteral("Login Error"), QStringLiteral("Unknown Login Error"), true);
        }
        return;
    }

    if (status == 401) {
        LOG_DEBUG(QStringLiteral("Login failed because ") + optionalText(error));
        fail(QStringLiteral("Login Failed"),
             error ? UserFunctionHelper::humanizeErrorText(*error) : QStringLiteral("Specific Error Not Available"),
             true);
        return;
    }

    if (status == 403) {
        if (record && (record->error_text == QLatin1String("PasswordChangeRequiredException") ||
                       record->error_text == QLatin1String("PasswordExpiredException"))) {
            startPasswordChange(record->credential.password_strength, true);
            return;
        }
        fail(QStringLiteral("Login Error"),
             UserFunctionHelper::humanizeErrorText(record ? record->error_text : QString()), true);
        return;
    }

    if (status == 0 && error == TlsErrors::untrustedCertificateText) {
        // The connection was refused here, before the credentials went out: the user must hear why, as no
        // amount of retrying fixes it.
        LOG_ERROR(QStringLiteral("The sign-in server's certificate is not trusted"));
        fail(QStringLiteral("Login Error"), untrustedCertificateMessage, false, m_ui->serverDropdown);
        return;
    }

    if (status == 0) {
        // No reply at all: the service never saw the credentials, so the form keeps them for another try.
        LOG_ERROR(QStringLiteral("No reply to the sign-in check: ") + error.value_or(QString()));
        fail(QStringLiteral("Login Error"),
             QStringLiteral("No reply from the server. Please check your internet connection and try again"), false);
        return;
    }

    fail(QStringLiteral("Login Error"), QStringLiteral("Unknown Login Error"), true);
}

void LoginViewController::storeEnvironment()
{
    Defaults::set(SettingsKeys::loginServer, m_loginurl);
    if (const std::optional<QString> host = hostPiece(m_loginurl)) {
        Defaults::set(SettingsKeys::wssServer, *host);
        std::printf("Set wss server to: %s\n", qPrintable(*host));
        std::fflush(stdout);
    } else {
        LOG_ERROR(QStringLiteral("The server URL has no host part; the web-socket server is left as it was"));
    }
    const int index = m_ui->serverDropdown->currentIndex();
    LOG_INFO(QStringLiteral("Saving ") + QString::number(index) + QStringLiteral(" as last logged in server"));
    Defaults::set(SettingsKeys::lastLoggedInServer, index);
}

void LoginViewController::startPasswordChange(const QString& passwordStrength, bool showRequiredAlert)
{
    QPointer<LoginViewController> self(this);
    DataManager::shared().saveCredentials(
        m_attemptUser, m_attemptPassword, passwordStrength, [self, showRequiredAlert] {
            if (!self) {
                return;
            }
            // The change must reach the environment the user just signed in to, also on a first sign-in.
            self->storeEnvironment();
            if (showRequiredAlert) {
                DialogHelpers::showAlert(QStringLiteral("Login Failed"), QStringLiteral("Password Change Required"));
                if (!self) {
                    return;
                }
            }
            self->showPasswordChangeWindow();
            if (showRequiredAlert) {
                self->clearPassword();
            }
            self->endAttempt();
        });
}

void LoginViewController::loginSuccess(const LoginCodable& loginResponse)
{
    const QString strength = loginResponse.credential.password_strength;
    LOG_INFO(QStringLiteral("User password strength is: ") + strength);
    m_attemptRunning = true;

    QPointer<LoginViewController> self(this);
    dimForm();
    DataManager::shared().saveCredentials(m_attemptUser, m_attemptPassword, strength, [self] {
        if (!self) {
            return;
        }
        self->restoreForm();
        // Without the password in the keyring nothing could sign in by itself next time.
        const bool remember = self->m_ui->rememberPassword->isChecked() && DataManager::shared().passwordStored;
        LOG_INFO(QStringLiteral("Setting remember me to ") +
                 (remember ? QStringLiteral("true") : QStringLiteral("false")));
        Defaults::set(SettingsKeys::isLoggedIn, true);
        Defaults::set(SettingsKeys::remember, remember);
        self->storeEnvironment();

        self->m_network.getAccountProperties(self->m_attemptUser, self->m_attemptPassword, self->m_loginurl,
                                             [self](const HttpResponse& response) {
                                                 if (self) {
                                                     self->handlePropertiesReply(response);
                                                 }
                                             });
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Account properties and the main window

void LoginViewController::handlePropertiesReply(const HttpResponse& response)
{
    QString decodeError;
    std::optional<AccountProperties> properties;
    if (!response.body.isEmpty()) {
        properties = AccountProperties::fromJson(response.body, &decodeError);
    }
    if (!properties) {
        const QString status = optionalStatus(response);
        LOG_INFO(QStringLiteral("Error retrieving account properties. Response status code: ") + status);
        QPointer<LoginViewController> self(this);
        DialogHelpers::showAlert(QStringLiteral("Error"),
                                 QStringLiteral("Unable to retrieve your account properties. If your internet "
                                                "connection is working, please log out and try again. Response status "
                                                "code: ") +
                                     status);
        if (self) {
            endAttempt();
            returnFocus();
        }
        return;
    }
    processAccountProperties(*properties);
}

void LoginViewController::processAccountProperties(const AccountProperties& accountProperties)
{
    QPointer<LoginViewController> self(this);
    if (!accountProperties.enabled) {
        DialogHelpers::showAlert(
            QStringLiteral("Critical Error"),
            QStringLiteral("Unable to get account enabled status. Please contact your adminisrator"));
        if (self) {
            endAttempt();
            returnFocus();
        }
        return;
    }
    if (*accountProperties.enabled != QLatin1String("true")) {
        DialogHelpers::showAlert(QStringLiteral("Error"),
                                 QStringLiteral("Your account is not enabled. Please contact your administrator"));
        if (self) {
            endAttempt();
            returnFocus();
        }
        return;
    }
    LOG_INFO(QStringLiteral("Topic is set to: ") + accountProperties.topicEngine.value_or(QStringLiteral("Not Found")));
    UserFunctionHelper::setUserTopic(accountProperties.topicEngine.value_or(QStringLiteral("Veterinary")));
    showMainWindow();
    endAttempt();
}

void LoginViewController::showMainWindow()
{
    if (m_mainWindowOpened) {
        return;
    }
    m_mainWindowOpened = true;
    cancelAutomaticSignIn();
    AppDelegate::closeAllWindows();
    WindowFactory::shared().openMainWindow();
}

// ---------------------------------------------------------------------------------------------------------------
// Change-password window

QPointF LoginViewController::getCurrentWindowPosition() const
{
    const QWidget* frame = window();
    if (!frame || !frame->isVisible()) {
        LOG_ERROR(QStringLiteral("Can't get current window position"));
        return {15.0, 15.0};
    }
    const QRect geometry = frame->frameGeometry();
    LOG_INFO(QStringLiteral("Login window position is: (%1, %2) and it's size is: (%3, %4)")
                 .arg(geometry.x())
                 .arg(geometry.y())
                 .arg(geometry.width())
                 .arg(geometry.height()));
    return {geometry.x() + geometry.width() / 4.0, geometry.y() + geometry.height() / 4.0};
}

void LoginViewController::showPasswordChangeWindow()
{
    // Logs where the sign-in window stands; the change window is centred over it.
    getCurrentWindowPosition();
    QPointer<LoginViewController> self(this);
    Platform::current().scheduler().after(
        0.0,
        [self] {
            if (!self) {
                return;
            }
            if (self->m_changePasswordWindow) {
                // One change-password window at a time: the open one comes forward instead.
                self->m_changePasswordWindow->raise();
                self->m_changePasswordWindow->activateWindow();
                return;
            }
            auto* controller = new ChangePasswordViewController(self->m_network);
            controller->setObjectName(QStringLiteral("changePasswordViewController"));
            controller->setAttribute(Qt::WA_DeleteOnClose);
            controller->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            controller->loadViewIfNeeded();
            self->m_changePasswordWindow = controller;
            controller->placeOver(self);
            controller->show();
            controller->raise();
            controller->activateWindow();

            NotificationCenter::shared().post(AccountNotificationNames::isChangeRequired,
                                              {{AccountNotificationUserInfoKeys::changeRequired, true}});

            // Every window of the application floats now, so the change stays in front of the user.
            const QWidgetList windows = QApplication::topLevelWidgets();
            for (QWidget* window : windows) {
                const Qt::WindowType type = window->windowType();
                if (!window->isVisible() || (type != Qt::Window && type != Qt::Dialog) ||
                    window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
                    continue;
                }
                window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
                window->show();
            }
        },
        this);
}

// ---------------------------------------------------------------------------------------------------------------
// Recovery popovers

void LoginViewController::showForgotUsernamePopup()
{
    QPointer<LoginViewController> self(this);
    Platform::current().scheduler().after(
        popoverDelay,
        [self] {
            if (self) {
                self->openForgotUsername();
            }
        },
        this);
}

void LoginViewController::showForgotPasswordPopup()
{
    QPointer<LoginViewController> self(this);
    Platform::current().scheduler().after(
        popoverDelay,
        [self] {
            if (self) {
                self->openForgotPassword();
            }
        },
        this);
}

void LoginViewController::openForgotUsername()
{
    const std::optional<QString> server = getLoginServerURL(m_ui->serverDropdown->currentText());
    if (!server) {
        DialogHelpers::showAlert(QStringLiteral("Error"), QStringLiteral("Unknown Server Selected"));
        return;
    }
    if (m_forgotUsername) {
        m_forgotUsername->popover()->close();
    }
    auto* controller = new ForgotUsername(m_network);
    controller->setServer(*server);
    m_forgotUsername = controller;
    controller->popover()->show(m_ui->forgotUsernamePopup);
    controller->popover()->setTransient(true);
}

void LoginViewController::openForgotPassword()
{
    const std::optional<QString> server = getLoginServerURL(m_ui->serverDropdown->currentText());
    if (!server) {
        DialogHelpers::showAlert(QStringLiteral("Error"), QStringLiteral("Unknown Server Selected"));
        return;
    }
    if (m_forgotPassword) {
        m_forgotPassword->popover()->close();
    }
    auto* controller = new ForgotPassword(m_network);
    if (!m_ui->username->text().isEmpty()) {
        controller->setUsername(m_ui->username->text());
    }
    controller->setServer(*server);
    m_forgotPassword = controller;
    controller->popover()->show(m_ui->forgotPasswordPopup);
    controller->popover()->setTransient(true);
}
