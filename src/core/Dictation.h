#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The records the service's dictation messages decode into. Every field is optional: a missing or null key leaves
// it empty, an unknown key is ignored, and a value of the wrong type fails the whole record (a message we cannot
// read must not be half-believed). Encoding writes only the fields that are set.

// A spoken command recognised during the dictation ("COMMAND").
struct MidDictationCommand
{
    std::optional<QString> word;
    std::optional<QString> id;
    std::optional<double> audio_offset;
    std::optional<double> audio_length;

    QJsonObject toJson() const;
    static std::optional<MidDictationCommand> fromJson(const QJsonObject& json);
    bool operator==(const MidDictationCommand&) const = default;
};

// An error the service attached to a message; reason "AUTH_FAILED" means the credentials were refused.
struct WSError
{
    std::optional<QString> reason;
    std::optional<QString> message;

    QJsonObject toJson() const;
    static std::optional<WSError> fromJson(const QJsonObject& json);
    bool operator==(const WSError&) const = default;
};

// The recognised text of a "TEXT" message.
struct DataObject
{
    std::optional<QString> kind; // "HYPOTHESISTEXT" or "STABLETEXT"
    std::optional<bool> textDone;
    std::optional<QString> text;
    std::optional<QString> substitutedText;

    QJsonObject toJson() const;
    static std::optional<DataObject> fromJson(const QJsonObject& json);
    bool operator==(const DataObject&) const = default;
};

// One message from the service.
struct Dictation
{
    std::optional<MidDictationCommand> commandData;
    std::optional<QString> text;
    std::optional<QString> method;
    std::optional<DataObject> data;
    std::optional<WSError> error;

    QJsonObject toJson() const;
    static std::optional<Dictation> fromJson(const QJsonObject& json);
    // A text frame as received. On failure *why (when given) says what was wrong with it.
    static std::optional<Dictation> fromFrame(const QString& frame, QString* why = nullptr);
    bool operator==(const Dictation&) const = default;
};
