/*
 * Implements the shared application state: it loads the cipher keys, system info and environment
 * values into optional fields, stores and reads the account password through the platform
 * keychain, and builds the phone pairing link. saveCredentials writes the password asynchronously,
 * and only in the keychain's callback does it write the account settings through storeAccount and
 * refresh userCredentials. loadPassword likewise answers through its callback.
 * generateMobileConfigURL needs userCredentials and aesKeys to be filled (by saveCredentials and
 * loadAESKeys) and otherwise falls back to the bare URL scheme. getRegion maps the stored login
 * server to an environment name by comparing normalised base URLs.
 */
#include "core/DataManager.h"

#include <QUrl>
#include <QVersionNumber>
#include <cstdio>

#include "core/CipherSettings.h"
#include "core/CredentialCipher.h"
#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "core/ServiceEnvironments.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "platform/Platform.h"

namespace {
const QString kKeychainErrorTitle = QStringLiteral("Keychain Error");
const QString kNoIdentifierMessage = QStringLiteral("No application name to keep the password under in the keyring");
// The keyring here is the desktop's Secret Service (GNOME Keyring, KWallet...).
const QString kNotStoredMessage = QStringLiteral("Your password could not be stored in the desktop's keyring (%1). "
                                                 "You are signed in until Quillmarsh quits, but it will not remember "
                                                 "the password.");

// "13" and "13.0" become "13.0.0"; parts past the third are dropped.
QString threePartVersion(const QString& reported)
{
    const QList<int> parts = QVersionNumber::fromString(reported).segments();
    QStringList written;
    for (int i = 0; i < 3; ++i) {
        written.append(QString::number(i < parts.size() ? parts.at(i) : 0));
    }
    return written.join(QLatin1Char('.'));
}

// Base URLs are compared without regard to the case of scheme and host, and with or without a final "/", since
// those differences do not name another server.
QString comparableBaseUrl(const QString& text)
{
    QUrl url(text, QUrl::StrictMode);
    // An invalid URL, or one without a host, is compared as its raw text, so it only matches an
    // identical text.
    if (!url.isValid() || url.host().isEmpty()) {
        return text;
    }
    // QUrl keeps scheme and host in lower case already; only the final "/" is left to drop (also a lone one,
    // which QUrl::StripTrailingSlash keeps).
    QString path = url.path(QUrl::FullyEncoded);
    if (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
        url.setPath(path, QUrl::StrictMode);
    }
    return url.toString(QUrl::FullyEncoded);
}
} // namespace

DataManager& DataManager::shared()
{
    // A function-local static, built on the first call and kept until the program ends, which the
    // keychain callbacks that capture this rely on.
    static DataManager instance;
    return instance;
}

QString DataManager::applicationIdentifier()
{
    return Log::identifier();
}

void DataManager::loadAESKeys()
{
    // Reads the settings on each call, so a changed setting takes effect only after this is called
    // again.
    aesKeys = AESCredentialKeys{Defaults::get(SettingsKeys::credentialCipherKey),
                                Defaults::get(SettingsKeys::credentialCipherIV)};
    LOG_DEBUG(QStringLiteral("AES Keys loaded"));
}

void DataManager::loadSystemInfo()
{
    const SystemInfoSource& source = Platform::current().systemInfo();
    systemInfo = SystemInfo{threePartVersion(source.osVersion()), source.computerName()};
    // The provider looks up shared() when it is called instead of capturing the values now, so it
    // follows later reloads and resets of systemInfo.
    SettingsKeys::setClientNameProvider([] {
        const std::optional<SystemInfo>& info = DataManager::shared().systemInfo;
        if (info) {
            return info->computerName;
        }
        // Without systemInfo it asks the platform directly, or gives an empty name when
        // Platform::isInstalled() is false.
        return Platform::isInstalled() ? Platform::current().systemInfo().computerName() : QString();
    });
}

void DataManager::loadAppEnvironmentVars()
{
    appData = AppEnvironmentVars::standard();
}

void DataManager::saveCredentials(const QString& userName, const QString& password, const QString& passwordStrength,
                                  std::function<void()> done, const std::optional<AccountService>& service,
                                  std::optional<bool> remember)
{
    const QString keychainService = applicationIdentifier();
    // Cleared before the asynchronous write, so nothing reads the previous result while the
    // keychain has not yet answered.
    passwordStored = false;
    // With no identifier, the keychain is not touched and no account setting is written, but done
    // still runs.
    if (keychainService.isEmpty()) {
        DialogHelpers::showAlert(kKeychainErrorTitle, kNoIdentifierMessage);
        if (done) {
            done();
        }
        return;
    }
    Platform::current().keychain().write(
        keychainService, userName, password,
        [this, userName, password, passwordStrength, service, remember,
         done = std::move(done)](const Keychain::Result& result) {
            passwordStored = result.ok;
            storeAccount(userName, passwordStrength, service,
                         remember.has_value() ? std::optional<bool>(*remember && result.ok) : std::nullopt);
            // The password just typed is the right one even when the keychain would not keep it: reading it back
            // would only give an empty or stale password and a second alert.
            userCredentials = UserData{Defaults::get(SettingsKeys::username), password,
                                       Defaults::get(SettingsKeys::passwordStrength)};
            if (!result.ok) {
                LOG_ERROR(QStringLiteral("Keychain write failed: ") + result.error);
                DialogHelpers::showAlert(kKeychainErrorTitle, kNotStoredMessage.arg(result.error));
            }
            if (done) {
                done();
            }
        });
}

void DataManager::storeAccount(const QString& userName, const QString& passwordStrength,
                               const std::optional<AccountService>& service, std::optional<bool> remember)
{
    QVariantMap account{
        {SettingsKeys::username.name(), DefaultsKey<QString>::toStored(userName)},
        {SettingsKeys::passwordStrength.name(), DefaultsKey<QString>::toStored(passwordStrength)},
    };
    if (remember) {
        LOG_INFO(QStringLiteral("Setting remember me to ") +
                 (*remember ? QStringLiteral("true") : QStringLiteral("false")));
        account.insert(SettingsKeys::remember.name(), DefaultsKey<bool>::toStored(*remember));
    }
    if (service) {
        account.insert(SettingsKeys::loginServer.name(), DefaultsKey<QString>::toStored(service->loginServer));
        // The second piece of the base URL split at every "/" with empty pieces dropped: for scheme and host, the
        // host (with its port, when it names one).
        const QStringList pieces = service->loginServer.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (pieces.size() >= 2) {
            account.insert(SettingsKeys::wssServer.name(), DefaultsKey<QString>::toStored(pieces.at(1)));
            std::printf("Set wss server to: %s\n", qPrintable(pieces.at(1)));
            std::fflush(stdout);
        } else {
            LOG_ERROR(QStringLiteral("The server URL has no host part; the web-socket server is left as it was"));
        }
        LOG_INFO(QStringLiteral("Saving ") + QString::number(service->environmentIndex) +
                 QStringLiteral(" as last logged in server"));
        account.insert(SettingsKeys::lastLoggedInServer.name(),
                       DefaultsKey<std::optional<int>>::toStored(service->environmentIndex));
    }
    // One write: the file never pairs this user name with another account's service.
    UserDefaults::standard().setValues(account);
}

void DataManager::loadPassword(std::function<void(std::optional<QString>)> done)
{
    const QString service = applicationIdentifier();
    // Each early return calls done with no value after showing an alert.
    if (service.isEmpty()) {
        DialogHelpers::showAlert(kKeychainErrorTitle, kNoIdentifierMessage);
        done(std::nullopt);
        return;
    }
    const QString userName = Defaults::get(SettingsKeys::username);
    if (userName.isEmpty()) {
        DialogHelpers::showAlert(kKeychainErrorTitle,
                                 QStringLiteral("Unable to retrieve username for keychain access"));
        done(std::nullopt);
        return;
    }
    Platform::current().keychain().read(service, userName, [done = std::move(done)](const Keychain::Result& result) {
        // A missing item and a failed read both show an alert and give no value; only a real
        // failure is logged, with the keychain's error.
        if (!result.ok || result.notFound) {
            if (!result.ok && !result.notFound) {
                LOG_ERROR(QStringLiteral("Keychain read failed: ") + result.error);
            }
            DialogHelpers::showAlert(kKeychainErrorTitle,
                                     QStringLiteral("Unable to retrieve password for keychain access"));
            done(std::nullopt);
            return;
        }
        done(result.secret);
    });
}

QString DataManager::getRegion() const
{
    const QString loginServer = Defaults::get(SettingsKeys::loginServer);
    // No stored server counts as the default region.
    if (loginServer.isEmpty()) {
        return QStringLiteral("USA");
    }
    const QString wanted = comparableBaseUrl(loginServer);
    // The first environment whose normalised base URL matches wins; environments without a base
    // URL are skipped.
    for (const ServiceEnvironments::Environment& environment : ServiceEnvironments::all()) {
        if (!environment.baseUrl.isEmpty() && comparableBaseUrl(environment.baseUrl) == wanted) {
            return environment.name;
        }
    }
    return QStringLiteral("USA");
}

QString DataManager::generateMobileConfigURL() const
{
    // Without loaded environment values, the standard ones supply the scheme.
    const QString scheme = (appData ? *appData : AppEnvironmentVars::standard()).urlScheme;
    // Missing credentials, or an empty name or password, give the bare scheme with no credentials
    // in it.
    if (!userCredentials || userCredentials->userName.isEmpty() || !userCredentials->password ||
        userCredentials->password->isEmpty()) {
        return scheme;
    }
    const QString plain = userCredentials->userName + QLatin1Char(':') + *userCredentials->password;
    const CredentialCipher::Result encrypted =
        aesKeys ? CredentialCipher::aesEncrypt(plain, aesKeys->key, aesKeys->iv) : CredentialCipher::Result{};
    if (!encrypted.ok) {
        LOG_ERROR(QStringLiteral("Unable to encrypt credentials for QR Code, only App launch will present"));
        return scheme;
    }
    const QString region = getRegion();
    // The link opens the account to whoever holds it, so the log only says that one was made.
    LOG_INFO(QStringLiteral("Generated Mobile Config URL is: ") + scheme +
             QStringLiteral("?ecreds=[redacted]&country=") + region);
    // The hex cipher text needs no percent-encoding in the query.
    return scheme + QStringLiteral("?ecreds=") + encrypted.text + QStringLiteral("&country=") + region;
}

void DataManager::resetForTesting()
{
    userCredentials.reset();
    appData.reset();
    aesKeys.reset();
    systemInfo.reset();
    localShortcutList.reset();
    vocabularyList.reset();
    substitutionList.clear();
}
