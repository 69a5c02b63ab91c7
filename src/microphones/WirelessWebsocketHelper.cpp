/*
 * Follows one phone dictation as an observer over a web socket. It builds the router address from
 * the server setting and the observer key, opens the socket, and holds the JSON start message in
 * m_pending until the socket connects. It then decodes each text frame and passes the start
 * answer, partial texts and the final text to the delegate. The flags are shared by every handler:
 * m_closed is set before any report or socket call that may signal, so handlers entered again
 * return at once. Failures go through endWithError, which reports once and then closes. Where code
 * runs after a call into the delegate or a dialog, a QPointer check comes first, because the
 * window may delete the helper inside that call.
 */
#include "microphones/WirelessWebsocketHelper.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QWebSocket>

#include "core/AppStateManager.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/Dictation.h"
#include "core/HttpClient.h"
#include "core/Log.h"
#include "core/MaskPassword.h"
#include "core/SettingsKeys.h"
#include "microphones/WirelessWebsocketHelperDelegate.h"

// Shown through the delegate's onWSError; lostConnectionMessage covers both a socket error and a
// close by the service.
const QString WirelessWebsocketHelper::lostConnectionMessage =
    QStringLiteral("Connection with the server was lost. Recognized text has been copied to the clipboard. If error "
                   "persists, please check your internet connection then contact support");
const QString WirelessWebsocketHelper::authFailedMessage =
    QStringLiteral("Authentication Failure. Your password has changed or your account is disabled. Please login again");
const QString WirelessWebsocketHelper::startRefusedMessage =
    QStringLiteral("The service refused to start following the phone dictation");
const QString WirelessWebsocketHelper::badAddressMessage =
    QStringLiteral("Unable to open the connection for the phone dictation. Please check the server settings");
const QString WirelessWebsocketHelper::credentialsMessage =
    QStringLiteral("There was an error with your username or password. Please try logging out of the app and logging "
                   "back in");

namespace {

// Compared with data->kind in onMessage: stable frames reach the delegate only while Direct Text
// is in force, hypothesis frames only while it is not.
const QString kStable = QStringLiteral("STABLETEXT");
const QString kHypothesis = QStringLiteral("HYPOTHESISTEXT");

// Gives "***RECORDING DEBUGGING*** || <epoch ms><suffix>", so log lines from the socket can be
// ordered by time.
QString timedLine(const char* suffix)
{
    return QStringLiteral("***RECORDING DEBUGGING*** || %1%2")
        .arg(QDateTime::currentMSecsSinceEpoch())
        .arg(QString::fromUtf8(suffix));
}

// Deleter of m_webSocketTask. Cutting all of the socket's signal connections first means a socket
// waiting for deletion can no longer call into a helper that may be gone. deleteLater keeps the
// object alive until control is back in the event loop, which matters when the socket is released
// inside one of its own signals.
void deleteSocketLater(QWebSocket* socket)
{
    if (socket) {
        socket->disconnect();
        socket->deleteLater();
    }
}

// Counts grapheme clusters rather than UTF-16 units: "Hi 👋" is 5 units but gives 4. Empty text
// gives 0, because the first advance finds no boundary past 0.
qsizetype perceivedLength(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

} // namespace

// Binding the deleter here sends every reset and destruction of the socket through
// deleteSocketLater.
WirelessWebsocketHelper::WirelessWebsocketHelper(QObject* parent)
    : QObject(parent), m_webSocketTask(nullptr, &deleteSocketLater)
{
}

WirelessWebsocketHelper::~WirelessWebsocketHelper()
{
    // A helper dropped while it still follows a dictation (the window replaced it, or dropped it on the final
    // text) leaves the service with a normal close, as disconnect() would.
    // Nothing is reported from here on: the close below may signal the disconnection at once.
    m_closed = true;
    if (m_webSocketTask) {
        // Only this helper's connections are cut, so the close below cannot reach the slots of an
        // object being destroyed.
        m_webSocketTask->disconnect(this);
        if (m_webSocketTask->state() == QAbstractSocket::ConnectedState) {
            m_webSocketTask->close(QWebSocketProtocol::CloseCodeNormal);
        }
    }
}

// Gives none for empty input. "host:8443" passes; "host/x" fails on its path, "user@host" on its
// user info, "host?a=1" on its query. The second validity check catches a key that makes the
// tolerant path invalid.
std::optional<QUrl> WirelessWebsocketHelper::observerUrl(const QString& wssServer, const QString& tObserverKey)
{
    if (wssServer.isEmpty() || tObserverKey.isEmpty()) {
        return std::nullopt;
    }
    QUrl url(QStringLiteral("wss://") + wssServer, QUrl::StrictMode);
    // The setting names a host (and port); anything more would change where the credentials go.
    if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty() || url.hasQuery() || url.hasFragment() ||
        !url.userInfo().isEmpty()) {
        return std::nullopt;
    }
    url.setPath(QStringLiteral("/wsapi/v2/wsrouter/") + HttpClient::pathSegment(tObserverKey), QUrl::TolerantMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

// selectionOffset is the context's grapheme count, which puts the caret at the end of the context;
// "Hi 👋" gives 4. selectionEndIndex is always 0. The password goes into the message unmasked, and
// only the masked copy is logged.
QByteArray WirelessWebsocketHelper::observerStartMessage(const QString& userName, const QString& password,
                                                         const QString& contextText)
{
    const QJsonObject message{
        {QStringLiteral("apiVersion"), QStringLiteral("1.1")},
        {QStringLiteral("method"), QStringLiteral("STARTDICTATION")},
        {QStringLiteral("params"),
         QJsonObject{{QStringLiteral("id"), userName},
                     {QStringLiteral("authorization"), password},
                     {QStringLiteral("snsContext"), QJsonObject{{QStringLiteral("dictationContextText"), contextText},
                                                                {QStringLiteral("selectionOffset"),
                                                                 static_cast<qint64>(perceivedLength(contextText))},
                                                                {QStringLiteral("selectionEndIndex"), 0}}}}},
    };
    return QJsonDocument(message).toJson(QJsonDocument::Indented);
}

// m_connected right after connect() means the open was issued, not that the socket is up. The
// start message sent here therefore waits in m_pending until onConnected. A bad address reports at
// once, and the window may drop the helper during that report, hence the QPointer.
void WirelessWebsocketHelper::onLaunchWebsocketObserver(const QString& tObserverKey)
{
    LOG_INFO(QStringLiteral("Opening Wireless Websocket observer"));
    // A helper follows one dictation: once connected, or once ended, it is not started again.
    if (m_connected || m_closed) {
        return;
    }
    QPointer<WirelessWebsocketHelper> self(this);
    connect(tObserverKey);
    // A failed connect has reported, and the window may have dropped the helper meanwhile.
    if (self && m_connected) {
        sendObserverStartDictation(tObserverKey);
    }
}

// Reached only before the observer has started or ended, so no earlier socket exists to replace.
void WirelessWebsocketHelper::connect(const QString& tObserverKey)
{
    if (m_connected || m_closed) {
        return;
    }
    const std::optional<QUrl> url = observerUrl(Defaults::get(SettingsKeys::wssServer), tObserverKey);
    if (!url) {
        LOG_ERROR(QStringLiteral("Unable to form the observer websocket address from the server setting and the "
                                 "observer key"));
        // Closed before the report, so any call the window makes back into the helper during it
        // returns early. No socket exists yet, so there is nothing to close.
        m_closed = true;
        reportError(true, badAddressMessage, false);
        return;
    }
    // The log, not standard output: the address carries the observer key, and standard output ends up in the
    // session's journal.
    LOG_DEBUG(QStringLiteral("Websocket URL for observer is: ") + url->toString());

    m_webSocketTask.reset(new QWebSocket);
    QWebSocket* socket = m_webSocketTask.get();
    LOG_DEBUG(QStringLiteral("Websocket connection ID: %1").arg(reinterpret_cast<quintptr>(socket)));
    QObject::connect(socket, &QWebSocket::connected, this, &WirelessWebsocketHelper::onConnected);
    QObject::connect(socket, &QWebSocket::disconnected, this, &WirelessWebsocketHelper::onDisconnected);
    // QOverload picks the signal, because QWebSocket::error is overloaded.
    QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                     &WirelessWebsocketHelper::onSocketError);
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        LOG_DEBUG(timedLine(": Received incoming message on websocket"));
        LOG_DEBUG(QStringLiteral("Received ") + text + QStringLiteral(" in WirelessWebsockets Delegate onReceive"));
        onMessage(text);
    });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, [](const QByteArray& data) {
        LOG_DEBUG(timedLine(": Incoming Wireless websocket message received and now processing"));
        LOG_DEBUG(QStringLiteral("Received binary message: %1 bytes").arg(data.size()));
    });
    // Applied before open() so the TLS handshake uses the shared configuration.
    socket->setSslConfiguration(HttpClient::sslConfiguration());
    socket->open(QNetworkRequest(*url));
    // The real connection is marked later by m_open in onConnected.
    m_connected = true;
}

// The key parameter is not used. Credentials need a non-empty user name and a password that is
// present, even if empty.
void WirelessWebsocketHelper::sendObserverStartDictation(const QString&)
{
    const std::optional<UserData> credentials = DataManager::shared().userCredentials;
    if (!credentials || credentials->userName.isEmpty() || !credentials->password) {
        QPointer<WirelessWebsocketHelper> self(this);
        DialogHelpers::showAlert(QStringLiteral("Error retrieving username"), credentialsMessage);
        // The alert ran a nested event loop: the helper may be gone or ended by now.
        if (!self) {
            return;
        }
        // Without a start message the service sends nothing: end here rather than leave the window waiting.
        endWithError(false, credentialsMessage, false);
        return;
    }
    // Checked after the credentials because only the success path goes on to build and send.
    if (m_closed) {
        return;
    }
    const QByteArray message = observerStartMessage(credentials->userName, *credentials->password,
                                                    m_delegate ? m_delegate->lastSNSContext() : QString());
    // The message is parsed back into JSON so the password can be masked for the log.
    const QJsonObject masked = MaskPassword::maskPassword(QJsonDocument::fromJson(message).object());
    LOG_DEBUG(QStringLiteral("Wireless Observer STARTDICTATION message: ") +
              QString::fromUtf8(QJsonDocument(masked).toJson(QJsonDocument::Compact)));
    LOG_DEBUG(QStringLiteral("Web socket state prior to sending STARTDICTATION is %1")
                  .arg(m_webSocketTask ? static_cast<int>(m_webSocketTask->state()) : -1));
    // The result is not checked; before the connection opens the message is only queued.
    sendString(QString::fromUtf8(message));
}

// True for a queued frame means it was accepted, not sent. A sent frame counts as failed unless
// all its UTF-8 bytes went out; "é" must report 2.
bool WirelessWebsocketHelper::sendString(const QString& text)
{
    if (!m_webSocketTask || m_closed) {
        return false;
    }
    if (!m_open) {
        m_pending.append(text);
        return true;
    }
    if (m_webSocketTask->sendTextMessage(text) != text.toUtf8().size()) {
        LOG_ERROR(QStringLiteral("Error sending message ") + m_webSocketTask->errorString());
        return false;
    }
    return true;
}

void WirelessWebsocketHelper::disconnect()
{
    LOG_INFO(QStringLiteral("Disconnecting websocket"));
    // 1000 is the normal close code.
    closeSocket(1000);
}

void WirelessWebsocketHelper::closeSocket(int closeCode)
{
    // m_closed is set before close(), so the disconnected signal that close() emits is ignored by
    // onDisconnected and not reported as a loss. Clearing m_pending stops queued frames from going
    // out.
    m_connected = false;
    m_closed = true;
    m_pending.clear();
    if (m_webSocketTask && m_webSocketTask->state() != QAbstractSocket::UnconnectedState) {
        m_webSocketTask->close(static_cast<QWebSocketProtocol::CloseCode>(closeCode));
    }
    // Done last, because the window may drop the helper here and nothing follows.
    if (m_delegate) {
        m_delegate->setSocketReady(false);
    }
}

void WirelessWebsocketHelper::endWithError(bool alertUser, const QString& message, bool forceLogout)
{
    // Reported before the socket is marked not ready: a window that takes "not ready" for the end must already
    // know why it ended, with what it has recognised so far still in hand.
    m_closed = true;
    QPointer<WirelessWebsocketHelper> self(this);
    reportError(alertUser, message, forceLogout);
    // If the window dropped the helper during the report, the close is skipped. The socket then
    // goes through the destructor and deleteSocketLater.
    if (self) {
        closeSocket(1000);
    }
}

void WirelessWebsocketHelper::reportError(bool alertUser, const QString& message, bool forceLogout)
{
    // Makes two failure paths on one helper produce a single onWSError.
    if (m_errorReported) {
        return;
    }
    m_errorReported = true;
    if (m_delegate) {
        m_delegate->onWSError(alertUser, message, forceLogout);
    }
}

void WirelessWebsocketHelper::onConnected()
{
    if (m_closed) {
        return;
    }
    // Set before the flush, so sendString sends the queued frames instead of queuing them again.
    // std::exchange empties the queue first. The flush stops at the first failed frame, and the
    // frames after it are dropped.
    m_open = true;
    const QList<QString> pending = std::exchange(m_pending, {});
    for (const QString& frame : pending) {
        if (!sendString(frame)) {
            return;
        }
    }
}

void WirelessWebsocketHelper::onSocketError()
{
    if (m_closed) {
        return;
    }
    LOG_ERROR(QStringLiteral("Message receive error in WirelessWebsocketDelegate ") + m_webSocketTask->errorString());
    // Closed before abort(), which reports the disconnection at once: the loss is reported here, once.
    m_closed = true;
    m_webSocketTask->abort();
    // After abort() the socket is unconnected, so closeSocket skips close() and only marks the
    // socket not ready.
    endWithError(true, lostConnectionMessage, false);
}

void WirelessWebsocketHelper::onDisconnected()
{
    if (m_closed) {
        return;
    }
    // The service closing before the final text is a lost dictation, whatever close code it gave.
    LOG_ERROR(QStringLiteral("Message receive error in WirelessWebsocketDelegate: closed by the service (code %1 %2)")
                  .arg(static_cast<int>(m_webSocketTask->closeCode()))
                  .arg(m_webSocketTask->closeReason()));
    // The socket has already closed, so closeSocket skips close() and only clears the ready state.
    endWithError(true, lostConnectionMessage, false);
}

bool WirelessWebsocketHelper::directTextInForce() const
{
    // All three must hold: the setting is on, the scratch pad is not open (or there is no
    // delegate), and the platform supports Direct Text.
    const bool scratchpadOpen = m_delegate && m_delegate->isScratchpadOpen();
    return Defaults::get(SettingsKeys::useDirectText) && !scratchpadOpen && AppStateManager::isDirectTextSupported();
}

void WirelessWebsocketHelper::onMessage(const QString& message)
{
    LOG_DEBUG(timedLine(": Incoming Wireless websocket message received and now processing"));
    if (m_closed) {
        return;
    }
    QString why;
    // Frames without a method are dropped below; only STARTDICTATION, COMMAND and TEXT are acted
    // on.
    const std::optional<Dictation> dictation = Dictation::fromFrame(message, &why);
    if (!dictation) {
        // One unreadable frame says nothing about the rest of the dictation.
        LOG_WARNING(QStringLiteral("Skipping a websocket message that could not be decoded: ") + why);
        return;
    }
    if (!dictation->method) {
        return;
    }
    const QString& method = *dictation->method;
    QPointer<WirelessWebsocketHelper> self(this);
    if (method == QLatin1String("STARTDICTATION")) {
        if (dictation->error) {
            // An answer with an error starts nothing: the socket is not ready and the observer ends.
            if (dictation->error->reason == QStringLiteral("AUTH_FAILED")) {
                LOG_ERROR(QStringLiteral("Websocket auth failed. Let's trigger logout"));
                // The third argument asks the window to sign the user out.
                endWithError(true, authFailedMessage, true);
            } else {
                const QString text = dictation->error->message.value_or(QString());
                LOG_ERROR(QStringLiteral("Websocket STARTDICTATION refused: ") +
                          dictation->error->reason.value_or(QStringLiteral("no reason")) + QStringLiteral(" ") + text);
                // The service's own message is shown when it gives one, otherwise
                // startRefusedMessage.
                endWithError(true, text.isEmpty() ? startRefusedMessage : text, false);
            }
            return;
        }
        LOG_DEBUG(timedLine(" - Websocket is open and ready to receive audio"));
        // Only an error-free answer marks the dictation started and the socket ready.
        m_dictationStarted = true;
        if (m_delegate) {
            m_delegate->setSocketReady(true);
        }
        return;
    }
    if (method == QLatin1String("COMMAND")) {
        LOG_DEBUG(QStringLiteral("Mid dictation command received: ") +
                  (dictation->commandData && dictation->commandData->word ? *dictation->commandData->word
                                                                          : QStringLiteral("nil")));
        return;
    }
    if (method != QLatin1String("TEXT") || !dictation->data) {
        return;
    }
    // On the final text the delegate is told first, then the helper closes normally. disconnect()
    // sets m_closed, so the close that follows is not reported as a lost connection.
    if (dictation->data->textDone.value_or(false)) {
        LOG_DEBUG(timedLine(": *FINAL* Recognized text received on websocket"));
        if (m_delegate) {
            m_delegate->onFinalTextReceived(*dictation);
        }
        // The window may have dropped this helper in its report.
        if (self) {
            disconnect();
        }
        return;
    }
    const bool directText = directTextInForce();
    LOG_DEBUG(directText ? QStringLiteral("DirectText is supported in this mode")
                         : QStringLiteral("DirectText not supported in this mode"));
    // With Direct Text in force only STABLETEXT frames are passed on; otherwise, including while
    // the scratch pad is open, only HYPOTHESISTEXT frames are. Other kinds are dropped.
    if (dictation->data->kind == (directText ? kStable : kHypothesis) && m_delegate) {
        m_delegate->onTextReceived(*dictation);
    }
}
