/*
 * Encodes a substitution entry to JSON and decodes it back, one optional string per key. Decoding
 * is done by StrictJson::readString, and a whole array of entries is handed to jsonRecordList.
 */
#include "core/Substitutions.h"

#include "core/JsonRecordList.h"
#include "core/StrictJson.h"

namespace {

// Writes the key only when a value is present.
void writeString(QJsonObject& json, const QString& key, const std::optional<QString>& value)
{
    if (value) {
        json.insert(key, *value);
    }
}

} // namespace

QJsonObject Substitutions::toJson() const
{
    QJsonObject json;
    writeString(json, QStringLiteral("id"), id);
    writeString(json, QStringLiteral("spoken"), spoken);
    writeString(json, QStringLiteral("written"), written);
    writeString(json, QStringLiteral("ownerName"), ownerName);
    writeString(json, QStringLiteral("type"), type);
    return json;
}

std::optional<Substitutions> Substitutions::fromJson(const QJsonObject& json)
{
    using StrictJson::readString;
    Substitutions record;
    // && stops at the first key of a non-string type, and the partly filled record is then
    // dropped.
    const bool ok = readString(json, QStringLiteral("id"), record.id) &&
                    readString(json, QStringLiteral("spoken"), record.spoken) &&
                    readString(json, QStringLiteral("written"), record.written) &&
                    readString(json, QStringLiteral("ownerName"), record.ownerName) &&
                    readString(json, QStringLiteral("type"), record.type);
    if (!ok) {
        return std::nullopt;
    }
    return record;
}

std::optional<QList<Substitutions>> Substitutions::listFromJson(const QByteArray& json)
{
    return jsonRecordList<Substitutions>(json);
}
