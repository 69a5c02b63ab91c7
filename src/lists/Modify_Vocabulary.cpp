/*
 * Builds and converts change requests for the vocabulary. Each factory fills only one of the add,
 * update and remove lists, with a single entry or id. toJson writes the keys "add", "update" and
 * "remove" through ChangeRequestJson, and fromJson reads the same keys back.
 */
#include "lists/Modify_Vocabulary.h"

#include "lists/ChangeRequestJson.h"

Modify_Vocabulary Modify_Vocabulary::adding(const Vocabulary& entry)
{
    return {QList<Vocabulary>{entry}, QList<Vocabulary>{}, QList<QString>{}};
}

Modify_Vocabulary Modify_Vocabulary::updating(const Vocabulary& entry)
{
    return {QList<Vocabulary>{}, QList<Vocabulary>{entry}, QList<QString>{}};
}

Modify_Vocabulary Modify_Vocabulary::removing(const QString& id)
{
    return {QList<Vocabulary>{}, QList<Vocabulary>{}, QList<QString>{id}};
}

QJsonObject Modify_Vocabulary::toJson() const
{
    QJsonObject json;
    ChangeRequestJson::writeEntries(json, QStringLiteral("add"), add);
    ChangeRequestJson::writeEntries(json, QStringLiteral("update"), update);
    ChangeRequestJson::writeIds(json, QStringLiteral("remove"), remove);
    return json;
}

std::optional<Modify_Vocabulary> Modify_Vocabulary::fromJson(const QJsonObject& json)
{
    Modify_Vocabulary request;
    // If any of the three reads fails, the reads after it are skipped and the caller gets nullopt.
    // Callers see either a fully read request or none at all.
    const bool ok = ChangeRequestJson::readEntries(json, QStringLiteral("add"), request.add) &&
                    ChangeRequestJson::readEntries(json, QStringLiteral("update"), request.update) &&
                    ChangeRequestJson::readIds(json, QStringLiteral("remove"), request.remove);
    if (!ok) {
        return std::nullopt;
    }
    return request;
}
