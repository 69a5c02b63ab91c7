#include "core/UserData.h"

#include <QJsonValue>

namespace {
// An absent or null optional key gives no value; any other non-text value fails the record.
bool readOptional(const QJsonObject& json, const QString& key, std::optional<QString>& out)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isString()) {
        return false;
    }
    out = value.toString();
    return true;
}
} // namespace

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
    if (!readOptional(json, QStringLiteral("password"), data.password) ||
        !readOptional(json, QStringLiteral("passwordStrength"), data.passwordStrength)) {
        return std::nullopt;
    }
    return data;
}
