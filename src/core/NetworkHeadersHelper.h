#pragma once

#include <QString>
#include <QUrl>

#include "core/HttpClient.h"

// The header lists of the account service's REST calls. Built at the moment of each call, so they carry the
// credentials stored at that moment; with nobody signed in the user name and password are empty texts.
class NetworkHeadersHelper
{
public:
    NetworkHeadersHelper() = delete;

    // "Authorization" (Basic of the stored credentials), "Accept": "application/json".
    static HttpHeaders getJSONHeaders();
    // The same set for a request to `destination`, a base URL the user chose: the stored credentials go only to the
    // service they were stored for (the setting "loginServer"); to any other one, no "Authorization" at all. With
    // nobody signed in, the empty credentials of getJSONHeaders() go anywhere.
    static HttpHeaders getJSONHeaders(const QString& destination);
    // "Authorization" (Basic of the stored credentials), "Accept": "*", "Content-Type": contentType.
    static HttpHeaders getHeaders(const QString& contentType);
    static HttpHeaders getFormHeaders();
    static HttpHeaders getGzipHeaders();
    static HttpHeaders getJSONContentHeaders();
    static HttpHeaders getTextHeaders();

    // "Basic " + Base64 of the UTF-8 of user name, ":" and password (RFC 7617).
    static QString basicAuthorization(const QString& userName, const QString& password);

    // True when both URLs name the same scheme, host (in any letter case) and port (the scheme's own when none).
    static bool sameService(const QUrl& one, const QUrl& other);
};
