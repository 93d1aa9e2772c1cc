#pragma once

#include <QHash>
#include <QObject>

#include <map>
#include <tuple>

namespace kdr {

class RpcConnection;

// Runs one worker's requests one at a time, taking turns between its connections instead
// of in arrival order. A request that came to a connection with nothing else waiting or
// running (a client calling and waiting for the answer, as the host's does) goes first,
// in arrival order, so it waits for the request running and for those of other such
// clients, never for a backlog. Requests a connection sent ahead (pipelined) take turns:
// each of those connections runs one per round, tagged with the turn it may run in, one
// after its previous one and never before the turn running now. The event loop runs
// between two requests, so reads, writes and closes are seen in time.
class RequestScheduler : public QObject
{
    Q_OBJECT

public:
    explicit RequestScheduler(QObject *parent = nullptr);

    // The connection has a request that may run now, with others waiting behind it or
    // not (backlog); calling it again while it waits changes nothing.
    void wake(RpcConnection *connection, bool backlog);
    // The connection is gone: its waiting turn is dropped.
    void remove(RpcConnection *connection);

private:
    using Key = std::tuple<quint64, bool, quint64>; // turn, backlog, arrival

    void runNext();
    void post();

    std::map<Key, RpcConnection *> m_ready;
    QHash<RpcConnection *, Key> m_queued;
    QHash<RpcConnection *, quint64> m_nextTurn;
    quint64 m_turn = 0;
    quint64 m_arrivals = 0;
    bool m_posted = false;
};

} // namespace kdr
