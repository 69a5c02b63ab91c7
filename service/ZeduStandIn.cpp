#include "ZeduStandIn.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <cstdio>

#include "AccountRoutes.h"
#include "ShortcutRoutes.h"
#include "StandInCertificates.h"
#include "SubstitutionVocabularyRoutes.h"

const QString ZeduStandIn::DictationSocket = QStringLiteral("dictationSocket");
const QString ZeduStandIn::RouterSocket = QStringLiteral("routerSocket");
const QString ZeduStandIn::AnyRoute = QStringLiteral("*");

namespace {

// Long enough that only a peer which never answers meets it, however busy the machine.
constexpr int handshakeLimitMs = 120 * 1000;

QStringList patternSegments(const QString& pattern)
{
    return pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

} // namespace

ZeduStandIn::ZeduStandIn(QObject* parent) : QObject(parent)
{
    // Web-socket routes carry no handler; dispatch hands requests matching them to the web-socket
    // server.
    addWebSocketRoute(QStringLiteral("/wsapi/v2/dictation/topics/{topic}"), DictationSocket);
    addWebSocketRoute(QStringLiteral("/wsapi/v2/wsrouter/{key}"), RouterSocket);
    AccountRoutes::install(*this);
    SubstitutionVocabularyRoutes::install(*this);
    ShortcutRoutes::install(*this);
}

ZeduStandIn::~ZeduStandIn()
{
    stop();
}

bool ZeduStandIn::start(quint16 port, const QString& caOutPath)
{
    if (isListening()) {
        return true;
    }
    // Fresh certificates each start; on failure make() fills m_error, which is returned through
    // errorString().
    const auto certificates = StandInCertificates::make(&m_error);
    if (!certificates) {
        return false;
    }
    if (caOutPath.isEmpty()) {
        // QTemporaryDir removes the folder and the CA file in it when m_caFolder is destroyed; a
        // caller-given path is left in place.
        m_caFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zedu-standin-XXXXXX"));
        if (!m_caFolder->isValid()) {
            m_error = QStringLiteral("cannot make a temporary folder for the CA certificate");
            return false;
        }
        m_caPath = m_caFolder->filePath(QStringLiteral("ca.pem"));
    } else {
        m_caPath = caOutPath;
    }
    QFile caFile(m_caPath);
    // A short write counts as failure, so a partly written CA file is never reported as ready.
    if (!caFile.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        caFile.write(certificates->caCertificatePem) != certificates->caCertificatePem.size()) {
        m_error = QStringLiteral("cannot write %1: %2").arg(m_caPath, caFile.errorString());
        return false;
    }
    caFile.close();
    m_caPem = certificates->caCertificatePem;

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The chain sends the CA after the server certificate, so clients receive both.
    configuration.setLocalCertificateChain(
        {QSslCertificate(certificates->serverCertificatePem), QSslCertificate(certificates->caCertificatePem)});
    configuration.setPrivateKey(QSslKey(certificates->serverKeyPem, QSsl::Ec));
    // Clients are not asked for certificates.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    // HTTP/1.1 only, so clients that offer HTTP/2 settle on what this server speaks.
    configuration.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});

    m_server = new QSslServer(this);
    m_server->setSslConfiguration(configuration);
    // A client's TLS hello may follow its TCP connect only after its event loop is free again, which on a busy
    // machine takes seconds (the first request of a process reads the whole system trust store first). Qt's five
    // seconds would drop such a connection; only a peer that never speaks should be dropped.
    m_server->setHandshakeTimeout(handshakeLimitMs);
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &ZeduStandIn::onNewConnection);
    // A port of 0 lets the system pick a free one, which port() and baseUrl() then report.
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        m_error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return false;
    }
    // NonSecureMode because the sockets it receives were already accepted by the TLS server; it
    // only runs the web-socket handshake on them.
    m_webSockets = new QWebSocketServer(QStringLiteral("zEdu stand-in"), QWebSocketServer::NonSecureMode, this);
    m_webSockets->setHandshakeTimeout(handshakeLimitMs);
    connect(m_webSockets, &QWebSocketServer::newConnection, this, &ZeduStandIn::onWebSocketConnection);
    return true;
}

void ZeduStandIn::stop()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    delete m_webSockets;
    m_webSockets = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        // Held requests and pending upgrades are forgotten without an answer; their connections
        // are deleted just below.
        m_held.clear();
        m_pendingUpgrades.clear();
    }
    for (StandInConnection* connection : findChildren<StandInConnection*>(Qt::FindDirectChildrenOnly)) {
        delete connection;
    }
    for (QWebSocket* socket : findChildren<QWebSocket*>(Qt::FindDirectChildrenOnly)) {
        socket->abort();
        delete socket;
    }
}

bool ZeduStandIn::isListening() const
{
    return m_server && m_server->isListening();
}

quint16 ZeduStandIn::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QUrl ZeduStandIn::baseUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("127.0.0.1"));
    // Port 0 while not listening, since port() then returns 0.
    url.setPort(port());
    return url;
}

QString ZeduStandIn::caCertificatePath() const
{
    return m_caPath;
}

QByteArray ZeduStandIn::caCertificatePem() const
{
    return m_caPem;
}

QString ZeduStandIn::errorString() const
{
    return m_error;
}

void ZeduStandIn::addRoute(const QByteArray& method, const QString& pattern, const QString& name, Handler handler)
{
    QMutexLocker lock(&m_mutex);
    // The method is upper-cased and the pattern split without empty segments, so "/a//b/" and
    // "a/b" match the same paths.
    m_routes.append({method.toUpper(), patternSegments(pattern), name, std::move(handler)});
}

void ZeduStandIn::addSimpleRoute(const QByteArray& method, const QString& pattern, const QString& name,
                                 SimpleHandler handler)
{
    // Wraps a handler that returns its reply, so the reply is sent at once through the responder.
    addRoute(method, pattern, name,
             [handler = std::move(handler)](const StandInRequest& request, const StandInResponder& responder) {
                 responder.send(handler(request));
             });
}

void ZeduStandIn::addWebSocketRoute(const QString& pattern, const QString& name)
{
    QMutexLocker lock(&m_mutex);
    // An empty method and an empty handler are what mark the route as a web-socket route in
    // match() and dispatch().
    m_routes.append({QByteArray(), patternSegments(pattern), name, Handler()});
}

void ZeduStandIn::setWebSocketHandler(const QString& route, WebSocketHandler handler)
{
    QMutexLocker lock(&m_mutex);
    // Keyed by route name; a later call for the same route replaces the handler.
    m_webSocketHandlers.insert(route, std::move(handler));
}

QList<StandInRequest> ZeduStandIn::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QList<StandInRequest> ZeduStandIn::requests(const QString& route) const
{
    QMutexLocker lock(&m_mutex);
    QList<StandInRequest> matching;
    for (const StandInRequest& request : m_requests) {
        if (request.route == route) {
            matching.append(request);
        }
    }
    return matching;
}

std::optional<StandInRequest> ZeduStandIn::lastRequest(const QString& route) const
{
    QMutexLocker lock(&m_mutex);
    // Scans from the newest record, so the latest request of the route is returned.
    for (auto it = m_requests.crbegin(); it != m_requests.crend(); ++it) {
        if (it->route == route) {
            return *it;
        }
    }
    return std::nullopt;
}

QList<StandInFrame> ZeduStandIn::frames() const
{
    QMutexLocker lock(&m_mutex);
    return m_frames;
}

void ZeduStandIn::setFault(const QString& route, const StandInFault& fault)
{
    QMutexLocker lock(&m_mutex);
    // One fault per route name; setting another replaces it, including its remaining count.
    m_faults.insert(route, fault);
}

void ZeduStandIn::clearFault(const QString& route)
{
    QMutexLocker lock(&m_mutex);
    m_faults.remove(route);
}

int ZeduStandIn::heldCount() const
{
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_held.size());
}

void ZeduStandIn::releaseHeld()
{
    runOnOwnThread([this] {
        QList<Held> held;
        {
            QMutexLocker lock(&m_mutex);
            // The list is swapped out under the lock and dispatched after it is released, since
            // dispatch locks m_mutex again in match().
            held.swap(m_held);
        }
        for (const Held& entry : held) {
            // Goes straight to dispatch, so a NoAnswer fault still set on the route does not hold
            // the request again.
            dispatch(entry.request, entry.responder);
        }
    });
}

void ZeduStandIn::clear()
{
    // Clears records, frames and faults, then drops every held request; routes, handlers and the
    // user lists are kept.
    runOnOwnThread([this] {
        QList<Held> held;
        {
            QMutexLocker lock(&m_mutex);
            m_requests.clear();
            m_frames.clear();
            m_faults.clear();
            held.swap(m_held);
        }
        m_accounts.clearActivity();
        for (const Held& entry : held) {
            entry.responder.drop();
        }
    });
}

void ZeduStandIn::sendText(QWebSocket* socket, const QString& text)
{
    if (!socket) {
        return;
    }
    recordFrame({socket->property("standInRoute").toString(), socket->property("standInPath").toByteArray(), false,
                 false, text.toUtf8()});
    socket->sendTextMessage(text);
}

void ZeduStandIn::sendBinary(QWebSocket* socket, const QByteArray& data)
{
    if (!socket) {
        return;
    }
    recordFrame({socket->property("standInRoute").toString(), socket->property("standInPath").toByteArray(), false,
                 true, data});
    socket->sendBinaryMessage(data);
}

void ZeduStandIn::setDelayRunner(DelayRunner runner)
{
    // Lets a test run delayed faults through its own scheduler instead of QTimer; the runner
    // receives the delay in milliseconds and the work to run.
    m_delayRunner = std::move(runner);
}

void ZeduStandIn::setVerbose(bool verbose)
{
    m_verbose = verbose;
}

void ZeduStandIn::onNewConnection()
{
    // Loops until the queue is empty, so each pending socket gets its own StandInConnection.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        new StandInConnection(socket, this, this);
    }
}

void ZeduStandIn::requestArrived(StandInConnection* connection, const StandInRequest& request)
{
    arrive(connection, request, false);
}

void ZeduStandIn::upgradeArrived(StandInConnection* connection, const StandInRequest& request)
{
    arrive(connection, request, true);
}

void ZeduStandIn::arrive(StandInConnection* connection, StandInRequest request, bool upgrade)
{
    bool pathKnown = false;
    // Matching here names the route and fills params for the record; dispatch matches again when
    // it runs.
    const auto route = match(request, upgrade, &pathKnown, &request.params);
    request.route = route ? route->name : QString();
    std::optional<StandInFault> fault;
    {
        QMutexLocker lock(&m_mutex);
        // Sequences start at 1 and the request is recorded before any fault acts, so held or
        // dropped requests appear with status 0.
        request.sequence = m_nextSequence++;
        m_requests.append(request);
        auto it = m_faults.find(request.route);
        // The AnyRoute fault applies only when a route matched and has no fault of its own;
        // unmatched requests never receive it.
        if (it == m_faults.end() && route) {
            it = m_faults.find(AnyRoute);
        }
        if (it != m_faults.end()) {
            fault = *it;
            // A count of 0 means unlimited and is never decremented. With times 2, the first
            // request leaves 1 and the second reaches 0 and erases the fault.
            if (it->times > 0 && --it->times == 0) {
                m_faults.erase(it);
            }
        }
    }
    emit requestRecorded(request.route);
    // The connection's current request id ties later answers to this request, so they are ignored
    // once it is answered or gone.
    const StandInResponder responder(this, connection, connection->currentRequest(), request.sequence);
    if (!fault) {
        dispatch(request, responder);
    } else if (fault->delayMs > 0) {
        QPointer<ZeduStandIn> self(this);
        auto work = [self, fault = *fault, request, responder] {
            if (self) {
                self->applyFault(fault, request, responder);
            }
        };
        if (m_delayRunner) {
            m_delayRunner(fault->delayMs, work);
        } else {
            QTimer::singleShot(fault->delayMs, Qt::PreciseTimer, this, work);
        }
    } else {
        applyFault(*fault, request, responder);
    }
}

void ZeduStandIn::applyFault(const StandInFault& fault, const StandInRequest& request,
                             const StandInResponder& responder)
{
    switch (fault.kind) {
    case StandInFault::Kind::Pass:
        dispatch(request, responder);
        break;
    case StandInFault::Kind::Reply: {
        StandInReply reply = StandInReply::empty(fault.status);
        // An empty content type sends the reply with no Content-Type header.
        if (!fault.contentType.isEmpty()) {
            reply.headers.append({"Content-Type", fault.contentType});
        }
        reply.body = fault.body;
        responder.send(reply);
        break;
    }
    case StandInFault::Kind::NoAnswer: {
        // A request whose client has already gone is not held, so heldCount() counts only live
        // requests.
        if (!responder.isOpen()) {
            break;
        }
        {
            QMutexLocker lock(&m_mutex);
            m_held.append({request, responder});
        }
        if (m_verbose) {
            std::printf("%s %s -> held\n", request.method.constData(), request.path.constData());
            std::fflush(stdout);
        }
        emit requestHeld(request.route);
        break;
    }
    case StandInFault::Kind::Drop:
        responder.drop();
        break;
    }
}

void ZeduStandIn::dispatch(const StandInRequest& request, const StandInResponder& responder)
{
    bool pathKnown = false;
    QHash<QString, QString> params;
    const bool upgrade = request.isWebSocketUpgrade();
    const auto route = match(request, upgrade, &pathKnown, &params);
    // A path that matched some route under another method gives 405. For example, a POST to a
    // dictation topic path fails the web-socket method check.
    if (!route) {
        responder.send(pathKnown ? StandInReply::text(405, "Method Not Allowed")
                                 : StandInReply::text(404, "Not Found"));
        return;
    }
    if (route->handler) {
        route->handler(request, responder);
        return;
    }
    // A web-socket route: the upgrade's bytes are still unread, so the web-socket server does the handshake.
    StandInConnection* connection = responder.m_connection;
    // takeSocket removes the socket from the connection; with no socket or no web-socket server
    // the request stays unanswered.
    QTcpSocket* socket = connection ? connection->takeSocket(responder.m_request) : nullptr;
    if (!socket || !m_webSockets) {
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        // Keyed by Sec-WebSocket-Key so onWebSocketConnection can find the route and path of the
        // upgrade that produced a socket.
        m_pendingUpgrades.insert(request.header("Sec-WebSocket-Key"), request);
    }
    setRecordedStatus(responder.m_sequence, 101);
    socket->setParent(this);
    m_webSockets->handleConnection(socket);
}

std::optional<ZeduStandIn::Route> ZeduStandIn::match(const StandInRequest& request, bool upgrade, bool* pathKnown,
                                                     QHash<QString, QString>* params) const
{
    const QList<QByteArray> rawSegments = request.path.split('/');
    QStringList segments;
    for (const QByteArray& raw : rawSegments) {
        if (!raw.isEmpty()) {
            // Each segment is percent-decoded before comparison, so for "/wsapi/v2/wsrouter/a%20b"
            // the {key} capture is "a b".
            segments.append(QString::fromUtf8(QByteArray::fromPercentEncoding(raw)));
        }
    }
    *pathKnown = false;
    QMutexLocker lock(&m_mutex);
    for (const Route& route : m_routes) {
        // Segment counts must agree, so a pattern never matches a longer or shorter path.
        if (route.segments.size() != segments.size()) {
            continue;
        }
        QHash<QString, QString> captured;
        bool same = true;
        for (qsizetype i = 0; i < segments.size() && same; ++i) {
            const QString& part = route.segments[i];
            // A "{name}" segment captures any value; other segments must be equal, compared with
            // case.
            if (part.startsWith(QLatin1Char('{')) && part.endsWith(QLatin1Char('}'))) {
                captured.insert(part.mid(1, part.size() - 2), segments[i]);
            } else {
                same = part == segments[i];
            }
        }
        if (!same) {
            continue;
        }
        *pathKnown = true;
        // An upgrade fits only a web-socket route and only with GET; any other request needs a
        // handler route with the same method.
        const bool methodFits = upgrade ? route.method.isEmpty() && request.method == "GET"
                                        : !route.method.isEmpty() && route.method == request.method;
        if (methodFits) {
            *params = captured;
            // Routes are tried in the order they were added, so the first match wins.
            return route;
        }
    }
    return std::nullopt;
}

void ZeduStandIn::answer(StandInConnection* connection, quint64 request, quint64 sequence, const StandInReply& reply)
{
    // Only the first answer reaches the client; later ones, or answers for a gone connection, are
    // ignored.
    if (!connection || !connection->isAwaitingReply(request)) {
        return;
    }
    // The status is recorded before the reply is written, so a test woken by the reply already
    // sees it.
    setRecordedStatus(sequence, reply.status);
    if (m_verbose) {
        QByteArray line;
        {
            QMutexLocker lock(&m_mutex);
            for (auto it = m_requests.crbegin(); it != m_requests.crend(); ++it) {
                if (it->sequence == sequence) {
                    line = it->method + ' ' + it->path;
                    break;
                }
            }
        }
        std::printf("%s -> %d\n", line.constData(), reply.status);
        std::fflush(stdout);
    }
    connection->reply(request, reply);
}

void ZeduStandIn::dropRequest(StandInConnection* connection, quint64 request, quint64 sequence)
{
    if (!connection || !connection->isAwaitingReply(request)) {
        return;
    }
    if (m_verbose) {
        std::printf("request %llu -> dropped\n", static_cast<unsigned long long>(sequence));
        std::fflush(stdout);
    }
    // The recorded status stays 0 for a dropped request.
    connection->drop(request);
}

void ZeduStandIn::setRecordedStatus(quint64 sequence, int status)
{
    QMutexLocker lock(&m_mutex);
    // Searched from the end, where recent requests are.
    for (auto it = m_requests.rbegin(); it != m_requests.rend(); ++it) {
        if (it->sequence == sequence) {
            it->status = status;
            return;
        }
    }
}

void ZeduStandIn::onWebSocketConnection()
{
    while (m_webSockets && m_webSockets->hasPendingConnections()) {
        QWebSocket* socket = m_webSockets->nextPendingConnection();
        StandInRequest upgrade;
        WebSocketHandler handler;
        {
            QMutexLocker lock(&m_mutex);
            // take() removes the pending entry. A socket with no matching key gets a default
            // request with an empty route and path.
            upgrade = m_pendingUpgrades.take(socket->request().rawHeader("Sec-WebSocket-Key"));
            handler = m_webSocketHandlers.value(upgrade.route);
        }
        socket->setParent(this);
        socket->setProperty("standInRoute", upgrade.route);
        socket->setProperty("standInPath", upgrade.path);
        // Sockets delete themselves on disconnect; stop() aborts and deletes those still open.
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, route = upgrade.route, path = upgrade.path](const QString& text) {
                    // Frames from the client are recorded with fromClient true, under the route
                    // and path of their upgrade.
                    recordFrame({route, path, true, false, text.toUtf8()});
                });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, route = upgrade.route, path = upgrade.path](const QByteArray& data) {
                    recordFrame({route, path, true, true, data});
                });
        // Emitted before the handler runs, so it is emitted whether or not a handler is set for
        // the route.
        emit webSocketOpened(upgrade.route);
        if (handler) {
            handler(upgrade, socket);
        }
    }
}

void ZeduStandIn::recordFrame(const StandInFrame& frame)
{
    QMutexLocker lock(&m_mutex);
    m_frames.append(frame);
}

void ZeduStandIn::runOnOwnThread(const std::function<void()>& work)
{
    if (QThread::currentThread() == thread()) {
        work();
    } else {
        QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
    }
}
