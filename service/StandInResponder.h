#pragma once

#include <QPointer>

#include "StandInMessages.h"

class StandInConnection;
class ZeduStandIn;

// The answer channel of one request. Copyable; a route may keep it and answer much later (long polling, delays).
// Only the first answer counts, and answering a request whose client has gone away does nothing. Use it on the
// stand-in's own thread.
class StandInResponder
{
public:
    StandInResponder() = default;

    void send(const StandInReply& reply) const;
    // Closes the connection without an answer.
    void drop() const;
    // True while the client still waits for this answer.
    bool isOpen() const;

private:
    friend class ZeduStandIn;
    StandInResponder(ZeduStandIn* server, StandInConnection* connection, quint64 request, quint64 sequence);

    QPointer<ZeduStandIn> m_server;
    QPointer<StandInConnection> m_connection;
    quint64 m_request = 0;
    quint64 m_sequence = 0;
};
