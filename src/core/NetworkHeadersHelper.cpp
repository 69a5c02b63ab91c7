#include "core/NetworkHeadersHelper.h"

#include "core/DataManager.h"

namespace {

HttpHeader storedAuthorization()
{
    const auto& credentials = DataManager::shared().userCredentials;
    const QString userName = credentials ? credentials->userName : QString();
    const QString password = credentials ? credentials->password.value_or(QString()) : QString();
    return {QStringLiteral("Authorization"), NetworkHeadersHelper::basicAuthorization(userName, password)};
}

} // namespace

QString NetworkHeadersHelper::basicAuthorization(const QString& userName, const QString& password)
{
    const QByteArray pair = userName.toUtf8() + ':' + password.toUtf8();
    return QStringLiteral("Basic ") + QString::fromLatin1(pair.toBase64());
}

HttpHeaders NetworkHeadersHelper::getJSONHeaders()
{
    return {storedAuthorization(), {QStringLiteral("Accept"), QStringLiteral("application/json")}};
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
