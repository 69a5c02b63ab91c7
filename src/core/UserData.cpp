/*
 * Converts the account record to and from a JSON object: userName is always written, each optional
 * field only when set; reading needs a string userName.
 */
#include "core/UserData.h"

#include "core/StrictJson.h"

#include <QJsonValue>

using StrictJson::readString;

QJsonObject UserData::toJson() const
{
    QJsonObject json{{QStringLiteral("userName"), userName}};
    if (password) {
        json.insert(QStringLiteral("password"), *password);
    }
    if (passwordStrength) {
        json.insert(QStringLiteral("passwordStrength"), *passwordStrength);
    }
    return json;
}

std::optional<UserData> UserData::fromJson(const QJsonObject& json)
{
    const QJsonValue name = json.value(QStringLiteral("userName"));
    if (!name.isString()) {
        return std::nullopt;
    }
    UserData data;
    data.userName = name.toString();
    // Any false from readString discards the whole record, so no partial account is returned.
    if (!readString(json, QStringLiteral("password"), data.password) ||
        !readString(json, QStringLiteral("passwordStrength"), data.passwordStrength)) {
        return std::nullopt;
    }
    return data;
}
