/*
 * Runs one sign-in attempt at a time through a chain of callbacks. callLogin checks the network,
 * picks the base URL and sends the typed credentials. handleLoginResult sorts the status into
 * success, a required password change or a failure alert. loginSuccess stores the credentials, and
 * its completion fetches the account properties, which processAccountProperties turns into the
 * main window or an alert. m_attemptRunning blocks overlapping attempts until endAttempt clears
 * it, and m_mainWindowOpened blocks every attempt for good once the main window is up.
 */
#include "account/SignInFlow.h"

#include <QPointer>

#include "account/AccountNetwork.h"
#include "account/AccountProperties.h"
#include "account/LoginViewController.h"
#include "core/AppDelegate.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "core/NetworkMonitor.h"
#include "core/ServiceEnvironments.h"
#include "core/SettingsKeys.h"
#include "core/SignInRecords.h"
#include "core/TlsErrors.h"
#include "core/UserFunctionHelper.h"
#include "core/WindowFactory.h"

namespace {

// A status as the log has always shown it: Optional(NNN), or nil when no reply arrived.
QString optionalStatus(const HttpResponse& response)
{
    // A response without a reply shows as nil, whatever its status field holds.
    return response.hasReply() ? QStringLiteral("Optional(%1)").arg(response.status) : QStringLiteral("nil");
}

QString optionalText(const std::optional<QString>& text)
{
    // Present text is wrapped in quotes, e.g. Optional("Bad password"); absent text gives nil.
    return text ? QStringLiteral("Optional(\"%1\")").arg(*text) : QStringLiteral("nil");
}

} // namespace

SignInFlow::SignInFlow(LoginViewController& form, AccountNetwork& network) : m_form(form), m_network(network) {}

void SignInFlow::endAttempt()
{
    // Clears only the running flag; the attempt's credentials, URL and link account stay, so
    // loginurl() and linkAccount() still answer afterwards.
    m_attemptRunning = false;
}

std::optional<QString> SignInFlow::getLoginServerURL(const QString& country)
{
    // Two separate failures, each logged: a name unknown to ServiceEnvironments, and a known name
    // with no base URL; both give none, which callLogin turns into an alert.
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

void SignInFlow::callLogin(bool useSavedServer, bool forcePWChange)
{
    // Checked before anything else, so a second request while a check is in flight, or any request
    // after the main window opened, leaves the form and the stored attempt untouched.
    if (m_attemptRunning || m_mainWindowOpened) {
        LOG_INFO(QStringLiteral("A sign-in is already under way"));
        return;
    }
    m_form.cancelAutomaticSignIn();

    // Offline is caught before the attempt is marked running, so this return needs neither
    // restoreForm nor endAttempt; any status other than Satisfied counts as offline.
    if (NetworkMonitor::shared().status() != NetworkMonitor::Status::Satisfied) {
        QPointer<SignInFlow> self(this);
        DialogHelpers::showAlert(
            QStringLiteral("Network Error"),
            QStringLiteral("No network connection detected. Please check your internet connection and try again"));
        if (self) {
            m_form.returnFocus();
        }
        return;
    }

    // From here on the attempt counts as running until endAttempt; the bad-URL branch below undoes
    // both this flag and the dimmed form.
    m_attemptRunning = true;
    m_form.dimForm();

    if (useSavedServer) {
        // Taken as stored, without the environment lookup of the other branch.
        m_loginurl = Defaults::get(SettingsKeys::loginServer);
        LOG_INFO(QStringLiteral("We have a saved server: ") + m_loginurl);
    } else {
        const std::optional<QString> url = getLoginServerURL(m_form.chosenEnvironment());
        if (!url) {
            LOG_ERROR(QStringLiteral("No login server URL Returned. Can't continue"));
            QPointer<SignInFlow> self(this);
            DialogHelpers::showAlert(QStringLiteral("Error"),
                                     QStringLiteral("Invalid server URL returned. Can't continue"));
            // The form is touched only if the flow still exists after the alert; focus then goes
            // to the environment choice, where the bad URL came from.
            if (self) {
                m_form.restoreForm();
                endAttempt();
                m_form.returnFocus(m_form.environmentChoice());
            }
            return;
        }
        m_loginurl = *url;
        LOG_INFO(QStringLiteral("No saved server. Using: ") + m_loginurl);
    }
    LOG_INFO(QStringLiteral("Server URL set to ") + m_loginurl);

    // What was checked is what gets stored, even if the fields change while the check runs.
    m_attemptUser = m_form.typedUsername();
    m_attemptPassword = m_form.typedPassword();
    m_attemptFromLink = forcePWChange;
    // A link account left from an earlier attempt is dropped, so linkAccount() reflects only this
    // attempt.
    m_linkAccount.reset();

    QPointer<SignInFlow> self(this);
    // The callback holds only a QPointer and forcePWChange, so a reply that arrives after the flow
    // is destroyed is ignored.
    m_network.checkLoginCredentials(m_attemptUser, m_attemptPassword, m_loginurl,
                                    [self, forcePWChange](const std::optional<LoginCodable>& record, int status,
                                                          const std::optional<QString>& error) {
                                        if (self) {
                                            self->handleLoginResult(record, status, error, forcePWChange);
                                        }
                                    });
}

void SignInFlow::handleLoginResult(const std::optional<LoginCodable>& record, int status,
                                   const std::optional<QString>& error, bool forcePWChange)
{
    // Restored before any branch runs; loginSuccess dims the form again for its own wait.
    m_form.restoreForm();
    QPointer<SignInFlow> self(this);
    // Every failure ends the same way: an alert, then (once it is dismissed) the password field emptied and the
    // keyboard back in the form, in the field to fill next or in the environment choice when that was at fault.
    const auto fail = [this, self](const QString& title, const QString& message, bool clearsPassword,
                                   QWidget* concerned = nullptr) {
        DialogHelpers::showAlert(title, message);
        // The flow may be gone once the alert returns; this check keeps the lambda from using a
        // dangling this.
        if (!self) {
            return;
        }
        // Only failures the service itself answered clear the password; no reply, or an untrusted
        // certificate, keeps it for another try.
        if (clearsPassword) {
            m_form.clearPassword();
        }
        endAttempt();
        m_form.returnFocus(concerned);
    };

    // With forcePWChange, any 200 goes to the password change, using "strong" when no record could
    // be read; without it, a 200 with no record is an unknown error.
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

    // A 403 leads to a password change only for the two named exceptions in error_text; any other
    // 403 fails with the record's error text humanized.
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

    // Must come before the plain status 0 case, which would otherwise catch this error and show
    // the generic no-reply message.
    if (status == 0 && error == TlsErrors::untrustedCertificateText) {
        // The connection was refused here, before the credentials went out: the user must hear why, as no
        // amount of retrying fixes it.
        LOG_ERROR(QStringLiteral("The sign-in server's certificate is not trusted"));
        fail(QStringLiteral("Login Error"), LoginViewController::untrustedCertificateMessage, false,
             m_form.environmentChoice());
        return;
    }

    if (status == 0) {
        // No reply at all: the service never saw the credentials, so the form keeps them for another try.
        LOG_ERROR(QStringLiteral("No reply to the sign-in check: ") + error.value_or(QString()));
        fail(QStringLiteral("Login Error"),
             QStringLiteral("No reply from the server. Please check your internet connection and try again"), false);
        return;
    }

    // Any other status, such as 500, ends as an unknown error and clears the password.
    fail(QStringLiteral("Login Error"), QStringLiteral("Unknown Login Error"), true);
}

void SignInFlow::startPasswordChange(const QString& passwordStrength, bool showRequiredAlert)
{
    QPointer<SignInFlow> self(this);
    // callLogin sets m_attemptFromLink from forcePWChange, so both routes into this method follow
    // it.
    if (m_attemptFromLink) {
        // A link may come from anywhere: its account replaces the remembered one only once its password change
        // has succeeded, so nothing is stored before that.
        m_linkAccount = NetworkService::UnstoredAccount{m_attemptUser, m_attemptPassword, passwordStrength, m_loginurl,
                                                        m_form.chosenEnvironmentIndex()};
        // The alert appears only for a 403 that demanded the change; a forced change after a 200
        // opens the window without it.
        if (showRequiredAlert) {
            DialogHelpers::showAlert(QStringLiteral("Login Failed"), QStringLiteral("Password Change Required"));
            if (!self) {
                return;
            }
        }
        m_form.showPasswordChangeWindow();
        if (showRequiredAlert) {
            m_form.clearPassword();
        }
        endAttempt();
        return;
    }
    // The change must reach the environment the user just signed in to, also on a first sign-in: it is stored
    // with the user name.
    DataManager::shared().saveCredentials(
        m_attemptUser, m_attemptPassword, passwordStrength,
        [self, showRequiredAlert] {
            // The keyring answers later, so the flow is checked here and again after the alert.
            if (!self) {
                return;
            }
            if (showRequiredAlert) {
                DialogHelpers::showAlert(QStringLiteral("Login Failed"), QStringLiteral("Password Change Required"));
                if (!self) {
                    return;
                }
            }
            self->m_form.showPasswordChangeWindow();
            if (showRequiredAlert) {
                self->m_form.clearPassword();
            }
            self->endAttempt();
        },
        DataManager::AccountService{m_loginurl, m_form.chosenEnvironmentIndex()});
}

void SignInFlow::loginSuccess(const LoginCodable& loginResponse)
{
    const QString strength = loginResponse.credential.password_strength;
    LOG_INFO(QStringLiteral("User password strength is: ") + strength);
    // loginSuccess is public, so it marks the attempt running itself; on the path from callLogin
    // the flag is already set.
    m_attemptRunning = true;

    QPointer<SignInFlow> self(this);
    m_form.dimForm();
    // Without the password in the keyring nothing could sign in by itself next time: "Stay signed in" is kept
    // only when the keyring took it. The whole account is stored at once, once the keyring has answered.
    DataManager::shared().saveCredentials(
        m_attemptUser, m_attemptPassword, strength,
        [self] {
            if (!self) {
                return;
            }
            self->m_form.restoreForm();
            // isLoggedIn is set as soon as the keyring save answers, before the properties are
            // known.
            Defaults::set(SettingsKeys::isLoggedIn, true);
            // Sends the credentials and URL kept at callLogin, not the form's current fields.
            self->m_network.getAccountProperties(self->m_attemptUser, self->m_attemptPassword, self->m_loginurl,
                                                 [self](const HttpResponse& response) {
                                                     if (self) {
                                                         self->handlePropertiesReply(response);
                                                     }
                                                 });
        },
        DataManager::AccountService{m_loginurl, m_form.chosenEnvironmentIndex()}, m_form.rememberChecked());
}

void SignInFlow::handlePropertiesReply(const HttpResponse& response)
{
    QString decodeError;
    std::optional<AccountProperties> properties;
    // An empty body is treated like an undecodable one: the alert then shows the status, e.g.
    // Optional(500), or nil when no reply came.
    if (!response.body.isEmpty()) {
        properties = AccountProperties::fromJson(response.body, &decodeError);
    }
    if (!properties) {
        const QString status = optionalStatus(response);
        LOG_INFO(QStringLiteral("Error retrieving account properties. Response status code: ") + status);
        QPointer<SignInFlow> self(this);
        DialogHelpers::showAlert(QStringLiteral("Error"),
                                 QStringLiteral("Unable to retrieve your account properties. If your internet "
                                                "connection is working, please log out and try again. Response status "
                                                "code: ") +
                                     status);
        if (self) {
            endAttempt();
            m_form.returnFocus();
        }
        return;
    }
    processAccountProperties(*properties);
}

void SignInFlow::processAccountProperties(const AccountProperties& accountProperties)
{
    QPointer<SignInFlow> self(this);
    // A missing enabled field and a value other than exactly "true" raise separate alerts; "TRUE"
    // or "1" counts as not enabled.
    if (!accountProperties.enabled) {
        DialogHelpers::showAlert(
            QStringLiteral("Critical Error"),
            QStringLiteral("Unable to get account enabled status. Please contact your adminisrator"));
        if (self) {
            endAttempt();
            m_form.returnFocus();
        }
        return;
    }
    if (*accountProperties.enabled != QLatin1String("true")) {
        DialogHelpers::showAlert(QStringLiteral("Error"),
                                 QStringLiteral("Your account is not enabled. Please contact your administrator"));
        if (self) {
            endAttempt();
            m_form.returnFocus();
        }
        return;
    }
    // The log shows "Not Found" for a missing topic, while the user topic falls back to
    // "Veterinary".
    LOG_INFO(QStringLiteral("Topic is set to: ") + accountProperties.topicEngine.value_or(QStringLiteral("Not Found")));
    UserFunctionHelper::setUserTopic(accountProperties.topicEngine.value_or(QStringLiteral("Veterinary")));
    // The main window opens before endAttempt, so isSigningIn() is still true while it is being
    // created.
    showMainWindow();
    endAttempt();
}

void SignInFlow::showMainWindow()
{
    // The flag is never cleared, so after the first call this returns at once and callLogin stays
    // blocked.
    if (m_mainWindowOpened) {
        return;
    }
    m_mainWindowOpened = true;
    m_form.cancelAutomaticSignIn();
    // Windows are closed before the main window opens, so the new window is not among those
    // closed.
    AppDelegate::closeAllWindows();
    WindowFactory::shared().openMainWindow();
}
