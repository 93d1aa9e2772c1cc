/*
 * Owns the worker threads and shares accepted sockets out among them. start() builds each worker,
 * moves it to its thread and waits for its setup; dispatch() then picks a worker and queues the
 * socket to it, and stop() takes them all down again. The workers refer to the pool's budget, gate
 * and key guard, so the destructor stops them before those members go. Blocking calls into a
 * worker need its event loop running and a caller on another thread.
 */
#include "workerpool.h"

#include "core/exception.h"
#include "serverlog.h"
#include "worker.h"

#include <QThread>

#include <algorithm>

namespace kdr {

WorkerPool::WorkerPool(const ServerSettings &settings, std::optional<QSslConfiguration> tls,
                       RevocationList *revoked)
    : m_settings(settings), m_tls(std::move(tls)), m_budget(settings.requestBudgetBytes),
      m_gate(settings.maxConnectionsPerPeer), m_revoked(revoked)
{
}

WorkerPool::~WorkerPool()
{
    stop();
}

void WorkerPool::start()
{
    for (int index = 0; index < m_settings.workers; ++index) {
        Slot slot;
        slot.thread = new QThread;
        slot.thread->setObjectName(QStringLiteral("worker%1").arg(index));
        slot.worker = new Worker(index, m_settings, m_budget, m_gate, &m_keyGuard);
        if (m_tls)
            slot.worker->setTls(*m_tls, m_revoked);
        slot.worker->moveToThread(slot.thread);
        slot.thread->start();
        // Listed before its setup runs, so stop() also ends this one if the setup fails.
        m_slots.append(slot);

        QString failure;
        QMetaObject::invokeMethod(slot.worker, &Worker::setUp, Qt::BlockingQueuedConnection, &failure);
        if (!failure.isEmpty()) {
            stop();
            throw Exception(failure);
        }
    }
    qCInfo(lcServer) << m_settings.workers << "workers ready";
}

int WorkerPool::connectionCount() const
{
    int count = 0;
    for (const Slot &slot : m_slots)
        count += slot.worker->connectionCount();
    return count;
}

bool WorkerPool::isTrustedProxy(const QHostAddress &peer) const
{
    // A dual-stack listener sees an IPv4 balancer as an IPv4-mapped address.
    return std::any_of(m_settings.trustedProxies.begin(), m_settings.trustedProxies.end(),
                       [&peer](const QHostAddress &proxy) { return proxy.isEqual(peer, QHostAddress::TolerantConversion); });
}

void WorkerPool::dispatch(qintptr descriptor, const QHostAddress &peer, quint16 port, bool balancer)
{
    // Fewest connections first; ties go round the workers so they all get used.
    const int count = int(m_slots.size());
    // With loads 3, 1, 1, 1 and m_next 2, worker 2 is kept, as only a smaller count replaces it,
    // and m_next becomes 3. Needs at least one started worker.
    int best = m_next % count;
    for (int step = 1; step < count; ++step) {
        const int candidate = (m_next + step) % count;
        if (m_slots[candidate].worker->connectionCount() < m_slots[best].worker->connectionCount())
            best = candidate;
    }
    m_next = (best + 1) % count;
    Worker *worker = m_slots[best].worker;
    worker->reserve();
    QMetaObject::invokeMethod(
        worker, [worker, descriptor, peer, port, balancer] { worker->adopt(descriptor, peer, port, balancer); },
        Qt::QueuedConnection);
}

void WorkerPool::stop()
{
    for (const Slot &slot : std::as_const(m_slots)) {
        // Torn down in its own thread while the loop still runs; quitting first would leave this
        // call waiting forever. A second stop() finds no slots.
        QMetaObject::invokeMethod(slot.worker, &Worker::tearDown, Qt::BlockingQueuedConnection);
        slot.thread->quit();
        slot.thread->wait();
        delete slot.worker;
        delete slot.thread;
    }
    m_slots.clear();
}

} // namespace kdr
