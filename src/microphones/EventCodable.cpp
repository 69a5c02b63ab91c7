/*
 * Encodes and decodes the dictation events the service sends, each with a nested
 * StatsAsPropertiesCodable. toJson always writes the required fields and the nested stats, and
 * adds each optional field only when it is set. fromJson reads every field through StrictJson, and
 * any failed read, a missing required value, or bad stats rejects the whole event. fromJsonData
 * parses raw bytes into an object before handing them to fromJson.
 */
#include "microphones/EventCodable.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include "core/StrictJson.h"

namespace {

using StrictJson::readBool;
using StrictJson::readRequiredString;
using StrictJson::readString;

// An unset value omits the key entirely rather than writing null. T must convert to a QJsonValue.
template <typename T> void writeOptional(QJsonObject& json, const QString& key, const std::optional<T>& value)
{
    if (value) {
        json.insert(key, *value);
    }
}

} // namespace

// Every stats field is optional, so stats with nothing set encode as an empty object.
QJsonObject StatsAsPropertiesCodable::toJson() const
{
    QJsonObject json;
    writeOptional(json, QStringLiteral("connection-type"), connectionType);
    writeOptional(json, QStringLiteral("timeKeyPressedVedi"), timeKeyPressedVedi);
    writeOptional(json, QStringLiteral("audio-format"), audioformat);
    writeOptional(json, QStringLiteral("microphone"), microphone);
    writeOptional(json, QStringLiteral("destinationId"), destinationId);
    writeOptional(json, QStringLiteral("AudioURL"), AudioURL);
    writeOptional(json, QStringLiteral("tObserverKey"), tObserverKey);
    return json;
}

// Each key may be absent, but any read that fails rejects the stats, and through them the event.
std::optional<StatsAsPropertiesCodable> StatsAsPropertiesCodable::fromJson(const QJsonObject& json)
{
    StatsAsPropertiesCodable stats;
    if (!readString(json, QStringLiteral("connection-type"), stats.connectionType) ||
        !readString(json, QStringLiteral("timeKeyPressedVedi"), stats.timeKeyPressedVedi) ||
        !readString(json, QStringLiteral("audio-format"), stats.audioformat) ||
        !readString(json, QStringLiteral("microphone"), stats.microphone) ||
        !readString(json, QStringLiteral("destinationId"), stats.destinationId) ||
        !readString(json, QStringLiteral("AudioURL"), stats.AudioURL) ||
        !readString(json, QStringLiteral("tObserverKey"), stats.tObserverKey)) {
        return std::nullopt;
    }
    return stats;
}

QJsonObject EventCodable::toJson() const
{
    // The required fields and the nested stats object are written whatever their values, including
    // empty strings.
    QJsonObject json{
        {QStringLiteral("destinationId"), destinationId},
        {QStringLiteral("user"), user},
        {QStringLiteral("eventClass"), eventClass},
        {QStringLiteral("event"), event},
        {QStringLiteral("id"), id},
        {QStringLiteral("profile"), profile},
        {QStringLiteral("statsString"), statsString},
        {QStringLiteral("queuedTime"), queuedTime},
        {QStringLiteral("statsAsProperties"), statsAsProperties.toJson()},
    };
    writeOptional(json, QStringLiteral("eventData"), eventData);
    writeOptional(json, QStringLiteral("referencedItem"), referencedItem);
    writeOptional(json, QStringLiteral("url"), url);
    writeOptional(json, QStringLiteral("done"), done);
    return json;
}

std::optional<EventCodable> EventCodable::fromJson(const QJsonObject& json)
{
    EventCodable event;
    // The reads stop at the first failure. destinationId, user, eventClass, event, id, profile and
    // statsString are required; eventData, referencedItem, url and done may be absent.
    if (!readRequiredString(json, QStringLiteral("destinationId"), event.destinationId) ||
        !readRequiredString(json, QStringLiteral("user"), event.user) ||
        !readRequiredString(json, QStringLiteral("eventClass"), event.eventClass) ||
        !readRequiredString(json, QStringLiteral("event"), event.event) ||
        !readString(json, QStringLiteral("eventData"), event.eventData) ||
        !readString(json, QStringLiteral("referencedItem"), event.referencedItem) ||
        !readRequiredString(json, QStringLiteral("id"), event.id) ||
        !readRequiredString(json, QStringLiteral("profile"), event.profile) ||
        !readString(json, QStringLiteral("url"), event.url) ||
        !readRequiredString(json, QStringLiteral("statsString"), event.statsString) ||
        !readBool(json, QStringLiteral("done"), event.done)) {
        return std::nullopt;
    }
    // queuedTime is read as a double and is required: when it is absent, the !queuedTime test
    // rejects the event.
    std::optional<double> queuedTime;
    if (!StrictJson::readDouble(json, QStringLiteral("queuedTime"), queuedTime) || !queuedTime) {
        return std::nullopt;
    }
    event.queuedTime = *queuedTime;
    // statsAsProperties must be present and be an object; a missing key or a value of any other
    // type gives none.
    const QJsonValue stats = json.value(QStringLiteral("statsAsProperties"));
    if (!stats.isObject()) {
        return std::nullopt;
    }
    // Stats that fail to decode reject the whole event rather than being replaced by empty stats.
    const std::optional<StatsAsPropertiesCodable> decoded = StatsAsPropertiesCodable::fromJson(stats.toObject());
    if (!decoded) {
        return std::nullopt;
    }
    event.statsAsProperties = *decoded;
    return event;
}

std::optional<EventCodable> EventCodable::fromJsonData(const QByteArray& data)
{
    // Malformed text, or a top level that is not an object, gives none before any field is read.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return fromJson(document.object());
}
