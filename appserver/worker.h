#pragma once

#include "rpcconnection.h"
#include "rpcdispatcher.h"
#include "requestscheduler.h"
#include "serverregistry.h"
#include "serversettings.h"

#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QSslConfiguration>

#include <atomic>

class QTcpSocket;

namespace kdr {

class ConnectionGate;
class RequestBudget;
class RevocationList;

// One worker thread's share of the server: its database connection, its server
// objects and the client connections handed to it. Every member function but
// connectionCount() runs in the worker's own thread.
class Worker : public QObject
{
    Q_OBJECT

public:
    // The budget, the gate and the key guard are shared by every worker, so each counts across
    // them (wrong keys per address).
    Worker(int index, const ServerSettings &settings, RequestBudget &budget, ConnectionGate &gate,
           ServerSecurity::KeyGuard *keyGuard);
    ~Worker() override;

    // Opens the database connection and builds the server objects; returns the
    // Portuguese reason on failure, empty on success.
    QString setUp();
    // Closes every client connection and the database connection.
    void tearDown();
    // Every connection taken over afterwards speaks TLS with this configuration. Called
    // before the thread starts.
    // Desktops' certificates, when tls asks for them, are checked against revoked too (may be null).
    void setTls(const QSslConfiguration &tls, RevocationList *revoked = nullptr);
    // Takes over an accepted socket: admitted through the gate for peer, or from a
    // balancer, admitted once its header names the client. With trusted balancers set,
    // every connection's first bytes are looked at for a header first.
    void adopt(qintptr descriptor, const QHostAddress &peer, quint16 port, bool balancer);

    // Called by the pool, from the listening thread, as it hands a socket over, so the
    // next pick already sees it.
    void reserve() { ++m_count; }
    int connectionCount() const { return m_count.load(); }

private:
    void take(qintptr descriptor, const QHostAddress &peer, quint16 port);
    void forget(RpcConnection *connection);
    QTcpSocket *newSocket() const;

    int m_index;
    QString m_dbConnectionName;
    ServerSettings m_settings;
    ServerRegistry m_registry;
    RpcDispatcher m_dispatcher;
    RequestBudget &m_budget;
    ConnectionGate &m_gate;
    RequestScheduler m_scheduler;
    QSet<RpcConnection *> m_connections;
    QSslConfiguration m_tls;
    bool m_useTls = false;
    RevocationList *m_revoked = nullptr;
    std::atomic<int> m_count{0};
    int m_dying = 0; // connections finished, not yet deleted
};

} // namespace kdr
