#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>

#include "AccountStore.h"
#include "StandInConnection.h"
#include "StandInMessages.h"
#include "StandInResponder.h"

class QSslServer;
class QTemporaryDir;
class QWebSocket;
class QWebSocketServer;

// A small look-alike of the zEdu speech service on loopback, for tests and the demo: one TLS port (a certificate
// made at start, its CA written to a file) that serves the REST routes and the web-socket upgrades.
//
// It records every request and every client frame, injects faults per route, and lets further routes be added
// (addRoute) and web sockets be served by a pluggable handler. The network side lives on the thread the object
// lives on; the accessors for records, faults, accounts and handlers may be used from any thread.
class ZeduStandIn : public QObject, private StandInConnection::Sink
{
    Q_OBJECT
public:
    using Handler = std::function<void(const StandInRequest& request, StandInResponder responder)>;
    using SimpleHandler = std::function<StandInReply(const StandInRequest& request)>;
    // Called on the stand-in's thread once a web socket is open; the stand-in owns the socket (it is deleted
    // after it disconnects) and has already started recording its incoming frames.
    using WebSocketHandler = std::function<void(const StandInRequest& upgrade, QWebSocket* socket)>;
    // Runs work after a fault's delay; by default a precise timer on the stand-in's thread.
    using DelayRunner = std::function<void(int ms, std::function<void()> work)>;

    // Names of the web-socket routes; the REST route names are in AccountRoutes.
    static const QString DictationSocket; // "/wsapi/v2/dictation/topics/{topic}"
    static const QString RouterSocket;    // "/wsapi/v2/wsrouter/{key}"
    // Fault key that applies to every route without a fault of its own.
    static const QString AnyRoute;

    explicit ZeduStandIn(QObject* parent = nullptr);
    ~ZeduStandIn() override;

    // Makes the certificates, writes the CA (to caOutPath, or into a private temporary folder) and listens on
    // 127.0.0.1 (port 0 picks a free one). Call on the object's thread.
    bool start(quint16 port = 0, const QString& caOutPath = {});
    void stop();
    bool isListening() const;
    quint16 port() const;
    QUrl baseUrl() const; // "https://127.0.0.1:<port>"
    QString caCertificatePath() const;
    QByteArray caCertificatePem() const;
    QString errorString() const;

    AccountStore& accounts() { return m_accounts; }

    // Routes: a pattern is a path whose "{name}" segments match one percent-decoded segment each.
    void addRoute(const QByteArray& method, const QString& pattern, const QString& name, Handler handler);
    void addSimpleRoute(const QByteArray& method, const QString& pattern, const QString& name, SimpleHandler handler);
    void addWebSocketRoute(const QString& pattern, const QString& name);
    void setWebSocketHandler(const QString& route, WebSocketHandler handler);

    // Every request since start or the last clear(), in the order they arrived.
    QList<StandInRequest> requests() const;
    QList<StandInRequest> requests(const QString& route) const;
    std::optional<StandInRequest> lastRequest(const QString& route) const;
    // Every frame of every web socket (client frames, and those sent through sendText/sendBinary).
    QList<StandInFrame> frames() const;

    // Faults: the one of a route wins over the one of AnyRoute.
    void setFault(const QString& route, const StandInFault& fault);
    void clearFault(const QString& route);
    // Requests withheld by a NoAnswer fault.
    int heldCount() const;
    // Answers the withheld requests as if no fault had been set. Safe from any thread.
    void releaseHeld();
    // Forgets requests, frames, faults and what the account routes kept (dictation properties, uploaded logs,
    // recovery requests) and drops the withheld requests; accounts, routes and handlers stay. Safe from any thread.
    void clear();

    // Sends a frame and records it.
    void sendText(QWebSocket* socket, const QString& text);
    void sendBinary(QWebSocket* socket, const QByteArray& data);

    // Replaces the timer behind fault delays, so a test can let the time pass itself. Set it before requests
    // come; it is called on the stand-in's thread.
    void setDelayRunner(DelayRunner runner);

    // Prints one line per request (method, path, status; never headers or bodies) to standard output.
    void setVerbose(bool verbose);

signals:
    // Emitted on the stand-in's thread when a request has been recorded (before it is answered).
    void requestRecorded(const QString& route);
    // Emitted when a NoAnswer fault has withheld a request.
    void requestHeld(const QString& route);
    void webSocketOpened(const QString& route);

private:
    friend class StandInResponder;

    struct Route
    {
        QByteArray method; // empty for a web-socket route
        QStringList segments;
        QString name;
        Handler handler;
    };
    struct Held
    {
        StandInRequest request;
        StandInResponder responder;
    };

    void requestArrived(StandInConnection* connection, const StandInRequest& request) override;
    void upgradeArrived(StandInConnection* connection, const StandInRequest& request) override;
    void arrive(StandInConnection* connection, StandInRequest request, bool upgrade);
    void applyFault(const StandInFault& fault, const StandInRequest& request, const StandInResponder& responder);
    void dispatch(const StandInRequest& request, const StandInResponder& responder);
    void answer(StandInConnection* connection, quint64 request, quint64 sequence, const StandInReply& reply);
    void dropRequest(StandInConnection* connection, quint64 request, quint64 sequence);
    void setRecordedStatus(quint64 sequence, int status);
    std::optional<Route> match(const StandInRequest& request, bool upgrade, bool* pathKnown,
                               QHash<QString, QString>* params) const;
    void onNewConnection();
    void onWebSocketConnection();
    void recordFrame(const StandInFrame& frame);
    void runOnOwnThread(const std::function<void()>& work);

    AccountStore m_accounts;
    QSslServer* m_server = nullptr;
    QWebSocketServer* m_webSockets = nullptr;
    std::unique_ptr<QTemporaryDir> m_caFolder;
    QString m_caPath;
    QByteArray m_caPem;
    QString m_error;
    bool m_verbose = false;
    DelayRunner m_delayRunner;

    mutable QMutex m_mutex; // guards everything below
    QList<Route> m_routes;
    QHash<QString, WebSocketHandler> m_webSocketHandlers;
    QList<StandInRequest> m_requests;
    QList<StandInFrame> m_frames;
    QHash<QString, StandInFault> m_faults;
    QList<Held> m_held;
    QHash<QByteArray, StandInRequest> m_pendingUpgrades; // by Sec-WebSocket-Key
    quint64 m_nextSequence = 1;
};
