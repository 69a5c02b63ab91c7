/*
 * Sends HTTP requests through one QNetworkAccessManager and answers each call through its
 * completion. send checks the request, builds the URL, body and headers, starts the reply and a
 * time-out timer, and keeps a Call under a numeric id in m_calls. The reply's finished signal, the
 * timer, cancel and the destructor each take the Call out of that map first, so whichever comes
 * first answers it and later ones find nothing. Early failures and cancellations are answered from
 * the event loop through failLater; a finished reply is answered at once through deliver.
 */
#include "core/HttpClient.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include "core/Log.h"
#include "core/TlsErrors.h"
#include "platform/Platform.h"

namespace {

// Name of the environment variable read by TrustStore; its value is the path of a PEM file of
// extra trusted certificates.
const char* const kExtraCaVariable = "QUILLMARSH_EXTRA_CA";

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Used by send to refuse any header whose name or value holds CR, LF or NUL, since these would end
// the header line.
bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0));
}

bool isTransportError(QNetworkReply::NetworkError error)
{
    // Qt numbers the failures below the HTTP layer (connection, TLS, time-out, cancel) from 1 to 99.
    return error != QNetworkReply::NoError && static_cast<int>(error) < 100;
}

// Certificates without repeats: Qt reads the system store both as single files and as the bundle made of them, so
// each certificate would otherwise be held twice.
struct CertificateSet
{
    QList<QSslCertificate> all;
    QSet<QByteArray> seen;

    void add(const QList<QSslCertificate>& certificates)
    {
        for (const QSslCertificate& certificate : certificates) {
            // Certificates are compared by their SHA-256 digest; the first copy seen is kept, and
            // the order of first appearance is preserved.
            const QByteArray digest = certificate.digest(QCryptographicHash::Sha256);
            if (!seen.contains(digest)) {
                seen.insert(digest);
                all.append(certificate);
            }
        }
    }
};

// Reading the system store takes hundreds of files and, on a busy machine, seconds of the main thread; it does not
// change while the program runs, so it is read once.
const CertificateSet& systemTrust()
{
    // The lambda runs once, on first use, and C++ makes the initialisation of a function-local
    // static thread-safe.
    static const CertificateSet system = [] {
        CertificateSet set;
        set.add(QSslConfiguration::systemCaCertificates());
        return set;
    }();
    return system;
}

// The TLS set-up every request uses: the system's trusted certificates plus, when QUILLMARSH_EXTRA_CA names a
// readable PEM file, the certificates in it. Peer verification is never turned off.
class TrustStore
{
public:
    // Returns the configuration with the extra certificates added. It returns nothing when no
    // usable file is named, and callers then fall back to Qt's default configuration.
    std::optional<QSslConfiguration> configuration()
    {
        const QString path = qEnvironmentVariable(kExtraCaVariable);
        // A stand-in restarted on the same path writes a new CA there, so the file's time counts too.
        const QDateTime stamp = path.isEmpty() ? QDateTime() : QFileInfo(path).lastModified();
        // The file is reloaded on the first call, when the variable names another path, or when
        // the file's modification time has changed. Otherwise the cached result is returned,
        // including a cached failure.
        if (path != m_path || stamp != m_stamp || !m_loaded) {
            m_path = path;
            m_stamp = stamp;
            m_loaded = true;
            // Cleared before loading, so a file that no longer parses leaves no earlier
            // configuration behind.
            m_configuration.reset();
            if (!path.isEmpty()) {
                load(path);
            }
        }
        return m_configuration;
    }

private:
    void load(const QString& path)
    {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(path, QSsl::Pem);
        // An unreadable or empty file only logs a warning and leaves m_configuration empty. The
        // path and time are already recorded, so the warning is not repeated until one of them
        // changes.
        if (extra.isEmpty()) {
            LOG_WARNING(QString::fromLatin1(kExtraCaVariable) +
                        QStringLiteral(" names no readable PEM certificate; only the system's trusted certificates "
                                       "are used"));
            return;
        }
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        // Setting the list explicitly stops Qt's on-demand loading of the system store, so it is taken in full
        // here: the extra certificates widen the trusted set, they never replace it.
        CertificateSet trusted = systemTrust();
        // The default configuration's own list is merged in as well, with repeats dropped by
        // digest.
        trusted.add(configuration.caCertificates());
        trusted.add(extra);
        configuration.setCaCertificates(trusted.all);
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        m_configuration = configuration;
    }

    QString m_path;
    QDateTime m_stamp;
    bool m_loaded = false;
    std::optional<QSslConfiguration> m_configuration;
};

TrustStore& trustStore()
{
    static TrustStore store;
    return store;
}

QString scalarText(const QVariant& value)
{
    // Bools are spelled true and false; every other value uses QVariant's own text.
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return value.toString();
}

} // namespace

// Delegates to the second constructor, which reparents the new manager to this client so it is
// deleted along with the client.
HttpClient::HttpClient(QObject* parent) : HttpClient(new QNetworkAccessManager, parent) {}

HttpClient::HttpClient(QNetworkAccessManager* manager, QObject* parent) : QObject(parent), m_manager(manager)
{
    m_manager->setParent(this);
    // Redirects are followed only to the same scheme, host and port; send sets the same policy
    // again on each request.
    m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

HttpClient::~HttpClient()
{
    // Every caller is still owed its one completion; it arrives from the event loop once this object is gone.
    auto calls = std::move(m_calls);
    // Cleared explicitly because a moved-from map is only guaranteed to be valid, not empty.
    m_calls.clear();
    for (auto& [id, call] : calls) {
        // Timers are cancelled only while Platform reports itself installed; otherwise the cancel
        // call is skipped.
        if (Platform::isInstalled() && call.timerId != 0) {
            Platform::current().scheduler().cancel(call.timerId);
        }
        if (call.reply) {
            // Disconnecting before abort keeps the finished signal that abort emits from reaching
            // onFinished for a call already taken.
            call.reply->disconnect(this);
            call.reply->abort();
        }
        failLater(std::move(call), HttpResponse::Error::Cancelled, QStringLiteral("The request was cancelled"));
    }
}

HttpClient& HttpClient::shared()
{
    // The QPointer becomes null if the instance is destroyed, and a later call then creates a new
    // client.
    static QPointer<HttpClient> instance;
    if (!instance) {
        // Parented to QCoreApplication::instance(), so the client lives as long as the application
        // object.
        instance = new HttpClient(QCoreApplication::instance());
    }
    return *instance;
}

QSslConfiguration HttpClient::sslConfiguration()
{
    // This is the same configuration send uses; without an extra CA file it is Qt's default with
    // peer verification required.
    if (const auto configuration = trustStore().configuration()) {
        return *configuration;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

const char* HttpClient::methodName(HttpMethod method)
{
    switch (method) {
    case HttpMethod::Get:
        return "GET";
    case HttpMethod::Post:
        return "POST";
    case HttpMethod::Put:
        return "PUT";
    case HttpMethod::Delete:
        return "DELETE";
    }
    // Reached only for a value outside the four enumerators.
    return "GET";
}

QByteArray HttpClient::formEncode(const QVariantMap& parameters)
{
    QByteArray out;
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        if (!out.isEmpty()) {
            out += '&';
        }
        // Keys and values are converted to UTF-8 and percent-encoded, leaving only letters, digits
        // and -._~ unescaped, so a space becomes %20, not +. Pairs follow QVariantMap's key order:
        // {b: 1, a: true} encodes as a=true&b=1.
        out += it.key().toUtf8().toPercentEncoding();
        out += '=';
        out += scalarText(it.value()).toUtf8().toPercentEncoding();
    }
    return out;
}

QString HttpClient::pathSegment(const QString& value)
{
    // Everything except unreserved characters is escaped, so a slash becomes %2F and the value
    // stays a single path segment.
    return QString::fromLatin1(value.toUtf8().toPercentEncoding());
}

QString HttpClient::urlWithQuery(const QString& url, const QVariantMap& parameters)
{
    if (parameters.isEmpty()) {
        return url;
    }
    const QString query = QString::fromLatin1(formEncode(parameters));
    const qsizetype hash = url.indexOf(QLatin1Char('#'));
    QString base = hash < 0 ? url : url.left(hash);
    const QString fragment = hash < 0 ? QString() : url.mid(hash);
    if (!base.contains(QLatin1Char('?'))) {
        base += QLatin1Char('?');
    } else if (!base.endsWith(QLatin1Char('?')) && !base.endsWith(QLatin1Char('&'))) {
        base += QLatin1Char('&');
    }
    return base + query + fragment;
}

HttpClient::CallId HttpClient::send(HttpRequest request, Completion completion, QObject* context)
{
    // An id is handed out even for requests refused below, so every caller holds one; the refusal
    // still arrives through the completion, from the event loop.
    const CallId id = m_nextId++;
    Call call;
    call.completion = std::move(completion);
    call.context = context;
    // hasContext records that a context was given; deliver then skips the completion if that
    // context is null by the time the completion runs.
    call.hasContext = context != nullptr;
    call.validate = request.validate;
    call.url = request.url;
    call.method = request.method;

    // A raw body and parameters given together are refused before anything is sent.
    if (request.body && !request.parameters.isEmpty()) {
        failLater(std::move(call), HttpResponse::Error::Refused,
                  QStringLiteral("A request cannot carry both a raw body and parameters"));
        return id;
    }

    QString urlText = request.url;
    QByteArray body;
    bool hasBody = false;
    QString impliedContentType;
    // A raw body is sent as given, with no Content-Type added. Otherwise the parameters go into
    // the query or become a form or JSON body, and a body sets an implied Content-Type.
    if (request.body) {
        body = *request.body;
        hasBody = true;
    } else if (!request.parameters.isEmpty()) {
        switch (request.encoding) {
        case ParameterEncoding::Query:
            urlText = urlWithQuery(urlText, request.parameters);
            break;
        case ParameterEncoding::Form:
            body = formEncode(request.parameters);
            hasBody = true;
            impliedContentType = QStringLiteral("application/x-www-form-urlencoded");
            break;
        case ParameterEncoding::Json:
            body = QJsonDocument(QJsonObject::fromVariantMap(request.parameters)).toJson(QJsonDocument::Compact);
            hasBody = true;
            impliedContentType = QStringLiteral("application/json");
            break;
        }
    }
    // From here on, the call reports the URL with any query parameters added.
    call.url = urlText;

    const QUrl url(urlText, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Only absolute http or https URLs with a host pass; a relative path or another scheme is
    // refused before any network work.
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        failLater(std::move(call), HttpResponse::Error::Refused, QStringLiteral("Invalid URL"));
        return id;
    }
    if (scheme == QLatin1String("http") && !isLoopbackHost(url.host())) {
        failLater(std::move(call), HttpResponse::Error::Refused,
                  QStringLiteral("Plain http is only allowed to this computer; use https"));
        return id;
    }

    QNetworkRequest networkRequest(url);
    bool hasContentType = false;
    for (const auto& [name, value] : request.headers) {
        if (name.isEmpty() || hasLineBreak(name) || hasLineBreak(value)) {
            failLater(std::move(call), HttpResponse::Error::Refused, QStringLiteral("Invalid header"));
            return id;
        }
        // A caller's own Content-Type, matched in any letter case, takes precedence over the
        // implied one.
        hasContentType = hasContentType || name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0;
        networkRequest.setRawHeader(name.toUtf8(), value.toUtf8());
    }
    if (!hasContentType && !impliedContentType.isEmpty()) {
        networkRequest.setRawHeader(QByteArrayLiteral("Content-Type"), impliedContentType.toUtf8());
    }
    // HTTP/1.1 keeps header names exactly as written; HTTP/2 would fold them to lower case.
    networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (const auto tls = trustStore().configuration()) {
        networkRequest.setSslConfiguration(*tls);
    }

    QNetworkReply* reply = nullptr;
    const QByteArray verb = methodName(request.method);
    switch (request.method) {
    case HttpMethod::Get:
        // get and deleteResource send no body, so a GET or DELETE that has a body goes out as a
        // custom request carrying the same verb.
        reply = hasBody ? m_manager->sendCustomRequest(networkRequest, verb, body) : m_manager->get(networkRequest);
        break;
    case HttpMethod::Post:
        reply = m_manager->post(networkRequest, body);
        break;
    case HttpMethod::Put:
        reply = m_manager->put(networkRequest, body);
        break;
    case HttpMethod::Delete:
        reply = hasBody ? m_manager->sendCustomRequest(networkRequest, verb, body)
                        : m_manager->deleteResource(networkRequest);
        break;
    }
    call.reply = reply;
    // The handlers capture only the id, look it up in m_calls, and do nothing once the Call has
    // been taken.
    connect(reply, &QNetworkReply::finished, this, [this, id] { onFinished(id); });
    connect(reply, &QNetworkReply::sslErrors, this, [this, id](const QList<QSslError>& errors) {
        // Nothing is ignored: the handshake fails. Only its reason is kept, to name it.
        const auto it = m_calls.find(id);
        // The flag makes onFinished report the fixed untrusted-certificate text instead of Qt's
        // generic error string.
        if (it != m_calls.end() && TlsErrors::isUntrustedCertificate(errors)) {
            it->second.untrustedCertificate = true;
            LOG_WARNING(QStringLiteral("TLS refused for ") + it->second.url + QStringLiteral(": ") +
                        TlsErrors::describe(errors));
        }
    });

    // A time-out of zero or below means the 60-second default.
    const double timeout = request.timeoutSeconds > 0 ? request.timeoutSeconds : 60.0;
    call.timerId = Platform::current().scheduler().after(
        timeout,
        [this, id] {
            auto it = m_calls.find(id);
            if (it == m_calls.end()) {
                return;
            }
            // timerId is cleared first, so takeCall, reached through onFinished when abort
            // finishes the reply, does not try to cancel the timer whose callback is running now.
            it->second.timerId = 0;
            it->second.abortReason = HttpResponse::Error::Timeout;
            if (QNetworkReply* r = it->second.reply) {
                r->abort();
            }
            // abort() normally finishes the reply at once; if it did not, the caller is answered here.
            it = m_calls.find(id);
            if (it != m_calls.end()) {
                Call pending = std::move(it->second);
                m_calls.erase(it);
                if (pending.reply) {
                    pending.reply->disconnect(this);
                    pending.reply->deleteLater();
                }
                failLater(std::move(pending), HttpResponse::Error::Timeout, QStringLiteral("The request timed out"));
            }
        },
        this);
    m_calls.emplace(id, std::move(call));
    return id;
}

// Used by cancel and onFinished. A second take for the same id returns nothing, which is how late
// signals are ignored. The time-out timer is cancelled along with the take.
std::optional<HttpClient::Call> HttpClient::takeCall(CallId id)
{
    auto it = m_calls.find(id);
    if (it == m_calls.end()) {
        return std::nullopt;
    }
    Call call = std::move(it->second);
    m_calls.erase(it);
    if (call.timerId != 0) {
        Platform::current().scheduler().cancel(call.timerId);
    }
    return call;
}

void HttpClient::cancel(CallId id)
{
    std::optional<Call> taken = takeCall(id);
    if (!taken) {
        return;
    }
    Call call = std::move(*taken);
    if (call.reply) {
        call.reply->disconnect(this);
        // abort emits finished, which no longer reaches this client after the disconnect;
        // deleteLater frees the reply from the event loop.
        call.reply->abort();
        call.reply->deleteLater();
    }
    failLater(std::move(call), HttpResponse::Error::Cancelled, QStringLiteral("The request was cancelled"));
}

void HttpClient::onFinished(CallId id)
{
    std::optional<Call> taken = takeCall(id);
    if (!taken) {
        return;
    }
    Call call = std::move(*taken);
    QNetworkReply* reply = call.reply;
    if (!reply) {
        failLater(std::move(call), HttpResponse::Error::Cancelled, QStringLiteral("The request was cancelled"));
        return;
    }
    // deleteLater rather than delete, since this runs inside the reply's own finished signal.
    reply->deleteLater();

    HttpResponse response;
    response.url = call.url;
    response.method = call.method;
    // The status is 0 when no HTTP status line arrived, and the checks below treat that as a
    // transport failure.
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        response.headers.append({QString::fromUtf8(name), QString::fromUtf8(value)});
    }
    // The body is read only while the reply is still open; an aborted reply is closed.
    if (reply->isOpen()) {
        response.body = reply->readAll();
    }

    const QNetworkReply::NetworkError error = reply->error();
    // A time-out is checked first, even though abort also left a transport error, so the caller
    // sees Timeout rather than Qt's cancellation text.
    if (call.abortReason == HttpResponse::Error::Timeout) {
        response.error = HttpResponse::Error::Timeout;
        response.errorText = QStringLiteral("The request timed out");
    } else if (response.status == 0 || isTransportError(error)) {
        // No complete HTTP reply: refused, name not found, TLS refused, connection dropped mid-way.
        response.error = HttpResponse::Error::Transport;
        if (call.untrustedCertificate) {
            response.errorText = TlsErrors::untrustedCertificateText;
        } else {
            response.errorText =
                error == QNetworkReply::NoError ? QStringLiteral("No HTTP response") : reply->errorString();
        }
    } else if (call.validate && (response.status < 200 || response.status > 299)) {
        response.error = HttpResponse::Error::Status;
        response.errorText = QStringLiteral("Response status code was unacceptable: %1").arg(response.status);
    }
    response.success = response.error == HttpResponse::Error::None;
    // Delivered at once rather than queued, since onFinished already runs from the event loop.
    deliver(std::move(call), std::move(response), false);
}

void HttpClient::deliver(Call call, HttpResponse response, bool queued)
{
    if (!call.completion) {
        return;
    }
    // The lambda owns everything it needs, so it can run after the Call, and possibly this client,
    // are gone.
    auto run = [completion = std::move(call.completion), context = call.context, hasContext = call.hasContext,
                response = std::move(response)] {
        if (hasContext && !context) {
            return;
        }
        completion(response);
    };
    if (queued) {
        // The application object outlives any client, so the completion still runs if this client is destroyed.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(run), Qt::QueuedConnection);
    } else {
        run();
    }
}

void HttpClient::failLater(Call call, HttpResponse::Error error, const QString& text)
{
    // The response carries no status or body, only the error, its text, the URL and the method.
    HttpResponse response;
    response.url = call.url;
    response.method = call.method;
    response.error = error;
    response.errorText = text;
    deliver(std::move(call), std::move(response), true);
}

QString HttpResponse::header(QStringView name) const
{
    // Names compare in any letter case, and the first match wins. A missing header gives a null
    // QString, so hasHeader is needed to tell it apart from an empty value.
    for (const auto& [key, value] : headers) {
        if (name.compare(key, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

bool HttpResponse::hasHeader(QStringView name) const
{
    for (const auto& [key, value] : headers) {
        if (name.compare(key, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QString HttpResponse::description() const
{
    QString text =
        QString::fromLatin1(HttpClient::methodName(method)) + QLatin1Char(' ') + url + QStringLiteral(" -> ");
    if (status != 0) {
        text += QString::number(status);
    } else {
        text += QStringLiteral("no reply");
    }
    text += QStringLiteral(", %1 bytes").arg(body.size());
    if (!errorText.isEmpty()) {
        text += QStringLiteral(", error: ") + errorText;
    }
    return text;
}
