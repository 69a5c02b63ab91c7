#pragma once

#include <QList>
#include <QSslError>
#include <QWebSocket>

#include "dictation/DictationSocket.h"

// The dictation socket on QWebSocket. TLS is verified with the HTTP client's trusted certificates: the system's, and
// those of the PEM file QUILLMARSH_EXTRA_CA may name (the local stand-in's).
class QtDictationSocket : public DictationSocket
{
    Q_OBJECT
public:
    explicit QtDictationSocket(QObject* parent = nullptr);
    ~QtDictationSocket() override;

    void open(const QUrl& url) override;
    bool sendText(const QByteArray& utf8) override;
    bool sendBinary(const QByteArray& data) override;
    void close(int closeCode) override;
    QString stateText() const override;

private:
    struct Pending
    {
        bool binary = false;
        QByteArray bytes;
    };
    bool send(bool binary, const QByteArray& bytes);
    bool write(bool binary, const QByteArray& bytes);
    void onConnected();
    void onError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void fail(Failure kind, const QString& description);
    // Why the connection could not be made, in words for the user.
    QString connectFailureCause(QAbstractSocket::SocketError error) const;

    QWebSocket m_socket;
    QList<Pending> m_pending;
    QList<QSslError> m_sslErrors;
    bool m_opened = false;
    // Closed by us or failed: nothing more is sent or reported.
    bool m_finished = false;
};
