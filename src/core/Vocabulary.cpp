/*
 * Converts a vocabulary word to and from JSON. toJson writes only the fields that are present.
 * fromJson reads the four keys through StrictJson::readString and rejects the record on the first
 * failure. listFromJson hands the raw bytes to jsonRecordList for Vocabulary records.
 */
#include "core/Vocabulary.h"

#include "core/JsonRecordList.h"
#include "core/StrictJson.h"

namespace {

void writeString(QJsonObject& json, const QString& key, const std::optional<QString>& value)
{
    // Absent values are skipped, so the key is left out rather than written as null.
    if (value) {
        json.insert(key, *value);
    }
}

} // namespace

QJsonObject Vocabulary::toJson() const
{
    QJsonObject json;
    writeString(json, QStringLiteral("id"), id);
    writeString(json, QStringLiteral("written"), written);
    writeString(json, QStringLiteral("soundsLike"), soundsLike);
    writeString(json, QStringLiteral("ownerName"), ownerName);
    return json;
}

std::optional<Vocabulary> Vocabulary::fromJson(const QJsonObject& json)
{
    using StrictJson::readString;
    Vocabulary record;
    // The && chain stops at the first failing key, and any failure discards the partly filled
    // record.
    const bool ok = readString(json, QStringLiteral("id"), record.id) &&
                    readString(json, QStringLiteral("written"), record.written) &&
                    readString(json, QStringLiteral("soundsLike"), record.soundsLike) &&
                    readString(json, QStringLiteral("ownerName"), record.ownerName);
    if (!ok) {
        return std::nullopt;
    }
    return record;
}

std::optional<QList<Vocabulary>> Vocabulary::listFromJson(const QByteArray& json)
{
    return jsonRecordList<Vocabulary>(json);
}
