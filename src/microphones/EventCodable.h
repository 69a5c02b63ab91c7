#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// The statistics the phone app attaches to an event. Every field is optional; two JSON keys differ from the field
// names ("connection-type", "audio-format").
struct StatsAsPropertiesCodable
{
    std::optional<QString> connectionType;
    std::optional<QString> timeKeyPressedVedi;
    std::optional<QString> audioformat;
    // The phone app's name, a blank, and its version.
    std::optional<QString> microphone;
    std::optional<QString> destinationId;
    // Where the phone's audio is, for the HTTP phone dictation.
    std::optional<QString> AudioURL;
    // The key of the observer web socket.
    std::optional<QString> tObserverKey;

    QJsonObject toJson() const;
    // None when a member has the wrong type.
    static std::optional<StatsAsPropertiesCodable> fromJson(const QJsonObject& json);
    bool operator==(const StatsAsPropertiesCodable&) const = default;
};

// One event taken from this computer's queue on the service: a phone key press or release, a finished recording,
// an observer key, a command or a shortcut. Decoded strictly: a required member that is missing, null or of the
// wrong type, or an optional one of the wrong type, fails the whole record.
struct EventCodable
{
    QString destinationId;
    QString user;
    QString eventClass;
    QString event;
    std::optional<QString> eventData;
    std::optional<QString> referencedItem;
    QString id;
    QString profile;
    std::optional<QString> url;
    QString statsString;
    std::optional<bool> done;
    double queuedTime = 0;
    StatsAsPropertiesCodable statsAsProperties;

    QJsonObject toJson() const;
    static std::optional<EventCodable> fromJson(const QJsonObject& json);
    // A reply body: it must be one JSON object.
    static std::optional<EventCodable> fromJsonData(const QByteArray& data);
    bool operator==(const EventCodable&) const = default;
};
