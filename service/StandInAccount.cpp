#include "StandInAccount.h"

#include <QJsonArray>
#include <QJsonDocument>

// Empty loginError, userId and properties are left out, so reading the object back with fromJson
// leaves them empty again.
QJsonObject StandInAccount::toJson() const
{
    QJsonObject object{
        {QStringLiteral("user"), user},
        {QStringLiteral("password"), password},
        {QStringLiteral("passwordStrength"), passwordStrength},
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("changeRequired"), changeRequired},
        {QStringLiteral("expired"), expired},
    };
    if (!loginError.isEmpty()) {
        object.insert(QStringLiteral("loginError"), loginError);
    }
    if (!userId.isEmpty()) {
        object.insert(QStringLiteral("userId"), userId);
    }
    if (!properties.isEmpty()) {
        object.insert(QStringLiteral("properties"), properties);
    }
    return object;
}

std::optional<StandInAccount> StandInAccount::fromJson(const QJsonObject& object, QString* error)
{
    // A null error pointer is allowed: messages then go to this local string and are discarded.
    QString ignored;
    QString& message = error ? *error : ignored;
    StandInAccount account;
    // Reads one string key. Absent or JSON null counts as missing, which is an error only when the
    // key is required; otherwise the field keeps its default. Any other non-string type fails.
    const auto text = [&](const char* key, QString* field, bool required) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) {
            if (required) {
                message = QStringLiteral("missing \"%1\"").arg(QLatin1String(key));
            }
            return !required;
        }
        if (!value.isString()) {
            message = QStringLiteral("\"%1\" must be a string").arg(QLatin1String(key));
            return false;
        }
        *field = value.toString();
        return true;
    };
    // A missing or null flag keeps the struct's default (enabled true, the others false), and a
    // non-boolean such as the number 1 is refused.
    const auto flag = [&](const char* key, bool* field) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) {
            return true;
        }
        if (!value.isBool()) {
            message = QStringLiteral("\"%1\" must be true or false").arg(QLatin1String(key));
            return false;
        }
        *field = value.toBool();
        return true;
    };
    // The checks run in this order and || stops at the first failure, so the message names only
    // the first bad key.
    if (!text("user", &account.user, true) || !text("password", &account.password, true) ||
        !text("passwordStrength", &account.passwordStrength, false) ||
        !text("loginError", &account.loginError, false) || !text("userId", &account.userId, false) ||
        !flag("enabled", &account.enabled) || !flag("changeRequired", &account.changeRequired) ||
        !flag("expired", &account.expired)) {
        return std::nullopt;
    }
    // An empty string passes the required check above, so an empty user name is refused here.
    if (account.user.isEmpty()) {
        message = QStringLiteral("\"user\" must not be empty");
        return std::nullopt;
    }
    const QJsonValue properties = object.value(QLatin1String("properties"));
    // The given object replaces properties whole, and null is treated like an absent key.
    if (!properties.isUndefined() && !properties.isNull()) {
        if (!properties.isObject()) {
            message = QStringLiteral("\"properties\" must be an object");
            return std::nullopt;
        }
        account.properties = properties.toObject();
    }
    return account;
}

std::optional<QList<StandInAccount>> StandInAccount::listFromJson(const QByteArray& json, QString* error)
{
    QString ignored;
    QString& message = error ? *error : ignored;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        message = parseError.errorString();
        return std::nullopt;
    }
    if (!document.isArray()) {
        message = QStringLiteral("the accounts file must hold a JSON list");
        return std::nullopt;
    }
    QList<StandInAccount> accounts;
    const QJsonArray list = document.array();
    for (qsizetype i = 0; i < list.size(); ++i) {
        QString entryError;
        // Entries that are not objects never reach fromJson, so entryError stays empty and the
        // message falls back to "not an object". Example: for [{}, 5] the first entry fails with
        // "account 1: missing \"user\"".
        const auto account = list[i].isObject() ? fromJson(list[i].toObject(), &entryError) : std::nullopt;
        if (!account) {
            message = QStringLiteral("account %1: %2")
                          .arg(i + 1)
                          .arg(entryError.isEmpty() ? QStringLiteral("not an object") : entryError);
            return std::nullopt;
        }
        accounts.append(*account);
    }
    return accounts;
}
