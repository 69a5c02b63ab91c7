#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "core/Substitutions.h"

// A change request for the substitution list. The client always sends all three lists, exactly one of them holding
// one element; the service tells the operation by which one it is.
struct Modify_Substitutions
{
    std::optional<QList<Substitutions>> add;
    std::optional<QList<Substitutions>> update;
    std::optional<QList<QString>> remove;

    bool operator==(const Modify_Substitutions&) const = default;

    static Modify_Substitutions adding(const Substitutions& entry);
    static Modify_Substitutions updating(const Substitutions& entry);
    static Modify_Substitutions removing(const QString& id);

    // Present lists only, an empty list as an empty array; entries by their own rules.
    QJsonObject toJson() const;
    // Strict, as the entries: a wrong type anywhere fails the request. For the stand-in's tests and for symmetry.
    static std::optional<Modify_Substitutions> fromJson(const QJsonObject& json);
};
