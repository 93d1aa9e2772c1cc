/*
 * Keeps a running total of the request bytes connections hold and picks which to cut when it
 * passes a limit. Connections report through update() and leave through remove(), from several
 * threads; one mutex guards the totals, and the private helpers expect it held. A cut connection's
 * bytes count as used until remove(), but are set apart so no other is cut for them.
 */
#include "requestbudget.h"

#include "rpcconnection.h"
#include "serverlog.h"

#include <QList>

#include <algorithm>

namespace kdr {

RequestBudget::RequestBudget(qint64 limitBytes) : m_limit(limitBytes) {}

qint64 RequestBudget::used() const
{
    const QMutexLocker lock(&m_mutex);
    return m_used;
}

bool RequestBudget::update(RpcConnection *connection, qint64 heldBytes, qint64 unfinishedBytes)
{
    const QMutexLocker lock(&m_mutex);
    if (heldBytes == 0 && !m_shares.contains(connection))
        return false;
    Share &share = m_shares[connection];
    m_used += heldBytes - share.held;
    if (share.cutting)
        m_cutting += heldBytes - share.held;
    share.held = heldBytes;
    share.unfinished = unfinishedBytes;
    bool callerCut = false;
    if (m_used - m_cutting > m_limit)
        cutLargest(connection, &callerCut);
    else
        endEpisode();
    return callerCut;
}

void RequestBudget::endEpisode()
{
    // Waiting for half the limit keeps a total hovering near it from logging repeatedly: with a
    // limit of 100, an episode opens at 101 and ends at 50.
    if (!m_over || m_used > m_limit / 2)
        return;
    m_over = false;
    qCInfo(lcServer).noquote() << "request memory back under half the budget of" << m_limit << "bytes";
}

void RequestBudget::remove(RpcConnection *connection)
{
    const QMutexLocker lock(&m_mutex);
    const auto it = m_shares.constFind(connection);
    if (it == m_shares.cend())
        return;
    m_used -= it->held;
    if (it->cutting)
        m_cutting -= it->held;
    m_shares.erase(it);
    endEpisode();
}

void RequestBudget::cutLargest(RpcConnection *caller, bool *callerCut)
{
    if (!m_over) {
        m_over = true;
        qCWarning(lcServer).noquote() << "request memory over the budget of" << m_limit
                                      << "bytes: cutting the connections with the largest unfinished requests";
    }
    QList<std::pair<RpcConnection *, Share>> candidates;
    for (auto it = m_shares.cbegin(); it != m_shares.cend(); ++it) {
        if (!it->cutting && it->held > 0)
            candidates.append({it.key(), it.value()});
    }
    std::sort(candidates.begin(), candidates.end(), [](const auto &a, const auto &b) {
        return a.second.unfinished != b.second.unfinished ? a.second.unfinished > b.second.unfinished
                                                          : a.second.held > b.second.held;
    });
    for (const auto &[connection, share] : std::as_const(candidates)) {
        // With a limit of 100 and 60, 40 and 30 held, cutting the 60 leaves 70, so the rest stay.
        if (m_used - m_cutting <= m_limit)
            break;
        m_shares[connection].cutting = true;
        m_cutting += share.held;
        // The caller acts on update()'s result once the lock is released: its cut calls remove(),
        // which would deadlock here.
        if (connection == caller) {
            *callerCut = true;
            continue;
        }
        // Under the lock: the connection's destructor calls remove() first, so it is alive.
        QMetaObject::invokeMethod(connection, &RpcConnection::cutForBudget, Qt::QueuedConnection);
    }
}

} // namespace kdr
