#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class QWebSocket;
class WirelessWebsocketHelperDelegate;

// The observer of a phone dictation over the web socket: the phone streams its audio to the service, and this
// computer opens the service's router socket under the observer key of the phone's event, sends an observer start
// message with the stored credentials, and reports the partial and final texts to its delegate. One helper per
// observed dictation; the main window keeps the newest and may drop it at any time, even inside one of its own
// reports. Main thread only.
class WirelessWebsocketHelper : public QObject
{
    Q_OBJECT
public:
    // Errors reported to the user.
    static const QString lostConnectionMessage;
    static const QString authFailedMessage;
    static const QString startRefusedMessage;
    static const QString badAddressMessage;
    static const QString credentialsMessage;

    explicit WirelessWebsocketHelper(QObject* parent = nullptr);
    ~WirelessWebsocketHelper() override;

    // Not owned; it must outlive the helper or be reset first.
    void setDelegate(WirelessWebsocketHelperDelegate* delegate) { m_delegate = delegate; }
    WirelessWebsocketHelperDelegate* delegate() const { return m_delegate; }

    // Connects and sends the start message, once per helper.
    void onLaunchWebsocketObserver(const QString& tObserverKey);
    // Opens "wss://" + wssServer + "/wsapi/v2/wsrouter/" + the key (percent-encoded as one path segment).
    void connect(const QString& tObserverKey);
    // Closes with code 1000; nothing is reported afterwards.
    void disconnect();
    // Queued until the socket is open. False when it cannot go out.
    bool sendString(const QString& text);
    // The observer start message; without stored credentials the user is told and the observer ends.
    void sendObserverStartDictation(const QString& tObserverKey);
    // Handles one text frame from the service.
    void onMessage(const QString& message);

    bool connected() const { return m_connected; }
    bool dictationStarted() const { return m_dictationStarted; }
    // True once the observer has ended: closed by us, refused, or lost. Nothing is reported after that.
    bool isClosed() const { return m_closed; }

    // The router address for a wssServer setting and a key; none when the setting holds more than a host and port.
    static std::optional<QUrl> observerUrl(const QString& wssServer, const QString& tObserverKey);
    // The observer start message (pretty-printed JSON).
    static QByteArray observerStartMessage(const QString& userName, const QString& password,
                                           const QString& contextText);

private:
    void onConnected();
    void onSocketError();
    void onDisconnected();
    // Ends the observer: closes the socket and tells the window it is no longer ready.
    void closeSocket(int closeCode);
    // Ends the observer on a failure: reports it, then closes the socket and tells the window it is not ready.
    void endWithError(bool alertUser, const QString& message, bool forceLogout);
    // Reports the end of the observed dictation at most once.
    void reportError(bool alertUser, const QString& message, bool forceLogout);
    bool directTextInForce() const;

    // Deleted later rather than at once: the helper may be dropped inside one of the socket's own signals.
    std::unique_ptr<QWebSocket, void (*)(QWebSocket*)> m_webSocketTask;
    WirelessWebsocketHelperDelegate* m_delegate = nullptr;
    QList<QString> m_pending;
    bool m_open = false;
    bool m_connected = false;
    bool m_dictationStarted = false;
    bool m_closed = false;
    bool m_errorReported = false;
};
