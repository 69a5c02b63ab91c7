/*
 * Builds and converts change requests for the substitution list. Each factory puts its one
 * argument into exactly one of the add, update or remove lists and leaves the other two empty.
 * toJson and fromJson map those three lists to the keys "add", "update" and "remove" through
 * ChangeRequestJson.
 */
#include "lists/Modify_Substitutions.h"

#include "lists/ChangeRequestJson.h"

Modify_Substitutions Modify_Substitutions::adding(const Substitutions& entry)
{
    return {QList<Substitutions>{entry}, QList<Substitutions>{}, QList<QString>{}};
}

Modify_Substitutions Modify_Substitutions::updating(const Substitutions& entry)
{
    return {QList<Substitutions>{}, QList<Substitutions>{entry}, QList<QString>{}};
}

Modify_Substitutions Modify_Substitutions::removing(const QString& id)
{
    return {QList<Substitutions>{}, QList<Substitutions>{}, QList<QString>{id}};
}

QJsonObject Modify_Substitutions::toJson() const
{
    QJsonObject json;
    ChangeRequestJson::writeEntries(json, QStringLiteral("add"), add);
    ChangeRequestJson::writeEntries(json, QStringLiteral("update"), update);
    ChangeRequestJson::writeIds(json, QStringLiteral("remove"), remove);
    return json;
}

std::optional<Modify_Substitutions> Modify_Substitutions::fromJson(const QJsonObject& json)
{
    Modify_Substitutions request;
    // The && chain stops at the first key that fails: if "add" cannot be read, "update" and
    // "remove" are not read either. The whole request is then dropped, so the caller never gets a
    // partly read request.
    const bool ok = ChangeRequestJson::readEntries(json, QStringLiteral("add"), request.add) &&
                    ChangeRequestJson::readEntries(json, QStringLiteral("update"), request.update) &&
                    ChangeRequestJson::readIds(json, QStringLiteral("remove"), request.remove);
    if (!ok) {
        return std::nullopt;
    }
    return request;
}
