#pragma once

#include <QHash>
#include <QMutex>
#include <QtGlobal>

namespace kdr {

class RpcConnection;

// The request bytes all connections together may hold, read but not yet answered, over
// every worker thread. Past the budget the connections with the largest unfinished lines
// are cut first (then those holding the most), until what is left fits; the episode is
// logged once.
class RequestBudget
{
public:
    explicit RequestBudget(qint64 limitBytes);
    RequestBudget(const RequestBudget &) = delete;
    RequestBudget &operator=(const RequestBudget &) = delete;

    // Records what a connection holds now: every byte, and those of its unfinished line.
    // Connections to cut are told through RpcConnection::cutForBudget() in their own
    // thread; returns true when the caller is one of them.
    bool update(RpcConnection *connection, qint64 heldBytes, qint64 unfinishedBytes);
    // The connection holds nothing any more; it may be deleted from here on.
    void remove(RpcConnection *connection);

    qint64 limit() const { return m_limit; }
    qint64 used() const;

private:
    struct Share
    {
        qint64 held = 0;
        qint64 unfinished = 0;
        bool cutting = false;
    };

    void cutLargest(RpcConnection *caller, bool *callerCut);
    void endEpisode();

    const qint64 m_limit;
    mutable QMutex m_mutex;
    QHash<RpcConnection *, Share> m_shares;
    qint64 m_used = 0;
    qint64 m_cutting = 0; // held by connections told to cut, until they let go
    bool m_over = false;
};

} // namespace kdr
