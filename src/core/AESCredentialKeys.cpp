/*
 * Converts the cipher key and vector to a JSON object with "key" and "iv" members, and reads them
 * back.
 */
#include "core/AESCredentialKeys.h"

#include <QJsonValue>

QJsonObject AESCredentialKeys::toJson() const
{
    return {{QStringLiteral("key"), key}, {QStringLiteral("iv"), iv}};
}

std::optional<AESCredentialKeys> AESCredentialKeys::fromJson(const QJsonObject& json)
{
    const QJsonValue key = json.value(QStringLiteral("key"));
    const QJsonValue iv = json.value(QStringLiteral("iv"));
    // If either member is missing or is not a string, no keys are returned rather than a
    // half-filled pair.
    if (!key.isString() || !iv.isString()) {
        return std::nullopt;
    }
    return AESCredentialKeys{key.toString(), iv.toString()};
}
