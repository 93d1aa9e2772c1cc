#pragma once

#include <QHash>
#include <QObject>

#include <map>
#include <utility>

namespace kdr {

class RpcConnection;

// Runs one worker's requests one at a time, taking turns between its connections instead
// of in arrival order: each connection's next request is tagged with the turn it may
// run in, one turn after its previous one and never before the turn running now, and
// the lowest tag goes first. A connection with a backlog runs once per round, and one
// that was waiting for nothing goes next, so another connection's backlog delays it by
// at most the request running. The event loop runs between two requests, so reads,
// writes and closes are seen in time.
class RequestScheduler : public QObject
{
    Q_OBJECT

public:
    explicit RequestScheduler(QObject *parent = nullptr);

    // The connection has a request that may run now; calling it again changes nothing.
    void wake(RpcConnection *connection);
    // The connection is gone: its waiting turn is dropped.
    void remove(RpcConnection *connection);

private:
    using Key = std::pair<quint64, quint64>; // turn, then order of arrival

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
