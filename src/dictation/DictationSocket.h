#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

// The dictation web socket as the session sees it: frames handed over before the socket is open are queued and go
// out in order once it opens. Ends exactly once, either by close() or by one failed() report.
class DictationSocket : public QObject
{
    Q_OBJECT
public:
    enum class Failure {
        // The connection went away under us (reset, timed out, closed by the service).
        LostConnection,
        // The connection could not be made: refused, no such host, TLS refused. The description names the cause.
        ConnectFailed,
        // Anything else once connected: protocol errors and the like.
        Other,
    };

    using QObject::QObject;

    virtual void open(const QUrl& url) = 0;
    // False when the frame cannot go out (the socket is closed or the write failed).
    virtual bool sendText(const QByteArray& utf8) = 0;
    virtual bool sendBinary(const QByteArray& data) = 0;
    // Closes with the given close code; queued frames are dropped and nothing is reported afterwards.
    virtual void close(int closeCode) = 0;
    // A short description of the state, for the log.
    virtual QString stateText() const = 0;

signals:
    void textReceived(const QString& text);
    void binaryReceived(const QByteArray& data);
    void failed(DictationSocket::Failure kind, const QString& description);
    // A frame that was queued before the socket opened could not be written when it opened.
    void queuedSendFailed(bool binary, const QString& description);
};
