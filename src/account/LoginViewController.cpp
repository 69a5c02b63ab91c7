/*
 * Runs the sign-in window: the constructor builds the form and wires its buttons and Return keys,
 * and viewDidLoad fills the form from a launch link or from saved settings and the keyring, then
 * may schedule an automatic sign-in. The request itself goes through the SignInFlow member, which
 * calls back into the form helpers here (dimForm, restoreForm, returnFocus, the typed readers) to
 * show progress and read input. The automatic sign-in is tracked by m_autoSignIn and
 * m_autoSignInTimer, which the button handler, the timer callback and cancelAutomaticSignIn all
 * reset, so at most one timer is pending. Recovery popovers and the change-password window open
 * through scheduler callbacks guarded by QPointer, so they do nothing once this window is gone.
 */
#include "account/LoginViewController.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMovie>

#include "account/AccountNetwork.h"
#include "account/AccountNotificationNames.h"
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
#include "core/NotificationCenter.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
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

// Opacity of the form controls while a check runs (dimForm); restoreForm brings them back to 1.0.
constexpr double kDimmedAlpha = 0.43;
// Animated image for customSpinnerView, read from the account resources that the constructor
// registers.
const QString kSpinnerImage = QStringLiteral(":/account/quillmarsh_spinner.gif");

} // namespace

// Members are initialised in declaration order (m_network, m_ui, m_signIn), so the flow receives a
// reference to this window before setupUi below has filled m_ui.
LoginViewController::LoginViewController(AccountNetwork& network, QWidget* parent)
    : BaseVC(parent), m_network(network), m_ui(std::make_unique<Ui::LoginViewController>()),
      m_signIn(std::make_unique<SignInFlow>(*this, network))
{
    // Registers the resources before anything loads kSpinnerImage in viewDidLoad.
    initAccountResources();
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("Quillmarsh"));

    QFont logoFont = m_ui->mainLogoOutlet->font();
    // The logo font is scaled from the form's own size; for example, a 10-point font becomes 22
    // points.
    logoFont.setPointSizeF(logoFont.pointSizeF() * 2.2);
    logoFont.setBold(true);
    m_ui->mainLogoOutlet->setFont(logoFont);
    // Both recovery links get the link look; their clicks are wired at the end of the constructor.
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

    // Every way of signing in from the mouse or the keyboard ends in loginButtonAction, whose
    // guard stops a second attempt while one runs.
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

// Delegates to the main constructor with the network from AccountNetwork::standard().
LoginViewController::LoginViewController(QWidget* parent) : LoginViewController(AccountNetwork::standard(), parent) {}

LoginViewController::~LoginViewController()
{
    // A timer id of 0 means no automatic sign-in is pending; the platform test keeps the
    // destructor from reaching Platform::current() when no platform is installed.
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
    // The remember flag is read up front; the launch-link road below never uses it.
    const bool remember = UserDefaults::standard().boolean(SettingsKeys::remember.name());
    // Resets the idle look (controls opaque, spinner hidden, Sign In shown) before any filling;
    // the spinner has no movie yet, and restoreForm tolerates that.
    restoreForm();

    if (m_overrideSavedLogin) {
        // The link wins over the saved state, which is not consulted at all on this road.
        if (validateLaunchParams() && fillFromLaunchLink()) {
            // The look is reset again; after launchLinkSignInDelay (0.5 s) the sign-in runs on the
            // environment the link named (useSavedServer false) with the password change forced.
            restoreForm();
            scheduleAutomaticSignIn(launchLinkSignInDelay, false, true);
        }
    } else {
        // The last used environment, or else one chosen by locale (see getLoginServer).
        m_ui->serverDropdown->setCurrentIndex(getLoginServer());
        if (remember) {
            m_ui->rememberPassword->setChecked(true);
            const bool stayedSignedIn = Defaults::get(SettingsKeys::isLoggedIn);
            if (stayedSignedIn) {
                // The delay starts once the form holds the remembered credentials.
                m_autoSignIn = AutoSignIn::AwaitingCredentials;
            }
            // The keyring answers later than this call returns; the guarded pointer lets the
            // callback tell whether the window still exists.
            QPointer<LoginViewController> self(this);
            restoreSavedCredentials(true, [self] {
                // The remembered name has arrived: the password is the field still to fill, unless the user is
                // typing a name already.
                if (self && self->focusWidget() == self->m_ui->username && !self->m_ui->username->isModified()) {
                    self->placeInitialFocus();
                }
                // Returns early when the window is gone or the state has moved on: a click of Sign
                // In in the meantime runs cancelAutomaticSignIn, which sets None, so the manual
                // attempt stands alone; and when the user remembered but did not stay signed in,
                // the state never became AwaitingCredentials.
                if (!self || self->m_autoSignIn != AutoSignIn::AwaitingCredentials) {
                    return;
                }
                // Resets the look whichever path finish came from, then waits
                // savedStateSignInDelay (1 s) and signs in on the saved server without forcing a
                // change.
                self->restoreForm();
                self->scheduleAutomaticSignIn(savedStateSignInDelay, true, false);
            });
        } else {
            m_ui->rememberPassword->setChecked(false);
            // Without Remember only the name is restored; the keyring is never asked.
            m_ui->username->setText(UserDefaults::standard().string(SettingsKeys::username.name()).value_or(QString()));
        }
    }

    // The movie is parented to the spinner view, so it is deleted with that view.
    auto* spinner = new QMovie(kSpinnerImage, QByteArray(), m_ui->customSpinnerView);
    m_ui->customSpinnerView->setMovie(spinner);
    // A pending keyring read may already have dimmed the form and shown the spinner before this
    // movie existed; only then does the animation start here.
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
    // For example, {ecreds: any text, country: "ca"} passes these checks and launchLinkEnvironment
    // accepts it; "FR" fails there, and a missing or empty key fails here first.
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
    // The optional is tested for presence, so US, whose index is 0, still counts as valid.
    if (launchLinkEnvironment(country)) {
        LOG_INFO(QStringLiteral("A valid login server (Country) was provided in the launchURL"));
        return true;
    }
    return false;
}

bool LoginViewController::fillFromLaunchLink()
{
    LOG_DEBUG(QStringLiteral("Encrypted credentials received in the launch parameters"));
    // Without AES keys nothing is decrypted and a default Result stands; plain.ok then decides
    // whether a colon is searched for at all.
    const std::optional<AESCredentialKeys>& keys = DataManager::shared().aesKeys;
    const CredentialCipher::Result plain =
        keys ? CredentialCipher::aesDecrypt(m_launchParams.value(QStringLiteral("ecreds")), keys->key, keys->iv)
             : CredentialCipher::Result{};
    // A password may itself hold ":", so only the first one separates it from the user name.
    const qsizetype colon = plain.ok ? plain.text.indexOf(QLatin1Char(':')) : -1;
    // A colon index of -1 (none found) or 0 (empty name) and a colon as the last character (empty
    // password) are rejected; for example, "ann:pa:ss" gives colon 3, name "ann" and password
    // "pa:ss".
    if (colon <= 0 || colon == plain.text.size() - 1) {
        LOG_ERROR(QStringLiteral("Unable to decrypt credentials parameter. Presenting empty login screen"));
        return false;
    }
    m_ui->username->setText(plain.text.left(colon));
    m_ui->password->setText(plain.text.mid(colon + 1));

    // fillFromLaunchLink runs here only after validateLaunchParams has accepted the code, so the
    // fallback 0 is not reached on that path.
    m_ui->serverDropdown->setCurrentIndex(
        launchLinkEnvironment(m_launchParams.value(QStringLiteral("country"))).value_or(0));
    // The check box is ticked on this road whatever the saved remember flag says.
    m_ui->rememberPassword->setChecked(true);
    return true;
}

std::optional<int> LoginViewController::launchLinkEnvironment(const QString& country)
{
    // The check and the choice read the code the same way: a code that passes must pick its own environment, or
    // the credentials would be sent to another service.
    const QString upper = country.toUpper();
    // toUpper makes the match case-insensitive: "us", "Us" and "US" all give 0.
    if (upper == QLatin1String("US")) {
        return 0;
    }
    if (upper == QLatin1String("CA")) {
        return 1;
    }
    if (upper == QLatin1String("TEST")) {
        return 2;
    }
    return std::nullopt;
}

int LoginViewController::getLoginServer() const
{
    // An index saved by an earlier sign-in wins over the locale.
    if (const std::optional<int> last = Defaults::get(SettingsKeys::lastLoggedInServer)) {
        LOG_INFO(QStringLiteral("We have a last login server so we'll start with that selected"));
        return *last;
    }
    LOG_INFO(QStringLiteral("We don't have a last saved server so we'll try to set using locale"));
    const QLocale locale;
    LOG_INFO(QStringLiteral("Current locale is: ") + locale.name());
    // Canada selects 1, the same index launchLinkEnvironment gives "CA"; every other territory
    // selects 0.
    return locale.territory() == QLocale::Canada ? 1 : 0;
}

void LoginViewController::restoreSavedCredentials(bool includePassword, std::function<void()> done)
{
    // done may be empty, so finish runs it only when set; finish is captured by value into the
    // keyring callback, so it outlives this call.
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
    // Without an application identifier the keyring has no service to look under; the user is
    // told, and done still runs.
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
    // The name is written into the form only when the answer arrives, along with the password.
    Platform::current().keychain().read(service, user, [self, user, finish](const Keychain::Result& result) {
        // When the window was destroyed while the keyring was asked, nothing is touched and done
        // never runs.
        if (!self) {
            return;
        }
        // restoreForm undoes dimForm whatever the outcome.
        self->restoreForm();
        self->m_ui->username->setText(user);
        // A missing entry (ok but notFound) and a failed read end in the same alert; only the
        // failure is logged, and the password field keeps what it held.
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
        // self is tested again after the alert, before done runs.
        if (self) {
            finish();
        }
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Form

void LoginViewController::setLoginControlsAlpha(double alpha)
{
    // The Sign In button is dimmed too, though dimForm hides it right after.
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

QString LoginViewController::typedUsername() const
{
    return m_ui->username->text();
}

QString LoginViewController::typedPassword() const
{
    return m_ui->password->text();
}

QString LoginViewController::chosenEnvironment() const
{
    return m_ui->serverDropdown->currentText();
}

int LoginViewController::chosenEnvironmentIndex() const
{
    return m_ui->serverDropdown->currentIndex();
}

QWidget* LoginViewController::environmentChoice() const
{
    return m_ui->serverDropdown;
}

bool LoginViewController::rememberChecked() const
{
    return m_ui->rememberPassword->isChecked();
}

void LoginViewController::restoreForm()
{
    setLoginControlsAlpha(1.0);
    m_ui->customSpinnerView->setVisible(false);
    // movie() stays null until viewDidLoad sets the spinner's movie, so restoreForm and dimForm
    // can both run before that.
    if (QMovie* spinner = m_ui->customSpinnerView->movie()) {
        spinner->stop();
    }
    // Both swapped widgets keep their size when hidden (see the constructor), so the swap leaves
    // the other buttons where they were.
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

void LoginViewController::returnFocus(QWidget* concerned)
{
    // The alert had the keyboard; once it is gone the window manager need not give it back to this window, and
    // whatever the user typed next would be lost.
    if (!isVisible()) {
        // A hidden window is not activated, and focus is left alone.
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
    // Cancelling first keeps at most one timer: a second call replaces the first schedule.
    cancelAutomaticSignIn();
    m_autoSignIn = AutoSignIn::Scheduled;
    // Kept so that a press of Sign In during the delay carries the forced change over (see
    // loginButtonAction).
    m_autoSignInForcesChange = forcePWChange;
    m_autoSignInTimer = Platform::current().scheduler().after(
        delay,
        [this, useSavedServer, forcePWChange] {
            // State is cleared before callLogin, so isAutomaticSignInPending is already false
            // while the attempt runs, and a later cancel finds no stale id.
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
    // This also ends AwaitingCredentials, which has no timer; the keyring callback then sees None
    // and schedules nothing.
    m_autoSignIn = AutoSignIn::None;
    m_autoSignInForcesChange = false;
}

// ---------------------------------------------------------------------------------------------------------------
// Buttons

void LoginViewController::loginButtonAction()
{
    // A click while a sign-in runs, or after the main window has opened, does nothing.
    if (isSigningIn() || hasOpenedMainWindow()) {
        return;
    }
    // The press takes the place of a pending automatic sign-in; one from a launch link keeps its forced change.
    const bool forcePWChange = m_autoSignIn != AutoSignIn::None && m_autoSignInForcesChange;
    cancelAutomaticSignIn();
    callLogin(false, forcePWChange);
}

void LoginViewController::closeButtonAction()
{
    // Quits through the application delegate when one exists, else stops the Qt application
    // directly.
    if (AppDelegate* delegate = AppDelegate::shared()) {
        delegate->terminate();
    } else {
        QCoreApplication::quit();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Change-password window

QPointF LoginViewController::getCurrentWindowPosition() const
{
    const QWidget* frame = window();
    if (!frame || !frame->isVisible()) {
        LOG_ERROR(QStringLiteral("Can't get current window position"));
        // Fallback point used when there is no visible top-level window to measure.
        return {15.0, 15.0};
    }
    const QRect geometry = frame->frameGeometry();
    LOG_INFO(QStringLiteral("Login window position is: (%1, %2) and it's size is: (%3, %4)")
                 .arg(geometry.x())
                 .arg(geometry.y())
                 .arg(geometry.width())
                 .arg(geometry.height()));
    // For example, a frame at (100, 200) sized 800 by 600 gives (300, 350).
    return {geometry.x() + geometry.width() / 4.0, geometry.y() + geometry.height() / 4.0};
}

void LoginViewController::showPasswordChangeWindow()
{
    // Logs where the sign-in window stands; the change window is centred over it.
    getCurrentWindowPosition();
    QPointer<LoginViewController> self(this);
    // Opened through the scheduler with no delay; the guarded self drops the call if this window
    // is gone by then.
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
            // Deleted on close, which also clears the QPointer m_changePasswordWindow, so the next
            // call opens a fresh window.
            controller->setAttribute(Qt::WA_DeleteOnClose);
            controller->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            // The view is loaded before the link account is handed over and before the window is
            // placed.
            controller->loadViewIfNeeded();
            if (const auto& account = self->m_signIn->linkAccount()) {
                controller->setUnstoredAccount(*account);
            }
            self->m_changePasswordWindow = controller;
            controller->placeOver(self);
            controller->show();
            controller->raise();
            controller->activateWindow();

            // Posted once the window is up, with the change marked as required.
            NotificationCenter::shared().post(AccountNotificationNames::isChangeRequired,
                                              {{AccountNotificationUserInfoKeys::changeRequired, true}});

            // Every window of the application floats now, so the change stays in front of the user.
            const QWidgetList windows = QApplication::topLevelWidgets();
            for (QWidget* window : windows) {
                const Qt::WindowType type = window->windowType();
                // Skips hidden windows, widget types other than windows and dialogs (popups, tool
                // windows), and windows already on top, the new change-password window among them.
                if (!window->isVisible() || (type != Qt::Window && type != Qt::Dialog) ||
                    window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
                    continue;
                }
                window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
                // In Qt, changing the flags of a visible window hides it, so each one is shown
                // again.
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
    // Opens after popoverDelay (0.2 s), and only if this window still exists then.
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
    // The URL follows the dropdown's current text, not the saved server; a name getLoginServerURL
    // does not know stops here with an alert.
    const std::optional<QString> server = getLoginServerURL(m_ui->serverDropdown->currentText());
    if (!server) {
        DialogHelpers::showAlert(QStringLiteral("Error"), QStringLiteral("Unknown Server Selected"));
        return;
    }
    // An open popover is closed before its controller is replaced, so one forgot-username popover
    // shows at a time.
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
    // The typed name, if any, is handed over so the user need not type it again.
    if (!m_ui->username->text().isEmpty()) {
        controller->setUsername(m_ui->username->text());
    }
    controller->setServer(*server);
    m_forgotPassword = controller;
    controller->popover()->show(m_ui->forgotPasswordPopup);
    controller->popover()->setTransient(true);
}
