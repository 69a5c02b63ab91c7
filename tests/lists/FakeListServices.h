#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "core/DataManager.h"
#include "core/HttpClient.h"
#include "lists/SubstitutionsNetworkService.h"
#include "lists/VocabularyNetworkService.h"

// Scripted list clients: every call is recorded and waits until the test answers it, so a test decides when (and
// whether) each completion runs. Nothing reaches the network.
class FakeSubstitutionsNetworkService : public SubstitutionsNetworkService
{
public:
    struct Change
    {
        std::optional<Modify_Substitutions> modify; // absent for a delete
        QString deletedId;
        ChangeCompletion completion;
    };

    FakeSubstitutionsNetworkService() : SubstitutionsNetworkService(m_unusedClient) {}

    void getSubstitutions(FetchCompletion completion) override { fetches.append(std::move(completion)); }
    bool modifySubstitutions(const Modify_Substitutions& modify, ChangeCompletion completion) override
    {
        if (refuseToSend) {
            return false;
        }
        changes.append({modify, {}, std::move(completion)});
        return true;
    }
    bool deleteSubstitution(const QString& id, ChangeCompletion completion) override
    {
        if (refuseToSend) {
            return false;
        }
        changes.append({std::nullopt, id, std::move(completion)});
        return true;
    }

    // Answers the oldest unanswered fetch as a client would: a list is cached first.
    void answerFetch(const std::optional<QList<Substitutions>>& list)
    {
        FetchCompletion completion = fetches.takeFirst();
        if (list) {
            DataManager::shared().substitutionList = *list;
        }
        completion(list.has_value());
    }
    void answerChange(HTTPStatusCode::ResponseType result) { changes.takeFirst().completion(result); }

    QList<FetchCompletion> fetches;
    QList<Change> changes;
    // Behaves as without a signed-in user: nothing is sent and no completion runs.
    bool refuseToSend = false;

private:
    HttpClient m_unusedClient;
};

class FakeVocabularyNetworkService : public VocabularyNetworkService
{
public:
    struct Change
    {
        std::optional<Modify_Vocabulary> modify; // absent for a delete
        QString deletedId;
        ChangeCompletion completion;
    };

    FakeVocabularyNetworkService() : VocabularyNetworkService(m_unusedClient) {}

    void getVocabulary(FetchCompletion completion) override { fetches.append(std::move(completion)); }
    bool modifyVocabulary(const Modify_Vocabulary& modify, ChangeCompletion completion) override
    {
        if (refuseToSend) {
            return false;
        }
        changes.append({modify, {}, std::move(completion)});
        return true;
    }
    bool deleteVocabulary(const QString& id, ChangeCompletion completion) override
    {
        if (refuseToSend) {
            return false;
        }
        changes.append({std::nullopt, id, std::move(completion)});
        return true;
    }

    void answerFetch(const std::optional<QList<Vocabulary>>& list)
    {
        FetchCompletion completion = fetches.takeFirst();
        if (list) {
            DataManager::shared().vocabularyList = *list;
        }
        completion(list ? HTTPStatusCode::ResponseType::success : HTTPStatusCode::ResponseType::serverError);
    }
    void answerChange(HTTPStatusCode::ResponseType result) { changes.takeFirst().completion(result); }

    QList<FetchCompletion> fetches;
    QList<Change> changes;
    bool refuseToSend = false;

private:
    HttpClient m_unusedClient;
};
