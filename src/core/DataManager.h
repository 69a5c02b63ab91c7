#pragma once

#include <QList>
#include <QString>
#include <QStringList>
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
    std::optional<SystemInfo> systemInfo;
    std::optional<QList<Shortcuts>> localShortcutList;
    std::optional<QList<Vocabulary>> vocabularyList;
    QList<Substitutions> substitutionList;

    // Places the configured cipher key and vector into aesKeys.
    void loadAESKeys();
    void loadSystemInfo();
    void loadAppEnvironmentVars();

    // Writes the settings "username" and "passwordStrength", stores the password in the keychain and then sets
    // userCredentials. Failures are shown to the user; done runs once the keychain has answered.
    void saveCredentials(const QString& userName, const QString& password, const QString& passwordStrength,
                         std::function<void()> done = {});
    // The keychain password of the setting "username", or none (after telling the user why).
    void loadPassword(std::function<void(std::optional<QString>)> done);

    // "USA", "CANADA" or "TEST": the environment the setting "loginServer" points to.
    QString getRegion() const;
    // The link a phone microphone app pairs with. It carries the credentials: never log it.
    QString generateMobileConfigURL() const;

    // The service environments in their order, and their base URLs (https, no trailing "/").
    static QStringList environmentNames();
    static std::optional<QString> environmentBaseURL(const QString& name);
    // The keychain service name: the application's identifier. Empty when it cannot be found.
    static QString applicationIdentifier();

    // Forgets every field, as a relaunch would. For tests.
    void resetForTesting();

private:
    DataManager() = default;
};
