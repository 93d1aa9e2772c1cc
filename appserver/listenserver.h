#pragma once

#include <QTcpServer>

namespace kdr {

class WorkerPool;

// Accepts connections in the main thread and hands each socket, still unwrapped, to the
// worker pool.
class ListenServer : public QTcpServer
{
    Q_OBJECT

public:
    explicit ListenServer(WorkerPool &pool, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    WorkerPool &m_pool;
};

} // namespace kdr
