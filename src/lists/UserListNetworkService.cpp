/*
 * Sends the GET and POST requests of one user list through the shared HttpClient, building them
 * with UserListRequests and the list name in Names. Both methods first ask for the signed-in user;
 * that lookup alerts on its own when there is none, and the method then returns without sending.
 */
#include "lists/UserListNetworkService.h"

#include "core/DialogHelpers.h"
#include "core/HttpClient.h"
#include "core/Log.h"
#include "lists/UserListRequests.h"

UserListNetworkService::UserListNetworkService(HttpClient& client, Names names, QObject* parent)
    : QObject(parent), m_client(client), m_names(std::move(names))
{
}

void UserListNetworkService::fetchList(std::function<bool(const QByteArray&)> store, std::function<void(bool)> done)
{
    const std::optional<QString> user = UserListRequests::signedInUserName();
    if (!user) {
        return;
    }
    HttpRequest request = UserListRequests::fetchRequest(UserListRequests::listURL(*user, m_names.list));
    m_client.send(std::move(request),
                  [names = m_names, store = std::move(store), done = std::move(done)](const HttpResponse& response) {
                      // store runs only for a 2xx reply; a false from it, such as a body it could
                      // not decode, counts like a failed request.
                      const bool stored = UserListRequests::fetchAnswered(response) && store(response.body);
                      if (!stored) {
                          LOG_WARNING(names.fetchFailedLog + response.description());
                          DialogHelpers::showAlert(QStringLiteral("Error"), names.fetchFailedAlert);
                      }
                      done(stored);
                  });
}

bool UserListNetworkService::sendChange(const QJsonObject& change, ChangeCompletion completion)
{
    const std::optional<QString> user = UserListRequests::signedInUserName();
    if (!user) {
        return false;
    }
    HttpRequest request = UserListRequests::changeRequest(UserListRequests::listURL(*user, m_names.list), change);
    m_client.send(std::move(request), [completion = std::move(completion)](const HttpResponse& response) {
        if (completion) {
            completion(UserListRequests::changeResult(response));
        }
    });
    return true;
}
