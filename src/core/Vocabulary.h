#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One word of the user's vocabulary on the service: the word as written and how it sounds. Every field is
// optional; a word the client creates has no id and no ownerName, and an edited word goes back with every field but
// the two texts exactly as it came. JSON keys equal the field names.
struct Vocabulary
{
    std::optional<QString> id;
    std::optional<QString> written;
    std::optional<QString> soundsLike;
    std::optional<QString> ownerName;

    bool operator==(const Vocabulary&) const = default;

    // Present fields only: an absent field has no key (and no null).
    QJsonObject toJson() const;
    // Strict: a missing or null key leaves the field absent, an unknown key is ignored, and a listed key of another
    // JSON type fails the record.
    static std::optional<Vocabulary> fromJson(const QJsonObject& json);
    // A JSON array of words; one word that fails fails the whole list, as does anything but an array.
    static std::optional<QList<Vocabulary>> listFromJson(const QByteArray& json);
};
