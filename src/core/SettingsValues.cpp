/*
 * Converts settings values between Qt variants and the JSON file the store keeps. normalised folds
 * each accepted kind into one in-memory form: bool, qlonglong, double, QString, QByteArray,
 * variant lists and maps. toJson writes those forms, and fromJson reads them back, so a saved
 * value reads back in the same form. UserDefaults's file parsing, file writing and value
 * normalising all go through these three functions. Kinds with no form come out as an invalid
 * QVariant, and maps and file reads leave such values out.
 */
#include "core/SettingsValues.h"

#include <QJsonDocument>

#include "core/UserDefaults.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <cmath>
#include <limits>

namespace {

using SettingsValues::normalised;

// Bytes have no JSON form of their own: they are kept as an object with this single member.
const QString kDataMember = QStringLiteral("$data");

// Goes through normalised for each item, so nested lists and maps come out normalised at every
// depth.
QVariantList normalisedList(const QVariantList& list)
{
    QVariantList out;
    out.reserve(list.size());
    for (const QVariant& item : list) {
        out.append(normalised(item));
    }
    return out;
}

} // namespace

namespace SettingsValues {

// One in-memory form per kind, so that a value reads the same before and after a trip through the file.
QVariant normalised(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        // Every signed integer kind widens to qlonglong, the one integer form toJson writes.
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        // An unsigned value above the qlonglong range, such as 2^63, becomes the nearest double,
        // which is still one of the kept kinds.
        if (u <= static_cast<qulonglong>(std::numeric_limits<qlonglong>::max())) {
            return static_cast<qlonglong>(u);
        }
        return static_cast<double>(u);
    }
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = value.toDouble();
        // NaN and the infinities have no JSON number form, so they are not kept.
        return std::isfinite(d) ? QVariant(d) : QVariant();
    }
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        return value.toByteArray();
    // A string list becomes a plain variant list of strings, so both kinds of list read the same
    // after a save.
    case QMetaType::QStringList: {
        QVariantList out;
        for (const QString& s : value.toStringList()) {
            out.append(s);
        }
        return out;
    }
    case QMetaType::QVariantList:
        return normalisedList(value.toList());
    case QMetaType::QVariantMap: {
        QVariantMap out;
        const QVariantMap in = value.toMap();
        for (auto it = in.begin(); it != in.end(); ++it) {
            const QVariant item = normalised(it.value());
            // A member of a kind that is not kept is dropped, leaving the rest of the map.
            if (item.isValid()) {
                out.insert(it.key(), item);
            }
        }
        return out;
    }
    case QMetaType::QUrl:
        // A URL is kept as its fully encoded text, so it reads back as a string, not a QUrl.
        return value.toUrl().toString(QUrl::FullyEncoded);
    default:
        return {};
    }
}

QJsonValue toJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        // Bytes are written as a one-member object holding their base64 text; for example, "hi"
        // becomes {"$data": "aGk="}.
        return QJsonObject{{kDataMember, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& item : value.toList()) {
            array.append(toJson(item));
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            object.insert(it.key(), toJson(it.value()));
        }
        return object;
    }
    default:
        // Anything else, an invalid QVariant included, is written as JSON null, which fromJson
        // turns back into an invalid value.
        return QJsonValue::Null;
    }
}

QVariant fromJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers come back as integers: JSON does not tell 16 from 16.0, and neither do the reads.
        if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0) {
            return value.toInteger();
        }
        // A fractional value such as 2.5, or a whole value at or past the bound, stays a double.
        return d;
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue& item : value.toArray()) {
            const QVariant v = fromJson(item);
            if (v.isValid()) {
                list.append(v);
            }
        }
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        // Only an object whose single member is $data with a string value is read as bytes.
        // {"$data": "x", "n": 1} stays a map.
        if (object.size() == 1 && object.contains(kDataMember) && object.value(kDataMember).isString()) {
            return QByteArray::fromBase64(object.value(kDataMember).toString().toLatin1());
        }
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QVariant v = fromJson(it.value());
            if (v.isValid()) {
                map.insert(it.key(), v);
            }
        }
        return map;
    }
    default:
        return {};
    }
}

} // namespace SettingsValues

// Gives no result unless the bytes parse as a JSON object. If an error string was asked for, it
// holds the parser's message, or "not a JSON object" for valid JSON such as an array, because the
// parser then reports no error.
std::optional<QHash<QString, QVariant>> UserDefaults::valuesFromFile(const QByteArray& bytes, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (!document.isObject()) {
        if (error) {
            *error = parseError.error == QJsonParseError::NoError ? QStringLiteral("not a JSON object")
                                                                  : parseError.errorString();
        }
        return std::nullopt;
    }
    QHash<QString, QVariant> values;
    const QJsonObject root = document.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QVariant value = SettingsValues::fromJson(it.value());
        // Top-level members that fromJson cannot read, null among them, are left out of the
        // result.
        if (value.isValid()) {
            values.insert(it.key(), value);
        }
    }
    return values;
}

QByteArray UserDefaults::fileFromValues(const QHash<QString, QVariant>& values)
{
    QJsonObject root;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        root.insert(it.key(), SettingsValues::toJson(it.value()));
    }
    // QJsonObject keeps its keys sorted, so the file lists keys in name order whatever the hash's
    // iteration order.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QVariant UserDefaults::normalisedValue(const QVariant& value)
{
    return SettingsValues::normalised(value);
}
