#pragma once

#include <QString>

#include "core/HttpClient.h"

// The header lists of the account service's REST calls. Built at the moment of each call, so they carry the
// credentials stored at that moment; with nobody signed in the user name and password are empty texts.
class NetworkHeadersHelper
{
public:
    NetworkHeadersHelper() = delete;

    // "Authorization" (Basic of the stored credentials), "Accept": "application/json".
    static HttpHeaders getJSONHeaders();
    // "Authorization" (Basic of the stored credentials), "Accept": "*", "Content-Type": contentType.
    static HttpHeaders getHeaders(const QString& contentType);
    static HttpHeaders getFormHeaders();
    static HttpHeaders getGzipHeaders();
    static HttpHeaders getJSONContentHeaders();
    static HttpHeaders getTextHeaders();

    // "Basic " + Base64 of the UTF-8 of user name, ":" and password (RFC 7617).
    static QString basicAuthorization(const QString& userName, const QString& password);
};
