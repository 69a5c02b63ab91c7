/*
 * Forwards answers and drops to the server, which ignores them once the connection no longer
 * awaits this request. The QPointers make send, drop and isOpen do nothing once the server is
 * destroyed.
 */
#include "StandInResponder.h"

#include "StandInConnection.h"
#include "ZeduStandIn.h"

StandInResponder::StandInResponder(ZeduStandIn* server, StandInConnection* connection, quint64 request,
                                   quint64 sequence)
    : m_server(server), m_connection(connection), m_request(request), m_sequence(sequence)
{
}

void StandInResponder::send(const StandInReply& reply) const
{
    if (m_server) {
        m_server->answer(m_connection, m_request, m_sequence, reply);
    }
}

void StandInResponder::drop() const
{
    if (m_server) {
        m_server->dropRequest(m_connection, m_request, m_sequence);
    }
}

bool StandInResponder::isOpen() const
{
    return m_server && m_connection && m_connection->isAwaitingReply(m_request);
}
