/*
 * Encodes the dictation message records to JSON objects, decodes them back, and turns one received
 * text frame into a Dictation. Each fromJson fills a default record field by field through
 * StrictJson readers, which report false on a value of the wrong type; the first false abandons
 * the record. Dictation nests the other three records through readRecord, so a bad field inside
 * commandData, data or error fails the outer message too.
 */
#include "core/Dictation.h"

#include "core/StrictJson.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace {

using StrictJson::readBool;
using StrictJson::readDouble;
using StrictJson::readRecord;
using StrictJson::readString;

// An unset field is left out of the object altogether rather than written as null.
template <typename T> void write(QJsonObject& json, const QString& key, const std::optional<T>& value)
{
    if (value) {
        json.insert(key, *value);
    }
}

// Nested records are written through their own toJson, so their unset fields are dropped in the
// same way.
template <typename Record> void writeRecord(QJsonObject& json, const QString& key, const std::optional<Record>& value)
{
    if (value) {
        json.insert(key, value->toJson());
    }
}

} // namespace

QJsonObject MidDictationCommand::toJson() const
{
    QJsonObject json;
    write(json, QStringLiteral("word"), word);
    write(json, QStringLiteral("id"), id);
    write(json, QStringLiteral("audio_offset"), audio_offset);
    write(json, QStringLiteral("audio_length"), audio_length);
    return json;
}

std::optional<MidDictationCommand> MidDictationCommand::fromJson(const QJsonObject& json)
{
    MidDictationCommand record;
    // The || chain stops at the first field that fails, and the record is discarded then, so a
    // partly filled record is never returned.
    if (!readString(json, QStringLiteral("word"), record.word) || !readString(json, QStringLiteral("id"), record.id) ||
        !readDouble(json, QStringLiteral("audio_offset"), record.audio_offset) ||
        !readDouble(json, QStringLiteral("audio_length"), record.audio_length)) {
        return std::nullopt;
    }
    return record;
}

QJsonObject WSError::toJson() const
{
    QJsonObject json;
    write(json, QStringLiteral("reason"), reason);
    write(json, QStringLiteral("message"), message);
    return json;
}

std::optional<WSError> WSError::fromJson(const QJsonObject& json)
{
    WSError record;
    if (!readString(json, QStringLiteral("reason"), record.reason) ||
        !readString(json, QStringLiteral("message"), record.message)) {
        return std::nullopt;
    }
    return record;
}

QJsonObject DataObject::toJson() const
{
    QJsonObject json;
    write(json, QStringLiteral("kind"), kind);
    write(json, QStringLiteral("textDone"), textDone);
    write(json, QStringLiteral("text"), text);
    write(json, QStringLiteral("substitutedText"), substitutedText);
    return json;
}

std::optional<DataObject> DataObject::fromJson(const QJsonObject& json)
{
    DataObject record;
    if (!readString(json, QStringLiteral("kind"), record.kind) ||
        !readBool(json, QStringLiteral("textDone"), record.textDone) ||
        !readString(json, QStringLiteral("text"), record.text) ||
        !readString(json, QStringLiteral("substitutedText"), record.substitutedText)) {
        return std::nullopt;
    }
    return record;
}

QJsonObject Dictation::toJson() const
{
    QJsonObject json;
    writeRecord(json, QStringLiteral("commandData"), commandData);
    write(json, QStringLiteral("text"), text);
    write(json, QStringLiteral("method"), method);
    writeRecord(json, QStringLiteral("data"), data);
    writeRecord(json, QStringLiteral("error"), error);
    return json;
}

std::optional<Dictation> Dictation::fromJson(const QJsonObject& json)
{
    Dictation record;
    if (!readRecord(json, QStringLiteral("commandData"), record.commandData) ||
        !readString(json, QStringLiteral("text"), record.text) ||
        !readString(json, QStringLiteral("method"), record.method) ||
        !readRecord(json, QStringLiteral("data"), record.data) ||
        !readRecord(json, QStringLiteral("error"), record.error)) {
        return std::nullopt;
    }
    return record;
}

std::optional<Dictation> Dictation::fromFrame(const QString& frame, QString* why)
{
    QJsonParseError parseError;
    // The frame is converted to UTF-8 because QJsonDocument parses bytes; a syntax error is
    // reported with Qt's own message.
    const QJsonDocument document = QJsonDocument::fromJson(frame.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (why) {
            *why = parseError.errorString();
        }
        return std::nullopt;
    }
    // A JSON array or scalar parses without error, so the top level is checked separately.
    if (!document.isObject()) {
        if (why) {
            *why = QStringLiteral("not a JSON object");
        }
        return std::nullopt;
    }
    auto record = fromJson(document.object());
    // why is written only on failure and only when a pointer was given; on success it is left
    // untouched.
    if (!record && why) {
        *why = QStringLiteral("a value has the wrong type");
    }
    return record;
}
