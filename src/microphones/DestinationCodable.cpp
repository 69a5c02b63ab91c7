/*
 * Converts the destination record the service answers a registration with to and from JSON. The
 * destination type travels as one of two exact strings. Decoding rejects the whole record as soon
 * as any field is wrong, missing where required, or carries an unknown type string. fromJsonData
 * adds the text-parsing step in front of fromJson.
 */
#include "microphones/DestinationCodable.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include "core/StrictJson.h"

// The final return is reached only by a value cast into the enum outside its two enumerators.
QString rawValue(DestinationType type)
{
    switch (type) {
    case DestinationType::dictationAndMatching:
        return QStringLiteral("dictationAndMatching");
    case DestinationType::microphone:
        return QStringLiteral("microphone");
    }
    return {};
}

// Tries each enumerator's raw value in turn with a case-sensitive comparison, so "Microphone"
// gives none. A new enumerator must be added to this list as well as to rawValue.
std::optional<DestinationType> destinationTypeFromRaw(const QString& raw)
{
    for (const DestinationType type : {DestinationType::dictationAndMatching, DestinationType::microphone}) {
        if (raw == rawValue(type)) {
            return type;
        }
    }
    return std::nullopt;
}

QJsonObject DestinationCodable::toJson() const
{
    QJsonObject json{
        {QStringLiteral("userSuppliedId"), userSuppliedId},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("user"), user},
        {QStringLiteral("lastRequestedMinute"), lastRequestedMinute},
    };
    // Optional fields are left out of the object when unset, never written as null.
    if (destinationType) {
        json.insert(QStringLiteral("destinationType"), rawValue(*destinationType));
    }
    if (features) {
        json.insert(QStringLiteral("features"), *features);
    }
    return json;
}

std::optional<DestinationCodable> DestinationCodable::fromJson(const QJsonObject& json)
{
    DestinationCodable destination;
    std::optional<QString> type;
    std::optional<qint64> minute;
    // The reads run in order and stop at the first failure. userSuppliedId, displayName, user and
    // lastRequestedMinute are required, the last through the extra !minute test. destinationType
    // and features may be absent.
    if (!StrictJson::readRequiredString(json, QStringLiteral("userSuppliedId"), destination.userSuppliedId) ||
        !StrictJson::readString(json, QStringLiteral("destinationType"), type) ||
        !StrictJson::readRequiredString(json, QStringLiteral("displayName"), destination.displayName) ||
        !StrictJson::readRequiredString(json, QStringLiteral("user"), destination.user) ||
        !StrictJson::readString(json, QStringLiteral("features"), destination.features) ||
        !StrictJson::readInteger(json, QStringLiteral("lastRequestedMinute"), minute) || !minute) {
        return std::nullopt;
    }
    // A destinationType string that is present but unknown rejects the record instead of being
    // dropped.
    if (type) {
        destination.destinationType = destinationTypeFromRaw(*type);
        if (!destination.destinationType) {
            return std::nullopt;
        }
    }
    destination.lastRequestedMinute = *minute;
    return destination;
}

std::optional<DestinationCodable> DestinationCodable::fromJsonData(const QByteArray& data)
{
    // Malformed text, or a document whose top level is an array, gives none before any field is
    // read.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return fromJson(document.object());
}
