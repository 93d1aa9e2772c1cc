#include "requestscheduler.h"

#include "rpcconnection.h"

namespace kdr {

RequestScheduler::RequestScheduler(QObject *parent) : QObject(parent) {}

void RequestScheduler::wake(RpcConnection *connection, bool backlog)
{
    if (m_queued.contains(connection))
        return;
    const quint64 turn = backlog ? qMax(m_turn, m_nextTurn.value(connection, 0)) : m_turn;
    const Key key{turn, backlog, m_arrivals++};
    m_ready.emplace(key, connection);
    m_queued.insert(connection, key);
    post();
}

void RequestScheduler::remove(RpcConnection *connection)
{
    const auto it = m_queued.constFind(connection);
    if (it != m_queued.cend()) {
        m_ready.erase(*it);
        m_queued.erase(it);
    }
    m_nextTurn.remove(connection);
}

void RequestScheduler::post()
{
    if (m_posted || m_ready.empty())
        return;
    m_posted = true;
    // Queued, so whatever the sockets have to say is handled before the next request.
    QMetaObject::invokeMethod(this, &RequestScheduler::runNext, Qt::QueuedConnection);
}

void RequestScheduler::runNext()
{
    m_posted = false;
    if (m_ready.empty())
        return;
    const auto first = m_ready.begin();
    RpcConnection *connection = first->second;
    m_turn = std::get<0>(first->first);
    m_ready.erase(first);
    m_queued.remove(connection);
    // Set before the request runs: a wake() from inside it waits for the next turn.
    m_nextTurn.insert(connection, m_turn + 1);
    if (connection->answerNext())
        wake(connection, true);
    post();
}

} // namespace kdr
