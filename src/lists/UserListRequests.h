#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

#include "core/HttpClient.h"
#include "lists/HTTPStatusCode.h"

// What the substitution and vocabulary clients share: both lists live under the signed-in account, are fetched with
// a GET and changed with a POST of a change request to the same path.
namespace UserListRequests {

// The signed-in user's name; without one, tells the user (the list cannot be named) and answers none.
std::optional<QString> signedInUserName();

// loginServer + "/SCVmcServices/rest/accounts/" + the user name as one path segment + "/" + list.
QString listURL(const QString& userName, const QString& list);

// GET with the JSON headers.
HttpRequest fetchRequest(const QString& url);
// POST of the change request as compact JSON, with the JSON headers and Content-Type "application/json".
HttpRequest changeRequest(const QString& url, const QJsonObject& change);

// A change counts as made only when the service answered it with a 2xx status; 4xx and 5xx are the client and
// server errors they are, and no reply at all (refused, dropped, timed out, a URL that cannot be formed) is a
// server error.
HTTPStatusCode::ResponseType changeResult(const HttpResponse& response);

// Whether a fetch reply may replace the cached list: a 2xx status (the body is decoded by the caller).
bool fetchAnswered(const HttpResponse& response);

} // namespace UserListRequests
