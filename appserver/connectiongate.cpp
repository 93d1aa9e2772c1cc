/*
 * Keeps one count of open connections per peer address behind a mutex and turns a newcomer away
 * once its address is at the bound. A successful admit() is to be paired with one release(); a
 * connection that admit() turned down was not counted and goes to refuse(), which closes its
 * descriptor.
 */
#include "connectiongate.h"

#include "rpcdispatcher.h"

#include <sys/socket.h>
#include <unistd.h>

#include "serverlog.h"

namespace kdr {

ConnectionGate::ConnectionGate(int maxPerPeer) : m_maxPerPeer(maxPerPeer) {}

bool ConnectionGate::admit(const QHostAddress &peer)
{
    const QMutexLocker lock(&m_mutex);
    // An address not seen before gets a zero here and is counted below: a positive bound cannot
    // refuse at zero, so no empty entry stays.
    int &open = m_open[peer];
    if (m_maxPerPeer > 0 && open >= m_maxPerPeer) {
        if (!m_refusing.contains(peer)) {
            m_refusing.insert(peer);
            qCWarning(lcServer).noquote() << "connections from" << peer.toString() << "refused: it already has"
                                          << open << "open, the bound for one address";
        }
        return false;
    }
    ++open;
    return true;
}

void ConnectionGate::release(const QHostAddress &peer)
{
    const QMutexLocker lock(&m_mutex);
    const auto it = m_open.find(peer);
    if (it == m_open.end())
        return;
    if (--*it <= 0)
        m_open.erase(it);
    if (m_refusing.remove(peer))
        qCInfo(lcServer).noquote() << "connections from" << peer.toString() << "accepted again";
}

void ConnectionGate::refuse(int descriptor, const QString &peer) const
{
    const QByteArray line = RpcDispatcher::tooManyConnections(peer, m_maxPerPeer).line;
    // A fresh socket's send buffer is empty: the line goes out whole, without waiting.
    [[maybe_unused]] const ssize_t sent = ::send(descriptor, line.constData(), size_t(line.size()),
                                                 MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(descriptor, SHUT_WR);
    ::close(descriptor);
}

} // namespace kdr
