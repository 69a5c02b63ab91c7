#pragma once

#include <QObject>
#include <QPointer>

#include "StandInMessages.h"

class QTcpSocket;

// One client connection of the stand-in: reads HTTP/1.1 requests one at a time (keep-alive, Content-Length and
// chunked bodies), hands each to the sink and writes the answer whenever the sink gives one, now or much later.
// A web-socket upgrade is handed over untouched: its bytes stay in the socket for the web-socket server to read.
class StandInConnection : public QObject
{
    Q_OBJECT
public:
    class Sink
    {
    public:
        virtual ~Sink() = default;
        virtual void requestArrived(StandInConnection* connection, const StandInRequest& request) = 0;
        virtual void upgradeArrived(StandInConnection* connection, const StandInRequest& request) = 0;
    };

    // Takes ownership of the socket, which is already connected (and encrypted).
    StandInConnection(QTcpSocket* socket, Sink* sink, QObject* parent = nullptr);
    ~StandInConnection() override;

    // Number of the request now awaiting its answer; answers for other numbers are ignored.
    quint64 currentRequest() const { return m_serial; }
    bool isAwaitingReply(quint64 request) const;

    // Answers the request awaiting its answer and goes on with the next one.
    void reply(quint64 request, const StandInReply& reply);
    // Closes the connection without an answer.
    void drop(quint64 request);
    // Gives the socket of an upgrade request away; this connection then deletes itself.
    QTcpSocket* takeSocket(quint64 request);

    static QByteArray reasonPhrase(int status);

private:
    enum class State { Headers, Body, AwaitingReply, Closed };

    void onReadyRead();
    void process();
    bool parseHeaderBlock(const QByteArray& block, StandInRequest* request);
    bool startBody();
    bool readBody();
    void fail(int status, const QByteArray& message);
    void writeReply(const StandInReply& reply, bool close);

    QPointer<QTcpSocket> m_socket;
    Sink* m_sink = nullptr;
    State m_state = State::Headers;
    QByteArray m_buffer;
    StandInRequest m_request;
    qint64 m_contentLength = 0;
    bool m_chunked = false;
    bool m_closeAfterReply = false;
    qint64 m_unreadUpgradeBytes = 0;
    quint64 m_serial = 0;
    bool m_processQueued = false;
};
