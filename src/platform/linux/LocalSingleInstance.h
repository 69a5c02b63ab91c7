#pragma once

#include <QObject>
#include <memory>
#include <sys/types.h>

#include "platform/SingleInstance.h"

class QLocalServer;

// A local socket per user and display, in a folder only the user can enter: the XDG runtime folder, or else a 0700
// folder of our own in the temporary folder, checked for owner and mode. A socket that is not the user's own is
// never connected to, as it would receive the links and their credentials. Only the same user can connect
// (UserAccessOption), and a link is one length-limited UTF-8 line.
class LocalSingleInstance : public QObject, public SingleInstance
{
public:
    // `socketPath`: the default one when empty (a name without a folder lies in the temporary folder).
    // `owner`: whose socket may be connected to; this process's user unless given (tests).
    explicit LocalSingleInstance(QString socketPath = QString());
    LocalSingleInstance(QString socketPath, uid_t owner);
    ~LocalSingleInstance() override;

    bool isAvailable() const override { return !m_path.isEmpty(); }
    QString unavailableReason() const override;

    bool becomePrimary() override;
    bool sendToPrimary(const QString& link) override;
    void setLinkHandler(LinkHandler handler) override;

    // The socket of this user on this display; empty when no private folder can be had.
    static QString defaultSocketPath();
    // A display name as a file-name part: ":0.0" and ":0" give "0", "host:10.1" gives "host_10".
    static QString displayScope(const QString& display);
    // A real folder (not a link) owned by `owner` that nobody else may enter or change.
    static bool isPrivateFolder(const QString& path, uid_t owner);

private:
    // The path holds a socket of the owner's.
    bool ownedSocket() const;
    void acceptConnections();

    QString m_path;
    uid_t m_owner;
    std::unique_ptr<QLocalServer> m_server;
    LinkHandler m_handler;
};
