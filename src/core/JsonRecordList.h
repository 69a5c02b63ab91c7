#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QList>
#include <optional>

// A JSON array of records read by their own `Record::fromJson(const QJsonObject&)`. Anything but an array, an
// element that is not an object, or one record that fails, fails the whole list: a list half believed would show
// the user entries that are not what the service holds.
template <typename Record> std::optional<QList<Record>> jsonRecordList(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    QList<Record> list;
    const QJsonArray array = document.array();
    list.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject()) {
            return std::nullopt;
        }
        std::optional<Record> record = Record::fromJson(element.toObject());
        if (!record) {
            return std::nullopt;
        }
        list.append(std::move(*record));
    }
    return list;
}
