#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "dictation/AudioRecorderStateDelegate.h"
#include "dictation/DictationSocket.h"

struct Dictation;
class DictationDelegateHelper;

// One dictation session with the speech service: opens the dictation socket, sends the start message and the
// audio it is handed, reads the service's messages and reports them to its helper (the main window), and ends with
// "AUDIODONE" and the final text, or with a close. A new session is made for every recording and never reused.
//
// The service-ready flag lives here, with the session it belongs to, so that a late event of an earlier session
// can never mark a later one ready or not ready.
class DictationDelegate : public AudioRecorderStateDelegate
{
public:
    using SocketFactory = std::function<std::unique_ptr<DictationSocket>()>;

    // Errors the session reports to the user.
    static const QString lostConnectionMessage;
    static const QString sendFailedMessage;
    static const QString authFailedMessage;
    static const QString badAddressMessage;
    // "%1" is the cause: refused, not found, certificate not trusted...
    static const QString connectFailedMessage;
    // After "AUDIODONE", how long the session waits without a word from the service before it gives up on the
    // final text. A healthy service answers within seconds, and keeps sending text while it finishes a long one.
    static constexpr double finalTextWaitLimit = 30.0;

    // Sessions open QtDictationSocket unless a factory says otherwise (tests).
    explicit DictationDelegate(SocketFactory socketFactory = {});
    ~DictationDelegate() override;
    DictationDelegate(const DictationDelegate&) = delete;
    DictationDelegate& operator=(const DictationDelegate&) = delete;

    // The reporting target; not owned, and it must outlive the session (the window owns its sessions).
    void setDelegate(DictationDelegateHelper* delegate) { m_delegate = delegate; }
    DictationDelegateHelper* delegate() const { return m_delegate; }
    // Called once, when the session closes for good (after any report that comes with the close).
    void setClosedHandler(std::function<void()> handler) { m_closedHandler = std::move(handler); }

    // AudioRecorderStateDelegate
    void onAudioRecordingStart() override;
    void onAudioRecordingData(const QByteArray& audioData) override;
    void onAudioRecordingStop() override;
    void onAudioQueueDisposed() override;

    // Whether it asks for stable pieces (Direct Text) rather than the hypothesis, and passes those on. Taken from
    // the settings when the session is made (its dictation's start); the owner that knows the dictation's
    // destination sets it before the start message goes out. It stays so for the whole session.
    void setStableText(bool stableText) { m_stableText = stableText; }
    bool stableText() const { return m_stableText; }

    // Opens the socket to the dictation address of the signed-in account (frames sent meanwhile are queued).
    void connect();
    void sendStartDictation();
    // One text frame; false when it could not go out.
    bool sendString(const QByteArray& text);
    // One binary frame; a failure while connected ends the dictation.
    void sendData(const QByteArray& someData);
    void sendAudioDone();
    // Closes with code 1000. Nothing is reported afterwards.
    void disconnect();

    bool connected() const { return m_connected; }
    bool dictationStarted() const { return m_dictationStarted; }
    bool processingAudio() const { return m_processingAudio; }
    // "AUDIODONE" went out: the final text is what the session waits for.
    bool audioDoneSent() const { return m_audioDoneSent; }
    // The service has answered the start message and the session has not closed since.
    bool socketReady() const { return m_socketReady; }
    // The session has reported an error that ended its dictation.
    bool errorReported() const { return m_errorReported; }
    // Closed for good: by disconnect(), a socket failure, or a refused start.
    bool isClosed() const { return m_closed; }

    // "wss://" + host of loginServer + "/wsapi/v2/dictation/topics/" + topic (percent-encoded as one path
    // segment); none when no usable address can be made.
    static std::optional<QUrl> dictationUrl(const QString& loginServer, const QString& topic);

    // Handles one received text frame (public for the socket's signal and for tests).
    void onMessage(const QString& text);

private:
    void onSocketFailed(DictationSocket::Failure kind, const QString& description);
    void onQueuedSendFailed(bool binary, const QString& description);
    void reportError(bool alertUser, const QString& message, bool forceLogout);
    void closeSocket();
    void markClosed();
    // Counts the wait for the final text from now (the service's last message, or "AUDIODONE").
    void armFinalTextGuard();
    void cancelFinalTextGuard();

    SocketFactory m_socketFactory;
    std::unique_ptr<DictationSocket> m_webSocketTask;
    DictationDelegateHelper* m_delegate = nullptr;
    bool m_connected = false;
    bool m_dictationStarted = false;
    bool m_processingAudio = false;
    bool m_socketReady = false;
    bool m_authFailed = false;
    bool m_errorReported = false;
    bool m_closed = false;
    bool m_audioDoneSent = false;
    bool m_stableText = false;
    std::uint64_t m_finalTextGuard = 0;
    std::function<void()> m_closedHandler;
};
