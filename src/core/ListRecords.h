#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "core/Substitutions.h"
#include "core/Vocabulary.h"

class QJsonObject;

// The user's three service-side lists as the app-wide state keeps them. Their wire formats and behaviour belong
// to the lists code; the app-wide state only needs the types to hold the last fetched copies.

// One saved shortcut: a spoken name and the text it stands for, either typed into the target ("Insert") or opened
// in the scratch pad as a template ("Template"). Every field is optional; JSON keys equal the field names.
struct Shortcuts
{
    struct Alternatives
    {
        QString name;
        bool visible = false;
        bool operator==(const Alternatives&) const = default;
    };

    std::optional<qint64> id;
    std::optional<QString> description;
    std::optional<QString> internalNotes;
    std::optional<QString> quickTypeName;
    std::optional<QString> spokenForm;
    std::optional<QString> writtenForm;
    std::optional<QList<Alternatives>> alternatives;
    std::optional<QString> ownerType;
    std::optional<bool> active;
    std::optional<bool> visible;
    std::optional<bool> voiceEnabled;

    bool operator==(const Shortcuts&) const = default;

    // Strict: a missing or null key leaves the field absent, an unknown key is ignored, and a key of the wrong JSON
    // type (or an alternative without "name" or "visible") fails the record.
    static std::optional<Shortcuts> fromJson(const QJsonObject& json);
    // A JSON array of shortcut objects; one record that fails fails the whole list, as does anything but an array.
    static std::optional<QList<Shortcuts>> listFromJson(const QByteArray& json);
    // Absent fields are left out (never null); both keys of every alternative are written. The id goes out as an
    // exact 64-bit integer.
    QJsonObject toJson() const;
    // A compact JSON array of the records, in list order.
    static QByteArray listToJson(const QList<Shortcuts>& list);
};
