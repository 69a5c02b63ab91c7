/*
 * Builds the header lists for the account service's REST calls, reading the stored credentials
 * from DataManager at each call through storedAuthorization. getHeaders adds "Accept: *" and a
 * content type. The form, gzip, JSON and text variants only choose that type.
 * getJSONHeaders(destination) uses sameService to keep stored credentials away from other hosts.
 */
#include "core/NetworkHeadersHelper.h"

#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/SettingsKeys.h"

namespace {

HttpHeader storedAuthorization()
{
    const auto& credentials = DataManager::shared().userCredentials;
    const QString userName = credentials ? credentials->userName : QString();
    // With no credentials, or no password set, both parts are empty, so the header is Basic of ":"
    // alone, "Basic Og==".
    const QString password = credentials ? credentials->password.value_or(QString()) : QString();
    return {QStringLiteral("Authorization"), NetworkHeadersHelper::basicAuthorization(userName, password)};
}

} // namespace

QString NetworkHeadersHelper::basicAuthorization(const QString& userName, const QString& password)
{
    // Joined as bytes after UTF-8 encoding; Base64 output is pure ASCII, which is why fromLatin1
    // is enough to turn it back into text.
    const QByteArray pair = userName.toUtf8() + ':' + password.toUtf8();
    return QStringLiteral("Basic ") + QString::fromLatin1(pair.toBase64());
}

HttpHeaders NetworkHeadersHelper::getJSONHeaders()
{
    return {storedAuthorization(), {QStringLiteral("Accept"), QStringLiteral("application/json")}};
}

HttpHeaders NetworkHeadersHelper::getJSONHeaders(const QString& destination)
{
    // Empty credentials, while nobody has signed in, tell no service anything; stored ones are another matter.
    if (DataManager::shared().userCredentials &&
        !sameService(QUrl(destination), QUrl(Defaults::get(SettingsKeys::loginServer)))) {
        return {{QStringLiteral("Accept"), QStringLiteral("application/json")}};
    }
    return getJSONHeaders();
}

bool NetworkHeadersHelper::sameService(const QUrl& one, const QUrl& other)
{
    const QString scheme = one.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    return !scheme.isEmpty() && !one.host().isEmpty() && scheme == other.scheme().toLower() &&
           one.host().compare(other.host(), Qt::CaseInsensitive) == 0 &&
           one.port(defaultPort) == other.port(defaultPort);
}

HttpHeaders NetworkHeadersHelper::getHeaders(const QString& contentType)
{
    return {storedAuthorization(),
            {QStringLiteral("Accept"), QStringLiteral("*")},
            {QStringLiteral("Content-Type"), contentType}};
}

HttpHeaders NetworkHeadersHelper::getFormHeaders()
{
    return getHeaders(QStringLiteral("application/x-www-form-urlencoded"));
}

HttpHeaders NetworkHeadersHelper::getGzipHeaders()
{
    return getHeaders(QStringLiteral("application/x-gzip"));
}

HttpHeaders NetworkHeadersHelper::getJSONContentHeaders()
{
    return getHeaders(QStringLiteral("application/json"));
}

HttpHeaders NetworkHeadersHelper::getTextHeaders()
{
    return getHeaders(QStringLiteral("text/plain"));
}
