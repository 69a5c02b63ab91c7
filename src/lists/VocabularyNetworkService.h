#pragma once

#include <QString>
#include <functional>

#include "lists/Modify_Vocabulary.h"
#include "lists/UserListNetworkService.h"

class HttpClient;

// The REST client of the user's vocabulary: fetches it into DataManager's cache and sends change requests.
class VocabularyNetworkService : public UserListNetworkService
{
    Q_OBJECT
public:
    // success when the list was received and cached; serverError after the user has been told it could not be.
    using FetchCompletion = std::function<void(HTTPStatusCode::ResponseType)>;

    explicit VocabularyNetworkService(HttpClient& client, QObject* parent = nullptr);
    static VocabularyNetworkService& shared();

    // GET the list. Only a 2xx reply whose body is a list of words replaces the cache; anything else leaves the
    // cache as it was (absent until a fetch succeeds) and alerts before the completion runs.
    virtual void getVocabulary(FetchCompletion completion);
    // POST the change request. success only for a 2xx reply; clientError for 4xx; serverError for 5xx and when no
    // reply came. False when nothing was sent (nobody signed in); the completion then never runs.
    virtual bool modifyVocabulary(const Modify_Vocabulary& modify, ChangeCompletion completion);
    // A change request that removes the word with this id.
    virtual bool deleteVocabulary(const QString& id, ChangeCompletion completion);
};
