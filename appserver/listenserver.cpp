#include "listenserver.h"

#include "serverlog.h"
#include "workerpool.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kdr {

namespace {

// Connections taken per wake-up, so that the main thread also hears signals and timers.
constexpr int acceptBurst = 64;
// How soon to try again once descriptors ran out.
constexpr int starvedRetryMs = 200;

} // namespace

ListenServer::ListenServer(WorkerPool &pool, QObject *parent) : QTcpServer(parent), m_pool(pool)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(starvedRetryMs);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (m_notifier)
            m_notifier->setEnabled(true);
    });
}

ListenServer::~ListenServer()
{
    stop();
}

bool ListenServer::start(const QHostAddress &address, quint16 port)
{
    if (!listen(address, port))
        return false;
    pauseAccepting(); // from here on acceptPending() takes the connections
    m_notifier = new QSocketNotifier(socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ListenServer::acceptPending);
    return true;
}

void ListenServer::stop()
{
    m_retry.stop();
    delete m_notifier;
    m_notifier = nullptr;
    close();
}

void ListenServer::acceptPending()
{
    const int listening = int(socketDescriptor());
    for (int taken = 0; taken < acceptBurst; ++taken) {
        sockaddr_storage address = {};
        socklen_t length = sizeof address;
        const int descriptor = ::accept4(listening, reinterpret_cast<sockaddr *>(&address), &length, SOCK_CLOEXEC);
        if (descriptor < 0) {
            const int error = errno;
            if (error == EINTR || error == ECONNABORTED)
                continue;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;
            // Out of descriptors (or of kernel memory): the pending connection stays in the
            // backlog, and trying again at once would only spin.
            m_notifier->setEnabled(false);
            m_retry.start();
            if (!m_starved) {
                m_starved = true;
                qCWarning(lcServer).noquote()
                    << "cannot accept connections:" << QString::fromLocal8Bit(std::strerror(error)) << "with"
                    << m_pool.connectionCount() << "open; they go on, and new ones wait until descriptors free";
            }
            return;
        }
        if (m_starved) {
            m_starved = false;
            qCInfo(lcServer) << "accepting connections again," << m_pool.connectionCount() << "open";
        }
        const QHostAddress peer(reinterpret_cast<const sockaddr *>(&address));
        const quint16 port = ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_port
                                                                 : reinterpret_cast<const sockaddr_in *>(&address)->sin_port);
        // A balancer's connections count for the client its header names, once it is read.
        const bool balancer = m_pool.isTrustedProxy(peer);
        if (!balancer && !m_pool.admit(peer)) {
            m_pool.refuse(descriptor, peer.toString());
            continue;
        }
        m_pool.dispatch(descriptor, peer, port, balancer);
    }
}

} // namespace kdr
