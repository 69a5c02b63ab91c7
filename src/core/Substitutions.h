#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One entry of the user's substitution list on the service: what the user says and the text written in its place.
// Every field is optional; an entry the client creates has no id and no ownerName, and an edited entry goes back
// with every field but the two texts exactly as it came. JSON keys equal the field names.
struct Substitutions
{
    std::optional<QString> id;
    std::optional<QString> spoken;
    std::optional<QString> written;
    std::optional<QString> ownerName;
    std::optional<QString> type;

    bool operator==(const Substitutions&) const = default;

    // Present fields only: an absent field has no key (and no null).
    QJsonObject toJson() const;
    // Strict: a missing or null key leaves the field absent, an unknown key is ignored, and a listed key of another
    // JSON type fails the record.
    static std::optional<Substitutions> fromJson(const QJsonObject& json);
    // A JSON array of entries; one entry that fails fails the whole list, as does anything but an array.
    static std::optional<QList<Substitutions>> listFromJson(const QByteArray& json);
};
