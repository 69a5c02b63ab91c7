#include "core/DataManager.h"

DataManager& DataManager::shared()
{
    static DataManager instance;
    return instance;
}

void DataManager::loadAESKeys() {}

void DataManager::loadSystemInfo() {}

void DataManager::loadAppEnvironmentVars()
{
    appData = AppEnvironmentVars::standard();
}

void DataManager::saveCredentials(const QString& userName, const QString& password, const QString& passwordStrength,
                                  std::function<void()> done)
{
    userCredentials = UserData{userName, password, passwordStrength};
    if (done) {
        done();
    }
}

void DataManager::loadPassword(std::function<void(std::optional<QString>)> done)
{
    done(std::nullopt);
}

QString DataManager::getRegion() const
{
    return QStringLiteral("USA");
}

QString DataManager::generateMobileConfigURL() const
{
    return QStringLiteral("qmmm://");
}

QStringList DataManager::environmentNames()
{
    return {QStringLiteral("USA"), QStringLiteral("CANADA"), QStringLiteral("TEST")};
}

std::optional<QString> DataManager::environmentBaseURL(const QString&)
{
    return std::nullopt;
}

QString DataManager::applicationIdentifier()
{
    return {};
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
