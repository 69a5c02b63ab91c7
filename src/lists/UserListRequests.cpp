/*
 * Builds the requests the list clients send and classifies their replies. It reads the signed-in
 * user from DataManager and the base address and account path from NetworkService. The fetch and
 * change requests differ only in method, body and the extra Content-Type header.
 */
#include "lists/UserListRequests.h"

#include <QJsonDocument>

#include "core/DataManager.h"
#include "core/DialogHelpers.h"
#include "core/NetworkHeadersHelper.h"
#include "core/NetworkService.h"

namespace UserListRequests {

std::optional<QString> signedInUserName()
{
    const std::optional<UserData>& credentials = DataManager::shared().userCredentials;
    if (!credentials) {
        DialogHelpers::showAlert(QStringLiteral("Error"),
                                 QStringLiteral("Error getting username. Please log out and try again"));
        return std::nullopt;
    }
    return credentials->userName;
}

QString listURL(const QString& userName, const QString& list)
{
    // The parts are joined as given: only the slash before the list name is added here.
    return NetworkService::baseURL() + NetworkService::accountPath(userName) + QLatin1Char('/') + list;
}

HttpRequest fetchRequest(const QString& url)
{
    HttpRequest request;
    request.url = url;
    request.method = HttpMethod::Get;
    request.headers = NetworkHeadersHelper::getJSONHeaders();
    return request;
}

HttpRequest changeRequest(const QString& url, const QJsonObject& change)
{
    HttpRequest request;
    request.url = url;
    request.method = HttpMethod::Post;
    request.headers = NetworkHeadersHelper::getJSONHeaders();
    request.headers.append({QStringLiteral("Content-Type"), QStringLiteral("application/json")});
    request.body = QJsonDocument(change).toJson(QJsonDocument::Compact);
    return request;
}

HTTPStatusCode::ResponseType changeResult(const HttpResponse& response)
{
    // No reply at all counts as a server error, so callers report it the same way as a 5xx.
    if (!response.hasReply()) {
        return HTTPStatusCode::ResponseType::serverError;
    }
    return HTTPStatusCode::responseType(response.status);
}

bool fetchAnswered(const HttpResponse& response)
{
    // Unlike changeResult, this has no error kinds: anything but a reply with a 2xx status is a
    // failed fetch.
    return response.hasReply() &&
           HTTPStatusCode::responseType(response.status) == HTTPStatusCode::ResponseType::success;
}

} // namespace UserListRequests
