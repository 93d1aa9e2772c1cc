#pragma once

#include "rpcconnection.h"
#include "rpcdispatcher.h"
#include "serverregistry.h"
#include "serversecurity.h"
#include "serversettings.h"

#include <QObject>
#include <QSet>
#include <QSslConfiguration>

#include <atomic>

class QTcpSocket;

namespace kdr {

// One worker thread's share of the server: its database connection, its server
// objects and the client connections handed to it. Every member function but
// connectionCount() runs in the worker's own thread.
class Worker : public QObject
{
    Q_OBJECT

public:
    // keyGuard: shared by all the workers, so wrong keys count per address across them.
    Worker(int index, const ServerSettings &settings, ServerSecurity::KeyGuard *keyGuard);
    ~Worker() override;

    // Opens the database connection and builds the server objects; returns the
    // Portuguese reason on failure, empty on success.
    QString setUp();
    // Closes every client connection and the database connection.
    void tearDown();
    // Every connection taken over afterwards speaks TLS with this configuration. Called
    // before the thread starts.
    void setTls(const QSslConfiguration &tls);
    // Takes over an accepted socket.
    void adopt(qintptr descriptor);

    // Called by the pool, from the listening thread, as it hands a socket over, so the
    // next pick already sees it.
    void reserve() { ++m_count; }
    int connectionCount() const { return m_count.load(); }

private:
    void forget(RpcConnection *connection);
    QTcpSocket *newSocket() const;

    int m_index;
    QString m_dbConnectionName;
    ServerSettings m_settings;
    ServerRegistry m_registry;
    RpcDispatcher m_dispatcher;
    QSet<RpcConnection *> m_connections;
    QSslConfiguration m_tls;
    bool m_useTls = false;
    std::atomic<int> m_count{0};
};

} // namespace kdr
