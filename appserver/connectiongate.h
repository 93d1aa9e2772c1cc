#pragma once

#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QSet>

namespace kdr {

// Counts the open connections of each peer address, so that one address cannot take
// every descriptor of the server. Admitted in the listening thread, released in the
// workers'.
class ConnectionGate
{
public:
    // 0: no bound.
    explicit ConnectionGate(int maxPerPeer);
    ConnectionGate(const ConnectionGate &) = delete;
    ConnectionGate &operator=(const ConnectionGate &) = delete;

    // Counts a new connection from peer, or returns false when the peer is at its bound
    // (logged once until the peer is below it again).
    bool admit(const QHostAddress &peer);
    void release(const QHostAddress &peer);
    // Answers a connection refused by admit() with the error line and closes it.
    void refuse(int descriptor, const QString &peer) const;

    int maxPerPeer() const { return m_maxPerPeer; }

private:
    const int m_maxPerPeer;
    QMutex m_mutex;
    QHash<QHostAddress, int> m_open;
    QSet<QHostAddress> m_refusing;
};

} // namespace kdr
