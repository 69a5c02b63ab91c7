#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "core/Vocabulary.h"

// A change request for the vocabulary. The client always sends all three lists, exactly one of them holding one
// element; the service tells the operation by which one it is.
struct Modify_Vocabulary
{
    std::optional<QList<Vocabulary>> add;
    std::optional<QList<Vocabulary>> update;
    std::optional<QList<QString>> remove;

    bool operator==(const Modify_Vocabulary&) const = default;

    static Modify_Vocabulary adding(const Vocabulary& entry);
    static Modify_Vocabulary updating(const Vocabulary& entry);
    static Modify_Vocabulary removing(const QString& id);

    // Present lists only, an empty list as an empty array; entries by their own rules.
    QJsonObject toJson() const;
    // Strict, as the entries: a wrong type anywhere fails the request.
    static std::optional<Modify_Vocabulary> fromJson(const QJsonObject& json);
};
