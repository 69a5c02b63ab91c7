#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QtGlobal>
#include <cmath>
#include <optional>

// Readers for optional fields of records decoded from the service's JSON. A missing or null key leaves the field
// empty and succeeds; a value of another type answers false, so the caller can fail the whole record rather than
// half-believe it. Unknown keys are never looked at.
namespace StrictJson {

inline bool isAbsent(const QJsonValue& value)
{
    return value.isUndefined() || value.isNull();
}

inline bool readString(const QJsonObject& json, const QString& key, std::optional<QString>& out)
{
    const QJsonValue value = json.value(key);
    if (isAbsent(value)) {
        out.reset();
        return true;
    }
    if (!value.isString()) {
        return false;
    }
    out = value.toString();
    return true;
}

// A text member the record cannot do without: missing, null or of another type answers false.
inline bool readRequiredString(const QJsonObject& json, const QString& key, QString& out)
{
    std::optional<QString> value;
    if (!readString(json, key, value) || !value) {
        return false;
    }
    out = *value;
    return true;
}

inline bool readBool(const QJsonObject& json, const QString& key, std::optional<bool>& out)
{
    const QJsonValue value = json.value(key);
    if (isAbsent(value)) {
        out.reset();
        return true;
    }
    if (!value.isBool()) {
        return false;
    }
    out = value.toBool();
    return true;
}

inline bool readDouble(const QJsonObject& json, const QString& key, std::optional<double>& out)
{
    const QJsonValue value = json.value(key);
    if (isAbsent(value)) {
        out.reset();
        return true;
    }
    if (!value.isDouble()) {
        return false;
    }
    out = value.toDouble();
    return true;
}

inline bool readInteger(const QJsonObject& json, const QString& key, std::optional<qint64>& out)
{
    const QJsonValue value = json.value(key);
    if (isAbsent(value)) {
        out.reset();
        return true;
    }
    // A number with a fraction, or one outside 64 bits, is not an integer. toInteger() answers its default for
    // those; an integer read from the text is kept exactly (a detour through double would round 2^63 - 1 up and
    // refuse it).
    if (!value.isDouble() || value.toInteger(0) != value.toInteger(1)) {
        return false;
    }
    out = value.toInteger();
    return true;
}

// A nested record read by its own `Record::fromJson(const QJsonObject&)`; a nested record that fails fails too.
template <typename Record> bool readRecord(const QJsonObject& json, const QString& key, std::optional<Record>& out)
{
    const QJsonValue value = json.value(key);
    if (isAbsent(value)) {
        out.reset();
        return true;
    }
    if (!value.isObject()) {
        return false;
    }
    out = Record::fromJson(value.toObject());
    return out.has_value();
}

} // namespace StrictJson
