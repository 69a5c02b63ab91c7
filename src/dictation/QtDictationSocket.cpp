/*
 * Runs one dictation connection over a QWebSocket and turns its signals into the DictationSocket
 * interface. Frames sent before the handshake completes are queued and flushed in order on
 * connect. Errors and disconnects become one failed signal: connect failures carry words for the
 * user, and later failures are classed as a lost connection or other. m_finished is shared by
 * every path. Once we close, fail or are destroyed, nothing more is sent, received or reported.
 */
#include "dictation/QtDictationSocket.h"

#include <QNetworkRequest>
#include <QSslConfiguration>

#include "core/HttpClient.h"
#include "core/TlsErrors.h"

namespace {
// These codes are the ones onError reports as LostConnection once the socket is open; any other
// code is reported as Other.
bool isLostConnection(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::NetworkError:
        return true;
    default:
        return false;
    }
}
} // namespace

QtDictationSocket::QtDictationSocket(QObject* parent) : DictationSocket(parent)
{
    connect(&m_socket, &QWebSocket::connected, this, &QtDictationSocket::onConnected);
    connect(&m_socket, &QWebSocket::disconnected, this, &QtDictationSocket::onDisconnected);
    connect(&m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &QtDictationSocket::onError);
    // Nothing is ignored: the handshake fails; the errors only name the cause.
    connect(&m_socket, &QWebSocket::sslErrors, this, [this](const QList<QSslError>& errors) { m_sslErrors = errors; });
    // Messages that arrive after close or failure are dropped, so listeners hear nothing from a
    // finished socket.
    connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        if (!m_finished) {
            emit textReceived(text);
        }
    });
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& data) {
        if (!m_finished) {
            emit binaryReceived(data);
        }
    });
}

// The slots are disconnected before abort, so the signals that abort may raise never reach onError
// or onDisconnected and emit failed during destruction.
QtDictationSocket::~QtDictationSocket()
{
    m_finished = true;
    m_socket.disconnect(this);
    m_socket.abort();
}

void QtDictationSocket::open(const QUrl& url)
{
    // The one TLS set-up of the process: its trusted certificates are read once, not for every recording's socket.
    m_socket.setSslConfiguration(HttpClient::sslConfiguration());
    m_socket.open(QNetworkRequest(url));
}

bool QtDictationSocket::sendText(const QByteArray& utf8)
{
    return send(false, utf8);
}

bool QtDictationSocket::sendBinary(const QByteArray& data)
{
    return send(true, data);
}

// Before the handshake completes, a frame is queued and accepted with true. A queued frame that
// fails to write is reported later through queuedSendFailed, not through this return value.
bool QtDictationSocket::send(bool binary, const QByteArray& bytes)
{
    if (m_finished) {
        return false;
    }
    if (!m_opened) {
        m_pending.append({binary, bytes});
        return true;
    }
    return write(binary, bytes);
}

// Success means the socket reports as many bytes written as the payload holds.
bool QtDictationSocket::write(bool binary, const QByteArray& bytes)
{
    const qint64 written =
        binary ? m_socket.sendBinaryMessage(bytes) : m_socket.sendTextMessage(QString::fromUtf8(bytes));
    // An empty frame writes no payload and is still a success.
    return bytes.isEmpty() ? m_socket.state() == QAbstractSocket::ConnectedState : written == bytes.size();
}

// m_finished is set before closing. The disconnected signal this causes then reaches fail, which
// returns at once, so our own close is never reported as a failure. Frames still queued are
// dropped unsent.
void QtDictationSocket::close(int closeCode)
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_pending.clear();
    m_socket.close(static_cast<QWebSocketProtocol::CloseCode>(closeCode));
}

QString QtDictationSocket::stateText() const
{
    switch (m_socket.state()) {
    case QAbstractSocket::UnconnectedState:
        return QStringLiteral("unconnected");
    case QAbstractSocket::HostLookupState:
        return QStringLiteral("looking up host");
    case QAbstractSocket::ConnectingState:
        return QStringLiteral("connecting");
    case QAbstractSocket::ConnectedState:
        return QStringLiteral("open");
    case QAbstractSocket::ClosingState:
        return QStringLiteral("closing");
    default:
        // States not listed here read as "other".
        return QStringLiteral("other");
    }
}

void QtDictationSocket::onConnected()
{
    if (m_finished) {
        return;
    }
    m_opened = true;
    // The queue is taken out before writing. A listener of queuedSendFailed may close the socket
    // mid-flush, and the m_finished check then stops the remaining frames.
    const QList<Pending> pending = std::exchange(m_pending, {});
    for (const Pending& frame : pending) {
        if (m_finished) {
            return;
        }
        if (!write(frame.binary, frame.bytes)) {
            emit queuedSendFailed(frame.binary, m_socket.errorString());
        }
    }
}

void QtDictationSocket::onError(QAbstractSocket::SocketError error)
{
    if (!m_opened) {
        // Before the socket opens, every error is a failed connection described for the user,
        // whatever its code.
        fail(Failure::ConnectFailed, connectFailureCause(error));
        return;
    }
    fail(isLostConnection(error) ? Failure::LostConnection : Failure::Other, m_socket.errorString());
}

void QtDictationSocket::onDisconnected()
{
    if (!m_opened) {
        // A connection that never opened: its error says why, and may come just after this.
        QMetaObject::invokeMethod(
            this, [this] { fail(Failure::ConnectFailed, connectFailureCause(m_socket.error())); },
            Qt::QueuedConnection);
        return;
    }
    // The service closing the socket before we did is a lost connection, whatever close code it gave.
    fail(Failure::LostConnection, QStringLiteral("closed by the service (code %1 %2)")
                                      .arg(static_cast<int>(m_socket.closeCode()))
                                      .arg(m_socket.closeReason()));
}

QString QtDictationSocket::connectFailureCause(QAbstractSocket::SocketError error) const
{
    // Collected certificate errors take precedence over the socket's error code. An untrusted
    // certificate is named as such, whatever code the handshake ended with.
    if (TlsErrors::isUntrustedCertificate(m_sslErrors)) {
        return TlsErrors::untrustedCertificateText + QStringLiteral(" (") + TlsErrors::describe(m_sslErrors) +
               QLatin1Char(')');
    }
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("The connection was refused");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("The server was not found");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("The server did not answer");
    case QAbstractSocket::SslHandshakeFailedError:
        return QStringLiteral("The secure connection was refused") +
               (m_sslErrors.isEmpty() ? QString()
                                      : QStringLiteral(" (") + TlsErrors::describe(m_sslErrors) + QLatin1Char(')'));
    case QAbstractSocket::NetworkError:
        return QStringLiteral("The network could not be reached");
    default:
        break;
    }
    // Codes not listed above use Qt's own error text, or a general sentence when that text is
    // empty.
    const QString text = m_socket.errorString();
    return text.isEmpty() ? QStringLiteral("The connection could not be made") : text;
}

// Every failure report passes through here, and the m_finished guard makes it report at most once.
// It also keeps it silent after our own close.
void QtDictationSocket::fail(Failure kind, const QString& description)
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_pending.clear();
    // A failed socket is done with: make sure nothing lingers half-open.
    m_socket.abort();
    // The signal is emitted only after the state is final, so a listener sees a finished socket on
    // which every send returns false.
    emit failed(kind, description);
}
