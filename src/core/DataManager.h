#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "core/AESCredentialKeys.h"
#include "core/AppEnvironmentVars.h"
#include "core/ListRecords.h"
#include "core/SystemInfo.h"
#include "core/UserData.h"

// The product's three-letter abbreviation.
inline const QString appAbbreviation = QStringLiteral("QMX");

// The state the whole application shares. Main thread only; nothing is locked.
class DataManager
{
public:
    static DataManager& shared();

    DataManager(const DataManager&) = delete;
    DataManager& operator=(const DataManager&) = delete;

    std::optional<UserData> userCredentials;
    std::optional<AppEnvironmentVars> appData;
    std::optional<AESCredentialKeys> aesKeys;
    // Whether the keyring took the password of the last saveCredentials(); without it, nothing can sign the user
    // in by itself at the next start.
    bool passwordStored = false;
    std::optional<SystemInfo> systemInfo;
    std::optional<QList<Shortcuts>> localShortcutList;
    std::optional<QList<Vocabulary>> vocabularyList;
    QList<Substitutions> substitutionList;

    // Places the cipher key and vector of the settings into aesKeys.
    void loadAESKeys();
    // Reads the system version (always three numbers) and the computer name; the default client name follows it.
    void loadSystemInfo();
    void loadAppEnvironmentVars();

    // Where an account signs in: the base URL of its service and the index of its environment in the sign-in
    // window's choice.
    struct AccountService
    {
        QString loginServer;
        int environmentIndex = 0;
    };
    // Stores the password in the keychain, then writes the account's settings in one write: "username" and
    // "passwordStrength"; with `service`, its service ("loginServer", its host in "wssServer", "lastLoggedInServer");
    // with `remember`, "Stay signed in", kept only when the keychain took the password. Then it sets userCredentials
    // to the settings and the password given here, whether or not the keychain took it. A failure is shown to the
    // user once. `done` runs when all of that has happened (also after a failure). Nothing of the account is
    // written before the keychain has answered: a program ending meanwhile leaves the stored account as it was.
    void saveCredentials(const QString& userName, const QString& password, const QString& passwordStrength,
                         std::function<void()> done = {}, const std::optional<AccountService>& service = {},
                         std::optional<bool> remember = {});
    // Hands over the keychain password of the setting "username", or none after telling the user why. Does not
    // change userCredentials.
    void loadPassword(std::function<void(std::optional<QString>)> done);

    // "USA", "CANADA" or "TEST": the environment the setting "loginServer" points to; "USA" for anything else.
    QString getRegion() const;
    // The link a phone microphone app pairs with. It carries the credentials: never log or show it as text.
    QString generateMobileConfigURL() const;

    // The keychain's service name for the password items: the application's reverse-domain identifier.
    static QString applicationIdentifier();

    // Forgets every field, as a relaunch would. For tests.
    void resetForTesting();

private:
    DataManager() = default;
    static void storeAccount(const QString& userName, const QString& passwordStrength,
                             const std::optional<AccountService>& service, std::optional<bool> remember);
};
