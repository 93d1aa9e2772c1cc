#include "listenserver.h"

#include "workerpool.h"

namespace kdr {

ListenServer::ListenServer(WorkerPool &pool, QObject *parent) : QTcpServer(parent), m_pool(pool) {}

void ListenServer::incomingConnection(qintptr descriptor)
{
    m_pool.dispatch(descriptor);
}

} // namespace kdr
