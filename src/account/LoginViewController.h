#pragma once

#include <QMap>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "account/SignInFlow.h"
#include "core/BaseVC.h"

class AccountNetwork;
class ChangePasswordViewController;
class ForgotPassword;
class ForgotUsername;

namespace Ui {
class LoginViewController;
}

// The sign-in window. It checks the typed user name and password against the chosen service environment and then
// stores the credentials and the environment, checks the account's properties and replaces every window by the
// main window; or, when the service demands a new password (or a launch link asked for one), opens the
// change-password window; or explains the failure and clears the password field. The window holds the form; the
// request and its answers are its SignInFlow's.
//
// When it loads it fills its form from a launch link (and signs in half a second later) or from the saved state
// (and signs in a second later when the user stayed signed in). Only one sign-in runs at a time, and the main
// window opens at most once.
class LoginViewController : public BaseVC
{
    Q_OBJECT

public:
    using LaunchParameters = QMap<QString, QString>;

    explicit LoginViewController(AccountNetwork& network, QWidget* parent = nullptr);
    explicit LoginViewController(QWidget* parent = nullptr);
    ~LoginViewController() override;

    // The hand-over from the application: set before the view loads.
    bool overrideSavedLogin() const { return m_overrideSavedLogin; }
    void setOverrideSavedLogin(bool override) { m_overrideSavedLogin = override; }
    const LaunchParameters& launchParams() const { return m_launchParams; }
    void setLaunchParams(const LaunchParameters& parameters) { m_launchParams = parameters; }

    // Base URL of the environment of the current (or last) attempt.
    QString loginurl() const { return m_signIn->loginurl(); }

    // The sign-in request (see SignInFlow).
    void callLogin(bool useSavedServer, bool forcePWChange) { m_signIn->callLogin(useSavedServer, forcePWChange); }
    void loginSuccess(const LoginCodable& loginResponse) { m_signIn->loginSuccess(loginResponse); }
    void processAccountProperties(const AccountProperties& accountProperties)
    {
        m_signIn->processAccountProperties(accountProperties);
    }
    void showMainWindow() { m_signIn->showMainWindow(); }
    // Opens the change-password window over this one and tells it that the change is required.
    void showPasswordChangeWindow();

    // The base URL of an environment named as in the environment choice; none for any other name.
    static std::optional<QString> getLoginServerURL(const QString& country)
    {
        return SignInFlow::getLoginServerURL(country);
    }
    // Where the change-password window goes: this window's origin plus a quarter of its size; (15, 15) without one.
    QPointF getCurrentWindowPosition() const;
    // Opacity of every control of the form (the environment choice, the check box and the spinner excepted).
    void setLoginControlsAlpha(double alpha);

    // True when the launch parameters can drive a sign-in.
    bool validateLaunchParams() const;
    // The environment index a launch link's "country" code ("US", "CA", "TEST", in any letter case) names; none for
    // any other code.
    static std::optional<int> launchLinkEnvironment(const QString& country);
    // The environment index to select on the saved-state road.
    int getLoginServer() const;
    // Puts the remembered user name, and with the flag the keychain password, into the form. `done` runs once the
    // form holds what could be restored (the keychain answers later than this returns).
    void restoreSavedCredentials(bool includePassword, std::function<void()> done = {});

    // Interface actions.
    void loginButtonAction();
    void closeButtonAction();
    void showForgotPasswordPopup();
    void showForgotUsernamePopup();

    // State, for the application and for tests.
    bool isSigningIn() const { return m_signIn->isSigningIn(); }
    bool isAutomaticSignInPending() const { return m_autoSignIn != AutoSignIn::None; }
    bool hasOpenedMainWindow() const { return m_signIn->hasOpenedMainWindow(); }
    ChangePasswordViewController* changePasswordWindow() const;
    ForgotUsername* forgotUsernameController() const;
    ForgotPassword* forgotPasswordController() const;

    // Seconds from the window's set-up to the automatic sign-ins.
    static const QString untrustedCertificateMessage;
    static constexpr double savedStateSignInDelay = 1.0;
    static constexpr double launchLinkSignInDelay = 0.5;
    static constexpr double popoverDelay = 0.2;

protected:
    void viewDidLoad() override;

private:
    // The sign-in request reads the form and dims, restores and refocuses it.
    friend class SignInFlow;

    // Puts the keyboard focus in the user-name field, or in the password field when the name is there.
    void placeInitialFocus();
    enum class AutoSignIn {
        None,
        // Waiting for the keychain before the delay starts.
        AwaitingCredentials,
        Scheduled,
    };

    void restoreForm();
    void dimForm();
    // After an alert: this window active again, the keyboard in `concerned`, or else in the field to fill next.
    void returnFocus(QWidget* concerned = nullptr);
    // What the form holds.
    QString typedUsername() const;
    QString typedPassword() const;
    QString chosenEnvironment() const;
    int chosenEnvironmentIndex() const;
    QWidget* environmentChoice() const;
    bool rememberChecked() const;
    void scheduleAutomaticSignIn(double delay, bool useSavedServer, bool forcePWChange);
    void cancelAutomaticSignIn();
    bool fillFromLaunchLink();
    void openForgotUsername();
    void openForgotPassword();
    void clearPassword();

    AccountNetwork& m_network;
    std::unique_ptr<Ui::LoginViewController> m_ui;
    std::unique_ptr<SignInFlow> m_signIn;

    bool m_overrideSavedLogin = false;
    LaunchParameters m_launchParams;

    AutoSignIn m_autoSignIn = AutoSignIn::None;
    bool m_autoSignInForcesChange = false;
    std::uint64_t m_autoSignInTimer = 0;

    QPointer<ChangePasswordViewController> m_changePasswordWindow;
    QPointer<ForgotUsername> m_forgotUsername;
    QPointer<ForgotPassword> m_forgotPassword;
};
