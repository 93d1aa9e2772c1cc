#pragma once

#include "connectiongate.h"
#include "requestbudget.h"
#include "serversecurity.h"
#include "serversettings.h"

#include <QList>
#include <QSslConfiguration>
#include <QtGlobal>

#include <memory>
#include <optional>

class QThread;

namespace kdr {

class RevocationList;
class Worker;

// The worker threads, each running its own event loop. Lives in the listening thread.
class WorkerPool
{
public:
    // With a TLS configuration every connection speaks TLS; with revoked, the desktops'
    // certificates are checked against it (which must outlive the pool).
    explicit WorkerPool(const ServerSettings &settings, std::optional<QSslConfiguration> tls = std::nullopt,
                        RevocationList *revoked = nullptr);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // Starts the threads and waits until each has its database connection; throws
    // kdr::Exception (after stopping what it started) when one cannot.
    void start();
    // Counts a connection from peer against its bound; false when it is reached. Each
    // admitted peer is then dispatched.
    bool admit(const QHostAddress &peer) { return m_gate.admit(peer); }
    int maxConnectionsPerPeer() const { return m_gate.maxPerPeer(); }
    void refuse(int descriptor, const QString &peer) const { m_gate.refuse(descriptor, peer); }
    bool isTrustedProxy(const QHostAddress &peer) const;
    // Hands an accepted socket to the worker with the fewest connections; a balancer's is
    // admitted there, for the client its header names.
    void dispatch(qintptr descriptor, const QHostAddress &peer, quint16 port, bool balancer);
    int connectionCount() const;
    // Closes every connection and ends the threads; returns once they are gone.
    void stop();

private:
    struct Slot
    {
        QThread *thread = nullptr;
        Worker *worker = nullptr;
    };

    ServerSettings m_settings;
    std::optional<QSslConfiguration> m_tls;
    RequestBudget m_budget;
    ConnectionGate m_gate;
    ServerSecurity::KeyGuard m_keyGuard;
    RevocationList *m_revoked = nullptr;
    QList<Slot> m_slots;
    int m_next = 0;
};

} // namespace kdr
