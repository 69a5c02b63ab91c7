/*
 * Writes SystemInfo as two string keys and reads it back; decoding succeeds only when both keys
 * hold strings.
 */
#include "core/SystemInfo.h"

#include <QJsonValue>

QJsonObject SystemInfo::toJson() const
{
    return {{QStringLiteral("os"), os}, {QStringLiteral("computerName"), computerName}};
}

std::optional<SystemInfo> SystemInfo::fromJson(const QJsonObject& json)
{
    const QJsonValue os = json.value(QStringLiteral("os"));
    const QJsonValue name = json.value(QStringLiteral("computerName"));
    if (!os.isString() || !name.isString()) {
        return std::nullopt;
    }
    return SystemInfo{os.toString(), name.toString()};
}
