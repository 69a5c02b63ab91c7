#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "core/NetworkService.h"

class AccountNetwork;
class LoginViewController;
struct AccountProperties;
struct HttpResponse;
struct LoginCodable;

// The sign-in request of the sign-in window: the check of the typed credentials against the chosen service
// environment and its answers, the credentials kept in the keyring, the environment stored for later starts, the
// account's properties, and then the main window (opened once) or the change-password window. Only one attempt runs
// at a time. The window owns one; the form itself (its fields, its looks, the keyboard focus, the automatic
// sign-ins) stays with the window, which the attempt asks to dim, restore and refocus.
class SignInFlow : public QObject
{
    Q_OBJECT

public:
    SignInFlow(LoginViewController& form, AccountNetwork& network);

    // Base URL of the environment of the current (or last) attempt.
    QString loginurl() const { return m_loginurl; }
    bool isSigningIn() const { return m_attemptRunning; }
    bool hasOpenedMainWindow() const { return m_mainWindowOpened; }

    // One sign-in attempt. useSavedServer takes the environment from the setting "loginServer" instead of the
    // environment choice; forcePWChange sends a successful check to the change-password window instead of the main
    // window. Does nothing while another attempt runs or once the main window has opened.
    void callLogin(bool useSavedServer, bool forcePWChange);
    // Finishes a check the service accepted: stores the credentials and the environment, then asks for the account
    // properties.
    void loginSuccess(const LoginCodable& loginResponse);
    // Decides from the account's properties whether the sign-in finishes.
    void processAccountProperties(const AccountProperties& accountProperties);
    // Closes every window and opens the main window (once).
    void showMainWindow();

    // The account of a launch link whose sign-in waits for its password change; nothing of it is stored meanwhile,
    // so a change the user cancels leaves the remembered account as it was, and a change that succeeds stores it
    // whole (its user name with its own service).
    const std::optional<NetworkService::UnstoredAccount>& linkAccount() const { return m_linkAccount; }

    // The base URL of an environment named as in the environment choice; none for any other name.
    static std::optional<QString> getLoginServerURL(const QString& country);

private:
    void endAttempt();
    void handleLoginResult(const std::optional<LoginCodable>& record, int status, const std::optional<QString>& error,
                           bool forcePWChange);
    void handlePropertiesReply(const HttpResponse& response);
    void startPasswordChange(const QString& passwordStrength, bool showRequiredAlert);

    LoginViewController& m_form;
    AccountNetwork& m_network;

    QString m_loginurl;
    // The credentials of the current attempt, as they were when it was sent.
    QString m_attemptUser;
    QString m_attemptPassword;
    // The attempt came from a launch link (it asked for the password change).
    bool m_attemptFromLink = false;
    std::optional<NetworkService::UnstoredAccount> m_linkAccount;
    bool m_attemptRunning = false;
    bool m_mainWindowOpened = false;
};
