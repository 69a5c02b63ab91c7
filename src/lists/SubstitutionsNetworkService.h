#pragma once

#include <QString>
#include <functional>

#include "lists/Modify_Substitutions.h"
#include "lists/UserListNetworkService.h"

class HttpClient;

// The REST client of the user's substitution list: fetches it into DataManager's cache and sends change requests.
class SubstitutionsNetworkService : public UserListNetworkService
{
    Q_OBJECT
public:
    // true when the list was received and cached; false after the user has been told it could not be.
    using FetchCompletion = std::function<void(bool)>;

    explicit SubstitutionsNetworkService(HttpClient& client, QObject* parent = nullptr);
    static SubstitutionsNetworkService& shared();

    // GET the list. Only a 2xx reply whose body is a list of entries replaces the cache; anything else leaves the
    // cache as it was and alerts before the completion runs.
    virtual void getSubstitutions(FetchCompletion completion);
    // POST the change request. success only for a 2xx reply; clientError for 4xx; serverError for 5xx and when no
    // reply came. False when nothing was sent (nobody signed in); the completion then never runs.
    virtual bool modifySubstitutions(const Modify_Substitutions& modify, ChangeCompletion completion);
    // A change request that removes the entry with this id.
    virtual bool deleteSubstitution(const QString& id, ChangeCompletion completion);
};
