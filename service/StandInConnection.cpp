/*
 * Parses HTTP/1.1 requests from one socket, one at a time, and writes their answers. process
 * drives a state machine: Headers checks the request line and header fields, Body collects a
 * Content-Length or chunked body, AwaitingReply pauses reading until the sink answers through
 * reply with that request's serial, and Closed ends everything. When m_buffer is empty the headers
 * are only peeked, so a web-socket upgrade can leave its bytes in the socket for takeSocket.
 * Otherwise leftover pipelined bytes are parsed from m_buffer. Protocol errors are answered with a
 * plain-text status that also closes the connection.
 */
#include "StandInConnection.h"

#include <QTcpSocket>

namespace {

// Limits of 64 KiB for the header block and 64 MiB for the body, whether the body size comes from
// Content-Length or from the sum of its chunks.
constexpr qint64 maxHeaderBytes = 64 * 1024;
constexpr qint64 maxBodyBytes = 64 * 1024 * 1024;
const QByteArray headerEnd = QByteArrayLiteral("\r\n\r\n");

// Token characters, used to check the method and header names; an empty string is not a token.
bool isToken(const QByteArray& text)
{
    if (text.isEmpty()) {
        return false;
    }
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        QByteArrayLiteral("!#$%&'*+-.^_`|~").contains(c);
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Matches one entry of a comma-separated list, ignoring case and surrounding spaces, so
// "keep-alive, Close" contains "close".
bool headerHasToken(const QByteArray& value, const QByteArray& token)
{
    for (const QByteArray& part : value.split(',')) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Decodes a complete chunked body at the start of the buffer. Returns the bytes it used, 0 when more is needed,
// -1 when the encoding is broken.
qint64 decodeChunked(const QByteArray& buffer, QByteArray* body)
{
    QByteArray decoded;
    qint64 pos = 0;
    while (true) {
        const qint64 lineEnd = buffer.indexOf("\r\n", pos);
        if (lineEnd < 0) {
            // When no line end has arrived yet, more than 1024 pending bytes cannot be a
            // chunk-size line, so the body is treated as broken instead of waited for.
            return buffer.size() - pos > 1024 ? -1 : 0;
        }
        QByteArray sizeText = buffer.mid(pos, lineEnd - pos);
        // Chunk extensions after ';' are dropped.
        const qsizetype extension = sizeText.indexOf(';');
        if (extension >= 0) {
            sizeText.truncate(extension);
        }
        bool ok = false;
        // The size is hexadecimal ("1a" is 26 bytes), and the running total is checked against the
        // body limit before any data is copied.
        const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0 || decoded.size() + size > maxBodyBytes) {
            return -1;
        }
        pos = lineEnd + 2;
        // A zero size ends the data. The body is complete only after the empty line that closes
        // the trailers, whose contents are ignored.
        if (size == 0) {
            // Trailer lines, if any, up to an empty line.
            while (true) {
                const qint64 trailerEnd = buffer.indexOf("\r\n", pos);
                if (trailerEnd < 0) {
                    return 0;
                }
                const bool last = trailerEnd == pos;
                pos = trailerEnd + 2;
                if (last) {
                    *body = decoded;
                    return pos;
                }
            }
        }
        // Each chunk's data must be followed by CRLF. Example: "3\r\nabc\r\n0\r\n\r\n" decodes to
        // "abc" and returns 13, the length of the whole input.
        if (buffer.size() < pos + size + 2) {
            return 0;
        }
        if (buffer.mid(pos + size, 2) != "\r\n") {
            return -1;
        }
        decoded.append(buffer.mid(pos, size));
        pos += size + 2;
    }
}

} // namespace

StandInConnection::StandInConnection(QTcpSocket* socket, Sink* sink, QObject* parent)
    : QObject(parent), m_socket(socket), m_sink(sink)
{
    // The socket becomes a child, so it is deleted with this object. On disconnect the object
    // marks itself closed and schedules its own deletion.
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &StandInConnection::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        m_state = State::Closed;
        deleteLater();
    });
    // Bytes that arrived before this object existed raise no new readyRead. A queued call reads
    // them, so the sink is not called from inside the constructor.
    if (socket->bytesAvailable() > 0) {
        QMetaObject::invokeMethod(this, &StandInConnection::onReadyRead, Qt::QueuedConnection);
    }
}

StandInConnection::~StandInConnection() = default;

bool StandInConnection::isAwaitingReply(quint64 request) const
{
    // m_socket is a QPointer, so once the socket is gone or taken away every serial counts as
    // stale.
    return m_socket && m_state == State::AwaitingReply && request == m_serial;
}

void StandInConnection::onReadyRead()
{
    if (m_state == State::AwaitingReply || m_state == State::Closed) {
        return; // read again once the answer is out
    }
    process();
}

void StandInConnection::process()
{
    // The loop stops as soon as a request is handed to the sink. Any further pipelined request is
    // read only after reply queues process again.
    while (m_socket && m_state != State::Closed && m_state != State::AwaitingReply) {
        if (m_state == State::Headers) {
            StandInRequest request;
            if (m_buffer.isEmpty()) {
                // Look without taking: an upgrade must leave its bytes for the web-socket server.
                const QByteArray peeked = m_socket->peek(qMin<qint64>(m_socket->bytesAvailable(), maxHeaderBytes + 4));
                const qsizetype end = peeked.indexOf(headerEnd);
                if (end < 0) {
                    // When there is no header end within the limit, the peeked bytes are consumed
                    // and the client gets 431, which also closes the connection.
                    if (peeked.size() > maxHeaderBytes) {
                        m_socket->read(peeked.size());
                        fail(431, "Request header fields too large");
                    }
                    return;
                }
                // A malformed header block is consumed up to its blank line before the 400 goes
                // out.
                if (!parseHeaderBlock(peeked.left(end), &request)) {
                    m_socket->read(end + 4);
                    fail(400, "Malformed request");
                    return;
                }
                // The upgrade's header bytes stay in the socket. Their count is kept so that reply
                // can consume them if the upgrade is answered in plain HTTP, while takeSocket
                // hands them on with the socket.
                if (request.isWebSocketUpgrade()) {
                    m_request = request;
                    m_unreadUpgradeBytes = end + 4;
                    m_state = State::AwaitingReply;
                    // Every request handed to the sink gets a new serial, so answers that carry an
                    // older serial are ignored.
                    ++m_serial;
                    m_sink->upgradeArrived(this, m_request);
                    return;
                }
                m_socket->read(end + 4);
            } else {
                // Leftover pipelined bytes were already taken from the socket, so an upgrade found
                // here cannot leave its bytes untouched, and it is refused.
                m_buffer.append(m_socket->readAll());
                const qsizetype end = m_buffer.indexOf(headerEnd);
                if (end < 0) {
                    if (m_buffer.size() > maxHeaderBytes) {
                        fail(431, "Request header fields too large");
                    }
                    return;
                }
                const bool parsed = parseHeaderBlock(m_buffer.left(end), &request);
                m_buffer.remove(0, end + 4);
                if (!parsed) {
                    fail(400, "Malformed request");
                    return;
                }
                if (request.isWebSocketUpgrade()) {
                    fail(400, "Upgrade after a pipelined request is not supported");
                    return;
                }
            }
            m_request = request;
            // startBody may already have answered with an error and closed the connection.
            if (!startBody()) {
                return;
            }
            m_state = State::Body;
        }
        if (m_state == State::Body) {
            // readBody returns false both when more bytes are needed and after an error. The state
            // stays Body in the first case, so the next readyRead resumes there.
            if (!readBody()) {
                return;
            }
            m_state = State::AwaitingReply;
            ++m_serial;
            m_sink->requestArrived(this, m_request);
        }
    }
}

bool StandInConnection::parseHeaderBlock(const QByteArray& block, StandInRequest* request)
{
    // Lines are split on LF and a trailing CR is stripped from each one, so bare-LF line ends are
    // accepted too. The request line must be exactly three space-separated parts: a token method,
    // a target starting with '/', and an HTTP/1.x version.
    const QList<QByteArray> lines = block.split('\n');
    if (lines.isEmpty()) {
        return false;
    }
    const auto stripCr = [](QByteArray line) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        return line;
    };
    const QList<QByteArray> requestLine = stripCr(lines.first()).split(' ');
    if (requestLine.size() != 3 || !isToken(requestLine[0]) || !requestLine[1].startsWith('/') ||
        !requestLine[2].startsWith("HTTP/1.")) {
        return false;
    }
    request->method = requestLine[0];
    request->target = requestLine[1];
    // Example: "/a/b?show=above" gives the path "/a/b" and the query "show=above"; without a '?'
    // the query is empty.
    const qsizetype question = request->target.indexOf('?');
    request->path = question < 0 ? request->target : request->target.left(question);
    request->query = question < 0 ? QByteArray() : request->target.mid(question + 1);
    const bool http10 = requestLine[2] == "HTTP/1.0";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = stripCr(lines[i]);
        if (line.isEmpty() || line.front() == ' ' || line.front() == '\t') {
            return false; // obsolete line folding is refused, as RFC 9112 allows
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.left(colon))) {
            return false;
        }
        // Header values are trimmed, and repeated names are all kept in arrival order.
        request->headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    const QByteArray connection = request->header("Connection");
    // HTTP/1.1 keeps the connection open unless "close" is listed; HTTP/1.0 closes unless
    // "keep-alive" is listed.
    m_closeAfterReply = headerHasToken(connection, "close") || (http10 && !headerHasToken(connection, "keep-alive"));
    return true;
}

bool StandInConnection::startBody()
{
    m_chunked = false;
    m_contentLength = 0;
    // Transfer-Encoding is checked before Content-Length, and only a single "chunked" coding is
    // accepted. With neither header the body is empty.
    const QByteArray transferEncoding = m_request.header("Transfer-Encoding");
    if (!transferEncoding.isEmpty()) {
        if (transferEncoding.trimmed().compare("chunked", Qt::CaseInsensitive) != 0) {
            fail(501, "Transfer encoding not supported");
            return false;
        }
        m_chunked = true;
    } else if (m_request.hasHeader("Content-Length")) {
        bool ok = false;
        m_contentLength = m_request.header("Content-Length").toLongLong(&ok);
        // toLongLong fails on non-digits and on values beyond 64 bits. A negative or oversized
        // length is refused before any body is read.
        if (!ok || m_contentLength < 0) {
            fail(400, "Bad Content-Length");
            return false;
        }
        if (m_contentLength > maxBodyBytes) {
            fail(413, "Body too large");
            return false;
        }
    }
    // The interim 100 Continue is sent only when a body is expected, so a client that waits for it
    // starts sending.
    if ((m_chunked || m_contentLength > 0) &&
        m_request.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0) {
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    return true;
}

bool StandInConnection::readBody()
{
    // A Content-Length of 0 without chunking completes at once with an empty body. Bytes past the
    // body stay in m_buffer for the next request.
    m_buffer.append(m_socket->readAll());
    if (m_chunked) {
        QByteArray body;
        // The chunked body is decoded again from the start of the buffer on every call until it is
        // complete.
        const qint64 used = decodeChunked(m_buffer, &body);
        if (used < 0) {
            fail(400, "Malformed chunked body");
            return false;
        }
        if (used == 0) {
            return false;
        }
        m_request.body = body;
        m_buffer.remove(0, used);
        return true;
    }
    if (m_buffer.size() < m_contentLength) {
        return false;
    }
    m_request.body = m_buffer.left(m_contentLength);
    m_buffer.remove(0, m_contentLength);
    return true;
}

void StandInConnection::fail(int status, const QByteArray& message)
{
    // Error answers always close the connection, because after a bad request the start of the next
    // request in the stream is unknown.
    writeReply(StandInReply::text(status, message), true);
}

void StandInConnection::reply(quint64 request, const StandInReply& reply)
{
    // Unless the serial matches the request now awaiting its answer, the call does nothing, so a
    // late or repeated answer is dropped.
    if (!isAwaitingReply(request)) {
        return;
    }
    if (m_unreadUpgradeBytes > 0) {
        // An upgrade answered in plain HTTP: its request is done with, and so is the connection.
        m_socket->read(m_unreadUpgradeBytes);
        m_unreadUpgradeBytes = 0;
        m_closeAfterReply = true;
    }
    writeReply(reply, m_closeAfterReply);
    // writeReply has set Closed if it closed the connection; otherwise parsing restarts at the
    // headers of the next request.
    if (m_state != State::Closed) {
        m_state = State::Headers;
        if (!m_processQueued) {
            // Not from here: a handler answering at once would otherwise recurse into the next request.
            m_processQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_processQueued = false;
                    process();
                },
                Qt::QueuedConnection);
        }
    }
}

void StandInConnection::writeReply(const StandInReply& reply, bool close)
{
    if (!m_socket) {
        return;
    }
    // Content-Length and Connection are always added here, from the body size and the close flag,
    // after the reply's own headers.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers) {
        out += name + ": " + value + "\r\n";
    }
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    out += reply.body;
    m_socket->write(out);
    if (close) {
        m_state = State::Closed;
        // disconnectFromHost closes only after the bytes already written have been sent.
        m_socket->disconnectFromHost();
    }
}

void StandInConnection::drop(quint64 request)
{
    if (!isAwaitingReply(request)) {
        return;
    }
    m_state = State::Closed;
    // abort discards unsent output and closes the socket at once.
    m_socket->abort();
}

QTcpSocket* StandInConnection::takeSocket(quint64 request)
{
    // Only an upgrade that still holds its unread bytes can be taken. The signals are disconnected
    // first, so neither readyRead nor the disconnect handler reaches this object again. The parent
    // is cleared so that deleting this object leaves the socket alive for its new owner.
    if (!isAwaitingReply(request) || m_unreadUpgradeBytes == 0) {
        return nullptr;
    }
    QTcpSocket* socket = m_socket;
    disconnect(socket, nullptr, this, nullptr);
    socket->setParent(nullptr);
    m_socket = nullptr;
    m_state = State::Closed;
    deleteLater();
    return socket;
}

QByteArray StandInConnection::reasonPhrase(int status)
{
    // Codes not listed get the generic phrase "Status"; the number in the status line still
    // carries the meaning.
    switch (status) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 415:
        return "Unsupported Media Type";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}
