#pragma once

#include <QObject>
#include <memory>

#include "platform/SingleInstance.h"

class QLocalServer;

// A per-user local socket. Only the same user can connect (UserAccessOption), and a link is one length-limited
// UTF-8 line.
class LocalSingleInstance : public QObject, public SingleInstance
{
public:
    explicit LocalSingleInstance(QString socketName = QString());
    ~LocalSingleInstance() override;

    bool becomePrimary() override;
    bool sendToPrimary(const QString& link) override;
    void setLinkHandler(LinkHandler handler) override;

    static QString defaultSocketName();

private:
    void acceptConnections();

    QString m_name;
    std::unique_ptr<QLocalServer> m_server;
    LinkHandler m_handler;
};
