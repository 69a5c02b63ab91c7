#include "platform/linux/LocalSingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <unistd.h>

namespace {
// Links are short; anything longer is not a link of ours and is not read into memory.
constexpr qint64 kMaxLinkBytes = 64 * 1024;
constexpr int kConnectTimeoutMs = 1000;
} // namespace

LocalSingleInstance::LocalSingleInstance(QString socketName)
    : m_name(socketName.isEmpty() ? defaultSocketName() : std::move(socketName))
{
}

LocalSingleInstance::~LocalSingleInstance() = default;

QString LocalSingleInstance::defaultSocketName()
{
    return QStringLiteral("quillmarsh-%1").arg(::getuid());
}

bool LocalSingleInstance::becomePrimary()
{
    if (m_server) {
        return true;
    }
    // Someone answering means another instance runs; a stale socket file from a crash does not answer.
    {
        QLocalSocket probe;
        probe.connectToServer(m_name);
        if (probe.waitForConnected(kConnectTimeoutMs)) {
            probe.disconnectFromServer();
            return false;
        }
    }
    QLocalServer::removeServer(m_name);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_name)) {
        return false;
    }
    m_server = std::move(server);
    connect(m_server.get(), &QLocalServer::newConnection, this, &LocalSingleInstance::acceptConnections);
    return true;
}

bool LocalSingleInstance::sendToPrimary(const QString& link)
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        return false;
    }
    QByteArray line = link.toUtf8();
    line.replace('\n', ' ');
    line.append('\n');
    socket.write(line);
    const bool written = socket.waitForBytesWritten(kConnectTimeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(kConnectTimeoutMs);
    }
    return written;
}

void LocalSingleInstance::setLinkHandler(LinkHandler handler)
{
    m_handler = std::move(handler);
}

void LocalSingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        socket->setReadBufferSize(kMaxLinkBytes + 1);
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, guard]() {
            if (!guard) {
                return;
            }
            if (!guard->canReadLine()) {
                if (guard->bytesAvailable() > kMaxLinkBytes) {
                    guard->abort();
                }
                return;
            }
            const QString link = QString::fromUtf8(guard->readLine(kMaxLinkBytes)).trimmed();
            guard->disconnectFromServer();
            if (m_handler) {
                m_handler(link);
            }
        });
    }
}
