/*
 * Runs one dictation session over a websocket. When recording starts it builds the service address
 * from the sign-in server and the user topic, opens the socket and sends the start message with
 * the credentials. Audio buffers go out as binary frames, but only once the service has
 * acknowledged that start message. On stop it sends the audio-done frame and starts a timer that
 * ends the session if no final text follows. Incoming text frames are decoded and passed to
 * m_delegate as running or final text, and errors reach the same delegate through reportError.
 * closeSocket and markClosed do the closing; m_closed is set only once, and the closed handler
 * runs only once.
 */
#include "dictation/DictationDelegate.h"

#include <QDateTime>
#include <QJsonDocument>

#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "core/MaskPassword.h"
#include "core/NetworkService.h"
#include "core/SettingsKeys.h"
#include "core/UserFunctionHelper.h"
#include "dictation/Dictation.h"
#include "dictation/DictationDelegateHelper.h"
#include "dictation/DictationState.h"
#include "dictation/QtDictationSocket.h"
#include "dictation/StartDictationMessage.h"
#include "dictation/TransferTextController.h"
#include "platform/Platform.h"
#include "preferences/PreferencesHelper.h"

// Reported when the connection drops after audio went out, when the audio-done frame cannot be
// sent, and when the final-text timer runs out.
const QString DictationDelegate::lostConnectionMessage =
    QStringLiteral("Connection with the server was lost. Recognized text has been copied to the clipboard. If error "
                   "persists, please check your internet connection then contact support");
const QString DictationDelegate::sendFailedMessage = QStringLiteral("Error sending Websocket data");
const QString DictationDelegate::authFailedMessage =
    QStringLiteral("Authentication Failure. Your password has changed or your account is disabled. Please login again");
// %1 is filled with the socket's own description of the failure.
const QString DictationDelegate::connectFailedMessage =
    QStringLiteral("Unable to connect to the dictation service: %1. Please check your internet connection and try "
                   "again");
const QString DictationDelegate::badAddressMessage =
    QStringLiteral("The dictation service address is not valid. Please sign out and sign in again");

namespace {
// Only TEXT messages of one of these kinds are passed on, chosen by m_stableText; messages of the
// other kind are ignored.
const QString kHypothesis = QStringLiteral("HYPOTHESISTEXT");
const QString kStable = QStringLiteral("STABLETEXT");

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}
} // namespace

// m_stableText is fixed for the session at construction: direct text on and the scratch pad
// closed. A later change of either does not affect a session that is already running.
DictationDelegate::DictationDelegate(SocketFactory socketFactory)
    : m_socketFactory(std::move(socketFactory)),
      m_stableText(Defaults::get(SettingsKeys::useDirectText) && !DictationState::scratchPadOpen)
{
    if (!m_socketFactory) {
        m_socketFactory = [] { return std::make_unique<QtDictationSocket>(); };
    }
}

DictationDelegate::~DictationDelegate()
{
    cancelFinalTextGuard();
    if (m_webSocketTask) {
        // Never report to a session that is gone; the socket itself goes at the next turn of the event loop, so a
        // session may be released from inside one of its socket's signals.
        m_webSocketTask->disconnect();
        // A socket already closed through closeSocket is not closed a second time.
        if (!m_closed) {
            m_webSocketTask->close(1000);
        }
        m_webSocketTask.release()->deleteLater();
    }
}

void DictationDelegate::onAudioQueueDisposed()
{
    LOG_DEBUG(QStringLiteral("Audio queue cleared"));
}

void DictationDelegate::onAudioRecordingStart()
{
    LOG_DEBUG(QStringLiteral("In onAudioRecordingStart delegate method"));
    // A session that is connected or already closed is never opened again, so a repeated start
    // does nothing.
    if (m_connected || m_closed) {
        return;
    }
    connect();
    // m_connected is set as soon as open is called, so the start message is sent without waiting
    // for the handshake to finish.
    if (m_connected) {
        sendStartDictation();
    }
}

std::optional<QUrl> DictationDelegate::dictationUrl(const QString& loginServer, const QString& topic)
{
    const QString host = PreferencesHelper::stripURLScheme(loginServer);
    // An empty host or topic gives no address, and connect then reports badAddressMessage.
    if (host.isEmpty() || topic.isEmpty()) {
        return std::nullopt;
    }
    QUrl url(QStringLiteral("wss://") + host, QUrl::StrictMode);
    // Only a host (and port) may come from the setting: a path, query or credentials there would change where the
    // password goes.
    if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty() || url.hasQuery() || url.hasFragment() ||
        !url.userInfo().isEmpty()) {
        return std::nullopt;
    }
    // The topic is percent-encoded so that it stays one path segment; for example, "a/b" becomes
    // "a%2Fb". TolerantMode keeps those %XX sequences as encoding rather than encoding their
    // percent signs again.
    url.setPath(QStringLiteral("/wsapi/v2/dictation/topics/") + QString::fromLatin1(QUrl::toPercentEncoding(topic)),
                QUrl::TolerantMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

void DictationDelegate::connect()
{
    const std::optional<QUrl> url =
        dictationUrl(Defaults::get(SettingsKeys::loginServer), UserFunctionHelper::getUserTopic());
    if (!url) {
        LOG_ERROR(QStringLiteral("Unable to form the dictation websocket address from the sign-in server setting"));
        // The alert is shown, no logout is forced, and the session closes without ever having a
        // socket.
        reportError(true, badAddressMessage, false);
        markClosed();
        return;
    }
    LOG_DEBUG(QStringLiteral("Opening websocket to: ") + url->toString());
    m_webSocketTask = m_socketFactory();
    DictationSocket* socket = m_webSocketTask.get();
    // The socket is the context object, so these connections end with it; the destructor also
    // disconnects them before the socket is released.
    QObject::connect(socket, &DictationSocket::textReceived, socket, [this](const QString& text) {
        LOG_DEBUG(QStringLiteral(": Received incoming message on websocket"));
        LOG_DEBUG(QStringLiteral("Received ") + text + QStringLiteral(" in DictationDelegate onReceive"));
        onMessage(text);
    });
    // Binary frames from the service are only logged.
    QObject::connect(socket, &DictationSocket::binaryReceived, socket, [](const QByteArray& data) {
        LOG_DEBUG(QStringLiteral(": Incoming websocket message received and now processing"));
        LOG_DEBUG(QStringLiteral("Received binary message: %1 bytes").arg(data.size()));
    });
    QObject::connect(
        socket, &DictationSocket::failed, socket,
        [this](DictationSocket::Failure kind, const QString& description) { onSocketFailed(kind, description); });
    QObject::connect(socket, &DictationSocket::queuedSendFailed, socket,
                     [this](bool binary, const QString& description) { onQueuedSendFailed(binary, description); });
    socket->open(*url);
    // Set after open whether the handshake succeeds or not; a later failure arrives through
    // onSocketFailed.
    m_connected = true;
}

void DictationDelegate::sendStartDictation()
{
    const std::optional<UserData> credentials = DataManager::shared().userCredentials;
    if (!credentials) {
        DialogHelpers::showAlert(QStringLiteral("Error retrieving username"),
                                 QStringLiteral("There was an error retrieving your username. Please try logging out "
                                                "of the app and logging back in"));
        return;
    }
    if (!credentials->password) {
        DialogHelpers::showAlert(QStringLiteral("Error retrieving password"),
                                 QStringLiteral("There was an error retrieving your password. Please try logging out "
                                                "of the app and logging back in"));
        return;
    }
    // Checked after the credential lookups and before any use of the socket.
    if (m_closed || !m_webSocketTask) {
        // The alerts above run a nested event loop: the socket may have failed meanwhile.
        return;
    }

    StartDictationMessage message;
    message.userName = credentials->userName;
    message.password = *credentials->password;
    message.contextText = TransferTextController::shared().lastSNSContext();
    message.stableText = m_stableText;
    message.clientInfo = UserFunctionHelper::productInfo();
    // A microphone name is sent only in the local websockets mode; in any other mode the field is
    // an empty string.
    message.microphone = Defaults::get(SettingsKeys::dictationMode) == DictationModes::localWebsockets
                             ? Defaults::get(SettingsKeys::activeMicName)
                             : QString();
    NetworkService::shared().updateLastActivity(credentials->userName);

    LOG_DEBUG(QStringLiteral("Sending ") + message.contextText + QStringLiteral(" as snsContext"));
    // The logged copy has its password masked; the frame that is sent is built from the unmasked
    // message.
    LOG_DEBUG(
        QStringLiteral("STARTDICTATION MESSAGE: ") +
        QString::fromUtf8(QJsonDocument(MaskPassword::maskPassword(message.toJson())).toJson(QJsonDocument::Compact)));
    const QByteArray frame = message.toFrame();
    LOG_DEBUG(QStringLiteral("Web socket state prior to sending STARTDICTATION is ") + m_webSocketTask->stateText());
    sendString(frame);
}

// Returns false when there is no socket or the socket refuses the text. Each caller decides what
// that means: sendStartDictation ignores it, while sendAudioDone ends the session.
bool DictationDelegate::sendString(const QByteArray& text)
{
    if (!m_webSocketTask) {
        return false;
    }
    if (!m_webSocketTask->sendText(text)) {
        LOG_ERROR(QStringLiteral("Error sending message ") + QStringLiteral("(socket ") + m_webSocketTask->stateText() +
                  QStringLiteral(")"));
        return false;
    }
    return true;
}

void DictationDelegate::onAudioRecordingData(const QByteArray& audioData)
{
    // Set before the check, even for a buffer that is dropped. onAudioRecordingStop then sends the
    // audio-done frame instead of treating the stop as a quick stop, and a lost connection is
    // reported to the user.
    m_processingAudio = true;
    // Audio is sent only after the start message has been acknowledged, while connected and not
    // after an authentication refusal; any other buffer is lost.
    if (m_dictationStarted && m_connected && !m_authFailed) {
        LOG_DEBUG(QStringLiteral("***RECORDING DEBUGGING*** || %1 -  Audio buffer received and will be sent to server")
                      .arg(nowMs()));
        sendData(audioData);
        return;
    }
    LOG_DEBUG(QStringLiteral("***PROBLEM*** Audio buffer received while connected is %1 and dictationStarted is %2. "
                             "This buffer will be lost")
                  .arg(m_connected ? QStringLiteral("true") : QStringLiteral("false"),
                       m_dictationStarted ? QStringLiteral("true") : QStringLiteral("false")));
}

void DictationDelegate::sendData(const QByteArray& someData)
{
    if (!m_webSocketTask) {
        return;
    }
    if (m_webSocketTask->sendBinary(someData)) {
        return;
    }
    LOG_ERROR(QStringLiteral("Error sending message in sendData method: socket ") + m_webSocketTask->stateText());
    // closeSocket clears m_connected, so only the first refused send is reported and later ones
    // are only logged.
    if (m_connected) {
        closeSocket();
        reportError(true, sendFailedMessage, false);
    }
}

void DictationDelegate::onMessage(const QString& text)
{
    LOG_DEBUG(QStringLiteral(": Incoming websocket message received and now processing"));
    // A non-zero guard exists only after the audio-done frame has armed it, so messages received
    // before the stop do not start the timer.
    if (m_finalTextGuard != 0) {
        // The service is still working on it: the wait counts from its last word.
        armFinalTextGuard();
    }
    QString why;
    const std::optional<Dictation> message = Dictation::fromFrame(text, &why);
    if (!message) {
        // One unreadable frame says nothing about the rest of the dictation.
        LOG_WARNING(QStringLiteral("Skipping a websocket message that could not be decoded: ") + why);
        return;
    }
    // A decoded frame without a method is ignored.
    if (!message->method) {
        return;
    }
    const QString& method = *message->method;
    if (method == QLatin1String("STARTDICTATION")) {
        // The only error that forces a logout; the alert is shown and the socket is closed before
        // the refusal is reported.
        if (message->error && message->error->reason == QStringLiteral("AUTH_FAILED")) {
            LOG_ERROR(QStringLiteral("Websocket auth failed. Let's trigger logout"));
            // Refused credentials end the session: no audio goes to a service that did not accept us.
            m_authFailed = true;
            closeSocket();
            reportError(true, authFailedMessage, true);
            return;
        }
        // A late acknowledgement to a closed session is ignored, so the session cannot become
        // ready again after it has closed.
        if (m_closed) {
            return;
        }
        LOG_DEBUG(QStringLiteral(" - Websocket is open and ready to receive audio"));
        m_socketReady = true;
        m_dictationStarted = true;
    } else if (method == QLatin1String("COMMAND")) {
        const QString command =
            message->commandData
                ? QString::fromUtf8(QJsonDocument(message->commandData->toJson()).toJson(QJsonDocument::Compact))
                : QStringLiteral("nil");
        LOG_DEBUG(QStringLiteral("Mid dictation command received: ") + command);
    } else if (method == QLatin1String("TEXT")) {
        if (!message->data) {
            return;
        }
        // The final text goes to the delegate first. The session's own disconnect then closes the
        // socket, which also cancels the final-text timer and runs the closed handler.
        if (message->data->textDone.value_or(false)) {
            LOG_DEBUG(QStringLiteral(": *FINAL* Recognized text received on websocket"));
            if (m_delegate) {
                m_delegate->onFinalTextReceived(*message);
            }
            disconnect();
            return;
        }
        // Running text of the kind that was not asked for at construction is dropped.
        const QString& wanted = m_stableText ? kStable : kHypothesis;
        if (message->data->kind == wanted && m_delegate) {
            m_delegate->onTextReceived(*message);
        }
    }
}

void DictationDelegate::onAudioRecordingStop()
{
    LOG_INFO(QStringLiteral("Audio recording stopped."));
    // If any buffer reached this session, the service is told the audio has ended and the final
    // text is awaited.
    if (m_processingAudio) {
        sendAudioDone();
        return;
    }
    // No buffer ever arrived: the session closes at once and the delegate handles the stop as a
    // quick start-stop.
    disconnect();
    if (m_delegate) {
        m_delegate->onQuickStartStop();
    }
}

void DictationDelegate::sendAudioDone()
{
    // The timer starts only when the frame has actually been handed to the socket.
    if (sendString(StartDictationMessage::audioDoneFrame())) {
        m_audioDoneSent = true;
        armFinalTextGuard();
        return;
    }
    LOG_ERROR(QStringLiteral("Error in sendAudioDone: the message could not be sent"));
    // Without "AUDIODONE" the final text never comes: end the dictation now rather than wait for it. A session
    // that has already reported its end stays quiet.
    closeSocket();
    // m_errorReported stops a second report when an error has already been sent for this session.
    if (!m_errorReported) {
        reportError(true, lostConnectionMessage, false);
    }
}

void DictationDelegate::disconnect()
{
    LOG_INFO(QStringLiteral("Disconnecting websocket"));
    closeSocket();
}

void DictationDelegate::closeSocket()
{
    // Both flags are cleared before the close, so a send attempted after this finds the session
    // disconnected.
    m_connected = false;
    m_socketReady = false;
    if (m_webSocketTask) {
        // 1000 is the normal-closure code of the WebSocket protocol.
        m_webSocketTask->close(1000);
    }
    markClosed();
}

void DictationDelegate::armFinalTextGuard()
{
    // A closed session never starts a new timer.
    if (m_closed) {
        return;
    }
    Scheduler& scheduler = Platform::current().scheduler();
    // Each call cancels the previous timer, so the wait restarts from the last message rather than
    // from the audio-done frame.
    scheduler.cancel(m_finalTextGuard);
    m_finalTextGuard = scheduler.after(finalTextWaitLimit, [this] {
        // Zeroed first so that the id no longer names a timer that has already fired; onMessage
        // then stops re-arming it.
        m_finalTextGuard = 0;
        if (m_closed) {
            return;
        }
        // A half-open connection or a service that lost the dictation: nothing more will come. The text so far is
        // delivered as after a lost connection.
        LOG_ERROR(QStringLiteral("No final text %1 s after the service's last message; ending the dictation")
                      .arg(finalTextWaitLimit));
        closeSocket();
        reportError(true, lostConnectionMessage, false);
    });
}

void DictationDelegate::cancelFinalTextGuard()
{
    if (m_finalTextGuard == 0) {
        return;
    }
    // Without an installed platform there is no scheduler to cancel with, but the id is still
    // cleared.
    if (Platform::isInstalled()) {
        Platform::current().scheduler().cancel(m_finalTextGuard);
    }
    m_finalTextGuard = 0;
}

void DictationDelegate::markClosed()
{
    // The timer is cancelled even when the session was already closed, and the rest then returns
    // early.
    cancelFinalTextGuard();
    if (m_closed) {
        return;
    }
    m_closed = true;
    if (m_closedHandler) {
        // The handler is copied before the call, so the callable keeps running if m_closedHandler
        // is reassigned or the session is destroyed during the call.
        const std::function<void()> handler = m_closedHandler;
        handler();
    }
}

void DictationDelegate::onSocketFailed(DictationSocket::Failure kind, const QString& description)
{
    // A session that has already closed ignores any further failure.
    if (m_closed) {
        return;
    }
    // Whatever the kind, the socket is finished: the session closes with it.
    closeSocket();
    // A connection that was never made is always reported with an alert, whether or not audio was
    // flowing.
    if (kind == DictationSocket::Failure::ConnectFailed) {
        // Nothing can reach the service: the dictation ends now, and the user hears why.
        LOG_ERROR(QStringLiteral("The dictation websocket could not connect: ") + description);
        reportError(true, connectFailedMessage.arg(description), false);
        return;
    }
    if (kind == DictationSocket::Failure::LostConnection) {
        // m_processingAudio decides it: no alert is shown when no buffer has reached this session
        // yet.
        if (!m_processingAudio) {
            // No audio has gone out yet: the quick stop or the time limit ends this dictation.
            LOG_WARNING(QStringLiteral("Websocket lost before any audio was sent: ") + description);
            return;
        }
        LOG_ERROR(QStringLiteral("Received websocket error while processing audio"));
        LOG_ERROR(QStringLiteral("Message receive error in DictationDelegate ") + description);
        reportError(true, lostConnectionMessage, false);
        return;
    }
    LOG_ERROR(QStringLiteral("Received Websocket error"));
    LOG_ERROR(QStringLiteral("Message receive error in DictationDelegate ") + description);
    // Any other kind of failure is reported without an alert and without a message.
    reportError(false, QString(), false);
}

void DictationDelegate::onQueuedSendFailed(bool binary, const QString& description)
{
    // A failed binary send ends the session just as a refused sendData does. A failed text send is
    // only logged.
    if (binary) {
        LOG_ERROR(QStringLiteral("Error sending message in sendData method: ") + description);
        if (m_connected) {
            closeSocket();
            reportError(true, sendFailedMessage, false);
        }
        return;
    }
    LOG_ERROR(QStringLiteral("Error sending message ") + description);
}

void DictationDelegate::reportError(bool alertUser, const QString& message, bool forceLogout)
{
    // Set even when there is no delegate to tell, so sendAudioDone never reports a second error.
    m_errorReported = true;
    if (m_delegate) {
        m_delegate->onWSError(alertUser, message, forceLogout);
    }
}
