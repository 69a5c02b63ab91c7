/*
 * Turns a service reply into AccountProperties and back again. The byte overload parses the body
 * and requires exactly one JSON object, then passes that object to the object overload. The object
 * overload reads the four text fields through StrictJson and stops at the first field it refuses.
 * toJson writes back only the fields that hold a value.
 */
#include "account/AccountProperties.h"

#include "core/StrictJson.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace {

// The shared reader with a message naming the field that is not text.
bool readText(const QJsonObject& json, const QString& key, std::optional<QString>* out, QString* error)
{
    if (StrictJson::readString(json, key, *out)) {
        return true;
    }
    // The error out-parameter is optional; when it is null, the false return is the only sign of
    // the failure.
    if (error) {
        *error = QStringLiteral("\"%1\" is not a string").arg(key);
    }
    return false;
}

} // namespace

std::optional<AccountProperties> AccountProperties::fromJson(const QByteArray& body, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error) {
            *error = parseError.errorString();
        }
        return std::nullopt;
    }
    if (!document.isObject()) {
        if (error) {
            *error = QStringLiteral("the reply is not a JSON object");
        }
        return std::nullopt;
    }
    return fromJson(document.object(), error);
}

std::optional<AccountProperties> AccountProperties::fromJson(const QJsonObject& json, QString* error)
{
    AccountProperties properties;
    // The || chain stops at the first refused field, so the error names that field alone; a
    // numeric "plan", for example, leaves "\"plan\" is not a string", and topicEngine and enabled
    // are never read.
    if (!readText(json, QStringLiteral("lastLogin"), &properties.lastLogin, error) ||
        !readText(json, QStringLiteral("plan"), &properties.plan, error) ||
        !readText(json, QStringLiteral("topicEngine"), &properties.topicEngine, error) ||
        !readText(json, QStringLiteral("enabled"), &properties.enabled, error)) {
        return std::nullopt;
    }
    return properties;
}

QJsonObject AccountProperties::toJson() const
{
    QJsonObject json;
    // Empty optionals are left out instead of being written as null, so the object holds only the
    // members that have text.
    const auto put = [&json](const QString& key, const std::optional<QString>& value) {
        if (value) {
            json.insert(key, *value);
        }
    };
    put(QStringLiteral("lastLogin"), lastLogin);
    put(QStringLiteral("plan"), plan);
    put(QStringLiteral("topicEngine"), topicEngine);
    put(QStringLiteral("enabled"), enabled);
    return json;
}
