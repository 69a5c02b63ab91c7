#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <string>
#include <vector>

// Test tooling for the HTTP layer: a plain-HTTP server on loopback that records raw request lines, and event-loop
// helpers. Requests to 127.0.0.1 may use plain http, so these tests need no TLS.

// Spins the event loop until the condition holds; the deadline only stops a broken test from hanging.
template <typename Predicate> bool spinUntil(Predicate done)
{
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// The header lines among `lines` whose names are in `expected`, in the order they were sent. Qt adds its own
// (Host, Connection, ...) around the caller's, which keep their order and spelling.
inline std::vector<std::string> linesNamed(const QList<QByteArray>& lines, const std::vector<std::string>& expected)
{
    QList<QByteArray> names;
    for (const std::string& e : expected) {
        names.append(QByteArray::fromStdString(e.substr(0, e.find(':'))).toLower());
    }
    std::vector<std::string> out;
    for (const QByteArray& line : lines) {
        if (names.contains(line.left(line.indexOf(':')).toLower())) {
            out.push_back(line.toStdString());
        }
    }
    return out;
}

inline void drainEvents()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// A minimal HTTP/1.1 server on loopback: records each request as raw header lines and body, then answers with the
// canned reply (or keeps the connection open without a word when the reply is empty).
class LoopbackHttpServer
{
public:
    struct Received
    {
        QByteArray requestLine;
        QList<QByteArray> headerLines;
        QByteArray body;
    };

    LoopbackHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket, buffer] { onData(socket, *buffer); });
            }
        });
    }

    QString url(const QString& path = QStringLiteral("/x")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    void answer(int status, const QByteArray& reason, const QList<QByteArray>& headers, const QByteArray& body)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
        for (const QByteArray& h : headers) {
            out += h + "\r\n";
        }
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        m_reply = out;
    }
    void neverAnswer() { m_reply.clear(); }

    QList<Received> requests;

private:
    void onData(QTcpSocket* socket, QByteArray& buffer)
    {
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        Received received;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        qsizetype length = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            if (i == 0) {
                received.requestLine = line;
                continue;
            }
            received.headerLines.append(line);
            if (line.toLower().startsWith("content-length:")) {
                length = line.mid(15).trimmed().toLongLong();
            }
        }
        if (buffer.size() < end + 4 + length) {
            return;
        }
        received.body = buffer.mid(end + 4, length);
        buffer.clear();
        requests.append(received);
        if (!m_reply.isEmpty()) {
            socket->write(m_reply);
            socket->disconnectFromHost();
        }
    }

    QTcpServer m_server;
    QByteArray m_reply;
};

// A loopback URL on which nothing listens: connecting to it is refused.
inline QString refusedUrl(const QString& path = QStringLiteral("/x"))
{
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
}
