#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

#include "core/StrictJson.h"

// Lists of entries and a list of ids, written only when present and read strictly (a missing or null key is an
// absent list; any other type, or one wrong element, fails).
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

// A change request for one of the user's lists of Record. The client always sends all three lists, exactly one of
// them holding one element; the service tells the operation by which one it is.
template <typename Record> struct ListChangeRequest
{
    std::optional<QList<Record>> add;
    std::optional<QList<Record>> update;
    std::optional<QList<QString>> remove;

    bool operator==(const ListChangeRequest&) const = default;

    static ListChangeRequest adding(const Record& entry)
    {
        return {QList<Record>{entry}, QList<Record>{}, QList<QString>{}};
    }
    static ListChangeRequest updating(const Record& entry)
    {
        return {QList<Record>{}, QList<Record>{entry}, QList<QString>{}};
    }
    static ListChangeRequest removing(const QString& id)
    {
        return {QList<Record>{}, QList<Record>{}, QList<QString>{id}};
    }

    // Present lists only, an empty list as an empty array; entries by their own rules.
    QJsonObject toJson() const
    {
        QJsonObject json;
        ChangeRequestJson::writeEntries(json, QStringLiteral("add"), add);
        ChangeRequestJson::writeEntries(json, QStringLiteral("update"), update);
        ChangeRequestJson::writeIds(json, QStringLiteral("remove"), remove);
        return json;
    }

    // Strict, as the entries: a wrong type anywhere fails the request.
    static std::optional<ListChangeRequest> fromJson(const QJsonObject& json)
    {
        ListChangeRequest request;
        const bool ok = ChangeRequestJson::readEntries(json, QStringLiteral("add"), request.add) &&
                        ChangeRequestJson::readEntries(json, QStringLiteral("update"), request.update) &&
                        ChangeRequestJson::readIds(json, QStringLiteral("remove"), request.remove);
        if (!ok) {
            return std::nullopt;
        }
        return request;
    }
};
