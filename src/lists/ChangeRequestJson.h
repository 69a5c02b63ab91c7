#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

#include "core/StrictJson.h"

// The parts the two change requests share: lists of entries and a list of ids, written only when present and read
// strictly (a missing or null key is an absent list; any other type, or one wrong element, fails).
namespace ChangeRequestJson {

template <typename Record>
void writeEntries(QJsonObject& json, const QString& key, const std::optional<QList<Record>>& entries)
{
    if (!entries) {
        return;
    }
    QJsonArray array;
    for (const Record& entry : *entries) {
        array.append(entry.toJson());
    }
    json.insert(key, array);
}

inline void writeIds(QJsonObject& json, const QString& key, const std::optional<QList<QString>>& ids)
{
    if (!ids) {
        return;
    }
    QJsonArray array;
    for (const QString& id : *ids) {
        array.append(id);
    }
    json.insert(key, array);
}

template <typename Record>
bool readEntries(const QJsonObject& json, const QString& key, std::optional<QList<Record>>& out)
{
    const QJsonValue value = json.value(key);
    if (StrictJson::isAbsent(value)) {
        out.reset();
        return true;
    }
    if (!value.isArray()) {
        return false;
    }
    QList<Record> list;
    for (const QJsonValue& element : value.toArray()) {
        std::optional<Record> record = element.isObject() ? Record::fromJson(element.toObject()) : std::nullopt;
        if (!record) {
            return false;
        }
        list.append(std::move(*record));
    }
    out = std::move(list);
    return true;
}

inline bool readIds(const QJsonObject& json, const QString& key, std::optional<QList<QString>>& out)
{
    const QJsonValue value = json.value(key);
    if (StrictJson::isAbsent(value)) {
        out.reset();
        return true;
    }
    if (!value.isArray()) {
        return false;
    }
    QList<QString> ids;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString()) {
            return false;
        }
        ids.append(element.toString());
    }
    out = std::move(ids);
    return true;
}

} // namespace ChangeRequestJson
