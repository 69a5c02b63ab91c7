#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QtGlobal>
#include <optional>

// What kind of destination the service registered.
enum class DestinationType { dictationAndMatching, microphone };

QString rawValue(DestinationType type);
// Exactly "dictationAndMatching" or "microphone"; anything else is none.
std::optional<DestinationType> destinationTypeFromRaw(const QString& raw);

// The destination record the service answers a registration with. Decoded strictly, as EventCodable is;
// "lastRequestedMinute" must be a whole number within 64 bits and is kept exactly.
struct DestinationCodable
{
    QString userSuppliedId;
    std::optional<DestinationType> destinationType;
    QString displayName;
    QString user;
    std::optional<QString> features;
    qint64 lastRequestedMinute = 0;

    QJsonObject toJson() const;
    static std::optional<DestinationCodable> fromJson(const QJsonObject& json);
    static std::optional<DestinationCodable> fromJsonData(const QByteArray& data);
    bool operator==(const DestinationCodable&) const = default;
};
