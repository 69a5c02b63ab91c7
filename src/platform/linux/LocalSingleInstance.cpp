#include "platform/linux/LocalSingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRegularExpression>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Links are short; anything longer is not a link of ours and is not read into memory.
constexpr qint64 kMaxLinkBytes = 64 * 1024;
constexpr int kConnectTimeoutMs = 1000;

// A name without a folder lies in the temporary folder, as QLocalServer places it.
QString resolve(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/'))) {
        return path;
    }
    return QDir::tempPath() + QLatin1Char('/') + path;
}

// The XDG runtime folder when it is private, else our own folder in the temporary folder (made when missing).
QString privateFolder()
{
    const uid_t uid = ::getuid();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && LocalSingleInstance::isPrivateFolder(runtime, uid)) {
        return runtime;
    }
    const QString own = QDir::tempPath() + QStringLiteral("/quillmarsh-%1").arg(uid);
    const QByteArray encoded = QFile::encodeName(own);
    // mkdir never follows or replaces what is there; whatever is there must pass the check.
    ::mkdir(encoded.constData(), 0700);
    return LocalSingleInstance::isPrivateFolder(own, uid) ? own : QString();
}
} // namespace

LocalSingleInstance::LocalSingleInstance(QString socketPath) : LocalSingleInstance(std::move(socketPath), ::getuid()) {}

LocalSingleInstance::LocalSingleInstance(QString socketPath, uid_t owner)
    : m_path(resolve(socketPath.isEmpty() ? defaultSocketPath() : socketPath)), m_owner(owner)
{
}

LocalSingleInstance::~LocalSingleInstance() = default;

QString LocalSingleInstance::unavailableReason() const
{
    return m_path.isEmpty() ? QStringLiteral("no private folder for the instance socket") : QString();
}

QString LocalSingleInstance::displayScope(const QString& display)
{
    QString scope = display;
    const qsizetype colon = scope.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        // The screen number names a screen of the same display.
        const qsizetype dot = scope.indexOf(QLatin1Char('.'), colon);
        if (dot >= 0) {
            scope.truncate(dot);
        }
        if (colon == 0) {
            scope.remove(0, 1);
        }
    }
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    scope.replace(unsafe, QStringLiteral("_"));
    return scope.isEmpty() ? QStringLiteral("none") : scope;
}

QString LocalSingleInstance::defaultSocketPath()
{
    const QString folder = privateFolder();
    if (folder.isEmpty()) {
        return {};
    }
    QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) {
        display = qEnvironmentVariable("WAYLAND_DISPLAY");
    }
    return folder + QStringLiteral("/quillmarsh-") + displayScope(display) + QStringLiteral(".socket");
}

bool LocalSingleInstance::isPrivateFolder(const QString& path, uid_t owner)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == owner && (info.st_mode & 077) == 0;
}

bool LocalSingleInstance::ownedSocket() const
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(m_path).constData(), &info) != 0) {
        return false;
    }
    return S_ISSOCK(info.st_mode) && info.st_uid == m_owner;
}

bool LocalSingleInstance::becomePrimary()
{
    if (m_server) {
        return true;
    }
    if (m_path.isEmpty()) {
        // No safe place for the socket: run alone rather than not at all.
        return true;
    }
    // Someone answering on our own socket means another instance runs; a stale socket file from a crash does not
    // answer. A socket of someone else's is not asked at all, and goes.
    if (ownedSocket()) {
        QLocalSocket probe;
        probe.connectToServer(m_path);
        if (probe.waitForConnected(kConnectTimeoutMs)) {
            probe.disconnectFromServer();
            return false;
        }
    }
    QLocalServer::removeServer(m_path);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_path)) {
        return false;
    }
    m_server = std::move(server);
    connect(m_server.get(), &QLocalServer::newConnection, this, &LocalSingleInstance::acceptConnections);
    return true;
}

bool LocalSingleInstance::sendToPrimary(const QString& link)
{
    if (m_path.isEmpty() || !ownedSocket()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(m_path);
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
