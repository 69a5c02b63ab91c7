/*
 * Builds the two requests to the recovery resource and hands each to the shared HttpClient,
 * keeping only the reply's status. Both go to the same path on the given server. They differ in
 * method and in where the one-field record goes: the query for the address lookup, a form body for
 * the reset.
 */
#include "account/RecoveryNetworkService.h"

#include "account/RecoveryRecords.h"
#include "core/HttpClient.h"
#include "core/NetworkHeadersHelper.h"

RecoveryNetworkService::RecoveryNetworkService(HttpClient& client) : m_client(client) {}

void RecoveryNetworkService::sendForStatus(HttpRequest request, Completion completion)
{
    // The completion is moved into the reply handler, so a request sent without one still goes out
    // and its status is simply dropped.
    m_client.send(std::move(request), [completion = std::move(completion)](const HttpResponse& response) {
        if (completion) {
            completion(response.status);
        }
    });
}

void RecoveryNetworkService::requestUsername(const QString& server, const QString& email, Completion completion)
{
    HttpRequest request;
    request.url = server + recoveryPath();
    request.method = HttpMethod::Get;
    request.encoding = ParameterEncoding::Query;
    request.parameters = UserEmail{email}.toForm();
    // The headers are built per server, so each request carries those for the environment it is
    // sent to.
    request.headers = NetworkHeadersHelper::getJSONHeaders(server);
    sendForStatus(std::move(request), std::move(completion));
}

void RecoveryNetworkService::requestPasswordRecovery(const QString& server, const QString& username,
                                                     Completion completion)
{
    HttpRequest request;
    request.url = server + recoveryPath();
    request.method = HttpMethod::Post;
    request.encoding = ParameterEncoding::Form;
    request.parameters = Username{username}.toForm();
    request.headers = NetworkHeadersHelper::getJSONHeaders(server);
    request.headers.append({QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded")});
    sendForStatus(std::move(request), std::move(completion));
}
