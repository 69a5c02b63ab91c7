/*
 * Converts shortcut records between JSON and the Shortcuts struct. Reading starts in listFromJson,
 * which parses the bytes, requires an array of objects and calls fromJson on each object. fromJson
 * reads every field with the StrictJson helpers and uses readAlternatives for the nested list.
 * Writing mirrors this, with toJson for each record and listToJson for the array. Any failing
 * field or element makes the whole result nullopt, so a caller gets either every record or none.
 */
#include "core/ListRecords.h"

#include "core/StrictJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace {

using StrictJson::readBool;
using StrictJson::readInteger;
using StrictJson::readString;

// An absent key resets the field and succeeds. A present value must be an array whose every
// element is an object with a string "name" and a boolean "visible". For example,
// [{"name":"a","visible":true},{"name":"b"}] fails on its second element, and `out` is left
// untouched because it is only assigned at the end.
bool readAlternatives(const QJsonObject& json, const QString& key, std::optional<QList<Shortcuts::Alternatives>>& out)
{
    const QJsonValue value = json.value(key);
    if (StrictJson::isAbsent(value)) {
        out.reset();
        return true;
    }
    if (!value.isArray()) {
        return false;
    }
    QList<Shortcuts::Alternatives> list;
    for (const QJsonValue& element : value.toArray()) {
        // toObject on a non-object gives an empty object, so reading name and visible before the
        // check does no harm; the isObject test below still rejects the element.
        const QJsonObject object = element.toObject();
        const QJsonValue name = object.value(QStringLiteral("name"));
        const QJsonValue visible = object.value(QStringLiteral("visible"));
        if (!element.isObject() || !name.isString() || !visible.isBool()) {
            return false;
        }
        list.append({name.toString(), visible.toBool()});
    }
    // An empty array gives a present but empty list, which toJson writes back as [] rather than
    // leaving the key out.
    out = list;
    return true;
}

} // namespace

std::optional<Shortcuts> Shortcuts::fromJson(const QJsonObject& json)
{
    Shortcuts record;
    // The && chain stops at the first field that fails, and the half-filled record is then
    // dropped.
    const bool ok = readInteger(json, QStringLiteral("id"), record.id) &&
                    readString(json, QStringLiteral("description"), record.description) &&
                    readString(json, QStringLiteral("internalNotes"), record.internalNotes) &&
                    readString(json, QStringLiteral("quickTypeName"), record.quickTypeName) &&
                    readString(json, QStringLiteral("spokenForm"), record.spokenForm) &&
                    readString(json, QStringLiteral("writtenForm"), record.writtenForm) &&
                    readAlternatives(json, QStringLiteral("alternatives"), record.alternatives) &&
                    readString(json, QStringLiteral("ownerType"), record.ownerType) &&
                    readBool(json, QStringLiteral("active"), record.active) &&
                    readBool(json, QStringLiteral("visible"), record.visible) &&
                    readBool(json, QStringLiteral("voiceEnabled"), record.voiceEnabled);
    if (!ok) {
        return std::nullopt;
    }
    return record;
}

std::optional<QList<Shortcuts>> Shortcuts::listFromJson(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Malformed text and a top-level object both end here, while "[]" gives an empty list rather
    // than nullopt.
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    QList<Shortcuts> list;
    for (const QJsonValue& element : document.array()) {
        if (!element.isObject()) {
            return std::nullopt;
        }
        std::optional<Shortcuts> record = fromJson(element.toObject());
        if (!record) {
            return std::nullopt;
        }
        list.append(std::move(*record));
    }
    return list;
}

QJsonObject Shortcuts::toJson() const
{
    QJsonObject json;
    const auto putText = [&json](const QString& key, const std::optional<QString>& value) {
        if (value) {
            json.insert(key, *value);
        }
    };
    const auto putBool = [&json](const QString& key, const std::optional<bool>& value) {
        if (value) {
            json.insert(key, *value);
        }
    };
    // Only present fields are written. A present empty string is still written as "", so it stays
    // distinct from an absent field when read back.
    if (id) {
        json.insert(QStringLiteral("id"), QJsonValue(*id));
    }
    putText(QStringLiteral("description"), description);
    putText(QStringLiteral("internalNotes"), internalNotes);
    putText(QStringLiteral("quickTypeName"), quickTypeName);
    putText(QStringLiteral("spokenForm"), spokenForm);
    putText(QStringLiteral("writtenForm"), writtenForm);
    if (alternatives) {
        QJsonArray array;
        for (const Alternatives& alternative : *alternatives) {
            array.append(QJsonObject{{QStringLiteral("name"), alternative.name},
                                     {QStringLiteral("visible"), alternative.visible}});
        }
        json.insert(QStringLiteral("alternatives"), array);
    }
    putText(QStringLiteral("ownerType"), ownerType);
    putBool(QStringLiteral("active"), active);
    putBool(QStringLiteral("visible"), visible);
    putBool(QStringLiteral("voiceEnabled"), voiceEnabled);
    return json;
}

QByteArray Shortcuts::listToJson(const QList<Shortcuts>& list)
{
    QJsonArray array;
    for (const Shortcuts& shortcut : list) {
        array.append(shortcut.toJson());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}
