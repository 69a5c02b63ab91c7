#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QStringView>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

enum class HttpMethod { Get, Post, Put, Delete };

// How `HttpRequest::parameters` travel: appended to the URL's query, as an x-www-form-urlencoded body, or as a
// compact JSON object body.
enum class ParameterEncoding { Query, Form, Json };

// One header as name and value, sent exactly as written.
using HttpHeader = std::pair<QString, QString>;
// Headers in the order they go on the wire.
using HttpHeaders = QList<HttpHeader>;

struct HttpRequest
{
    QString url;
    HttpMethod method = HttpMethod::Get;
    // Encoded as `encoding` says; empty means no parameters. Form and query values are scalars (text, numbers,
    // Booleans); keys go out in sorted order so that a request is always the same bytes.
    QVariantMap parameters;
    ParameterEncoding encoding = ParameterEncoding::Query;
    // Raw upload: when set it is the whole body and `parameters` must be empty.
    std::optional<QByteArray> body;
    // Sent verbatim and in this order. A Form or Json body without a "Content-Type" here gets
    // "application/x-www-form-urlencoded" or "application/json" appended after them.
    HttpHeaders headers;
    // When true a status outside 200..299 makes the call fail (the reply's status, headers and body are still kept).
    bool validate = false;
    double timeoutSeconds = 60.0;
};

struct HttpResponse
{
    enum class Error {
        None,
        Status,    // a reply came, but validation refused its status
        Transport, // no reply: refused, DNS, TLS, connection dropped
        Timeout,   // no reply within the request's time-out
        Cancelled, // the call was aborted or its client went away
        Refused,   // never sent: an invalid URL, or plain http to a host that is not loopback
    };

    // The HTTP status, or 0 when no HTTP reply arrived.
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
    bool success = false;
    Error error = Error::None;
    // Empty on success; a human-readable reason otherwise.
    QString errorText;
    // The requested URL and method, for log lines (never the request's headers).
    QString url;
    HttpMethod method = HttpMethod::Get;

    bool hasReply() const { return status != 0; }
    // The first header of that name, compared without regard to case; empty when absent.
    QString header(QStringView name) const;
    bool hasHeader(QStringView name) const;
    // One line for the log: method, URL, status, error and body size. It never includes request headers.
    QString description() const;
};

// The one HTTP client over QNetworkAccessManager, used from the main thread. Every call completes exactly once, on
// the main thread, whatever happens (also when the client is destroyed first). TLS is always verified; the PEM file
// named by QUILLMARSH_EXTRA_CA adds trusted certificates to the system's.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(const HttpResponse&)>;
    using CallId = std::uint64_t;

    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    // The process-wide client, created on first use.
    static HttpClient& shared();

    // Starts the request and returns at once; `completion` runs later on the main thread, never inside send().
    // When `context` is given and has been destroyed by then, the completion is dropped instead.
    CallId send(HttpRequest request, Completion completion, QObject* context = nullptr);
    // Aborts a running call; its completion sees Error::Cancelled. Unknown or finished ids are ignored.
    void cancel(CallId id);
    int pendingCount() const { return static_cast<int>(m_calls.size()); }

    // The TLS set-up every request uses (peers verified; the system's certificates plus those QUILLMARSH_EXTRA_CA
    // names), for the other connections to the service.
    static QSslConfiguration sslConfiguration();

    static const char* methodName(HttpMethod method);
    // key=value pairs joined by "&", keys sorted, everything but RFC 3986 unreserved characters percent-encoded
    // (so "+" is "%2B" and a space "%20").
    static QByteArray formEncode(const QVariantMap& parameters);
    // A user-supplied value made safe to stand as one URL path segment ("/", "?", "#", "%" and the rest encoded).
    static QString pathSegment(const QString& value);
    // The URL with the parameters added to its query (after any query it already has).
    static QString urlWithQuery(const QString& url, const QVariantMap& parameters);

private:
    struct Call
    {
        QPointer<QNetworkReply> reply;
        Completion completion;
        QPointer<QObject> context;
        bool hasContext = false;
        std::uint64_t timerId = 0;
        HttpResponse::Error abortReason = HttpResponse::Error::None;
        bool validate = false;
        QString url;
        HttpMethod method = HttpMethod::Get;
    };

    void onFinished(CallId id);
    // Removes a pending call and stops its timeout; empty when the call is no longer pending.
    std::optional<Call> takeCall(CallId id);
    void deliver(Call call, HttpResponse response, bool queued);
    void failLater(Call call, HttpResponse::Error error, const QString& text);

    QNetworkAccessManager* m_manager = nullptr;
    CallId m_nextId = 1;
    std::map<CallId, Call> m_calls;
};
