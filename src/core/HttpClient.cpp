#include "core/HttpClient.h"

#include <QNetworkAccessManager>

HttpClient::HttpClient(QObject* parent) : QObject(parent), m_manager(new QNetworkAccessManager(this)) {}

HttpClient::~HttpClient() = default;

HttpClient& HttpClient::shared()
{
    static HttpClient client;
    return client;
}

HttpClient::CallId HttpClient::send(HttpRequest request, Completion completion, QObject* context)
{
    return 0;
}

void HttpClient::cancel(CallId id) {}

const char* HttpClient::methodName(HttpMethod method)
{
    return "GET";
}

QByteArray HttpClient::formEncode(const QVariantMap& parameters)
{
    return {};
}

QString HttpClient::pathSegment(const QString& value)
{
    return value;
}

QString HttpClient::urlWithQuery(const QString& url, const QVariantMap& parameters)
{
    return url;
}

void HttpClient::onFinished(CallId id) {}

void HttpClient::deliver(Call call, HttpResponse response, bool queued) {}

void HttpClient::failLater(Call call, HttpResponse::Error error, const QString& text) {}

QString HttpResponse::header(QStringView name) const
{
    return {};
}

bool HttpResponse::hasHeader(QStringView name) const
{
    return false;
}

QString HttpResponse::description() const
{
    return {};
}
