#include "core/ListRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <cmath>

namespace {

// Each reader leaves `out` alone for a missing or null key and answers false for a value of another type.

bool readString(const QJsonObject& json, const QString& key, std::optional<QString>& out)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        return true;
    }
    if (!value.isString()) {
        return false;
    }
    out = value.toString();
    return true;
}

bool readBool(const QJsonObject& json, const QString& key, std::optional<bool>& out)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        return true;
    }
    if (!value.isBool()) {
        return false;
    }
    out = value.toBool();
    return true;
}

bool readInteger(const QJsonObject& json, const QString& key, std::optional<qint64>& out)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        return true;
    }
    // A number with a fraction, or one outside 64 bits, is not an integer.
    constexpr double limit = 9223372036854775808.0; // 2^63
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number || number < -limit || number >= limit) {
        return false;
    }
    out = value.toInteger();
    return true;
}

bool readAlternatives(const QJsonObject& json, const QString& key, std::optional<QList<Shortcuts::Alternatives>>& out)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        return true;
    }
    if (!value.isArray()) {
        return false;
    }
    QList<Shortcuts::Alternatives> list;
    for (const QJsonValue& element : value.toArray()) {
        const QJsonObject object = element.toObject();
        const QJsonValue name = object.value(QStringLiteral("name"));
        const QJsonValue visible = object.value(QStringLiteral("visible"));
        if (!element.isObject() || !name.isString() || !visible.isBool()) {
            return false;
        }
        list.append({name.toString(), visible.toBool()});
    }
    out = list;
    return true;
}

} // namespace

std::optional<Shortcuts> Shortcuts::fromJson(const QJsonObject& json)
{
    Shortcuts record;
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
