#pragma once

#include <QTcpServer>
#include <QTimer>

class QSocketNotifier;

namespace kdr {

class WorkerPool;

// Listens in the main thread and hands each accepted socket, still unwrapped, to the
// worker pool. It accepts by itself rather than through QTcpServer, to see why an accept
// fails: out of descriptors it stops accepting, says so once, goes on serving the open
// connections and tries again a moment later; a peer address at its bound of connections
// is answered with an error and closed.
class ListenServer : public QTcpServer
{
    Q_OBJECT

public:
    explicit ListenServer(WorkerPool &pool, QObject *parent = nullptr);
    ~ListenServer() override;

    // As QTcpServer::listen, then accepting through this class.
    bool start(const QHostAddress &address, quint16 port);
    void stop();

private:
    void acceptPending();

    WorkerPool &m_pool;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_retry;
    bool m_starved = false;
};

} // namespace kdr
