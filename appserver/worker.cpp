/*
 * Runs one share of the server in its own thread, from accepted socket to finished connection. A
 * socket arrives at adopt(), waits in a ProxyIntake when proxies are trusted, and becomes an
 * RpcConnection in take(), where TLS starts if set. The pool raised m_count beforehand, so a path
 * that drops a socket must lower it, and must release the gate if the address was admitted.
 * setUp() has to succeed before sockets come, and tearDown() runs before the object is destroyed.
 */
#include "worker.h"

#include "connectiongate.h"
#include "core/exception.h"
#include "db/database.h"
#include "glibcmalloc.h"
#include "peeridentity.h"
#include "proxyheader.h"
#include "serverlog.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <memory>
#include <utility>


namespace kdr {

namespace {

// How long a balancer may take to send its header, which it sends with the connection.
constexpr int proxyHeaderSeconds = 5;

} // namespace

Worker::Worker(int index, const ServerSettings &settings, RequestBudget &budget, ConnectionGate &gate,
               ServerSecurity::KeyGuard *keyGuard)
    : m_index(index),
      m_dbConnectionName(QStringLiteral("kdr.appserver.worker%1").arg(index)),
      m_settings(settings),
      m_dispatcher(m_registry, settings.accessKey, keyGuard),
      m_budget(budget),
      m_gate(gate)
{
    // moveToThread() takes children along but not plain members, so the scheduler has to be a
    // child to live in the worker's thread.
    m_scheduler.setParent(this);
}

Worker::~Worker()
{
    // Connections still waiting for their deferred deletion go before the scheduler they use.
    qDeleteAll(findChildren<RpcConnection *>(Qt::FindDirectChildrenOnly));
    m_scheduler.setParent(nullptr);
}

QString Worker::setUp()
{
    // An exception cannot pass through the event loop that runs this call, so its text is returned
    // instead.
    try {
        Database::open(m_settings.database, m_dbConnectionName);
    } catch (const Exception &e) {
        return e.message();
    }
    addStandardObjects(m_registry, m_dbConnectionName);
    qCDebug(lcServer) << "worker" << m_index << "ready";
    return {};
}

void Worker::tearDown()
{
    // Emptied first, so a finished signal raised by shutdown() finds nothing in forget() and the
    // connection is not deleted twice.
    const QSet<RpcConnection *> connections = std::exchange(m_connections, {});
    for (RpcConnection *connection : connections) {
        connection->shutdown(QStringLiteral("server stopping"));
        delete connection;
    }
    qDeleteAll(findChildren<ProxyIntake *>(Qt::FindDirectChildrenOnly));
    m_count = 0;
    // The server objects work on the named connection, so they go before it is closed.
    m_registry.clear();
    Database::close(m_dbConnectionName);
}

void Worker::setTls(const QSslConfiguration &tls, RevocationList *revoked)
{
    m_tls = tls;
    m_useTls = true;
    m_revoked = revoked;
}

QTcpSocket *Worker::newSocket() const
{
    if (!m_useTls)
        return new QTcpSocket;
    auto *ssl = new QSslSocket;
    ssl->setSslConfiguration(m_tls);
    return ssl;
}

void Worker::adopt(qintptr descriptor, const QHostAddress &peer, quint16 port, bool balancer)
{
    if (m_settings.trustedProxies.isEmpty()) {
        take(descriptor, peer, port);
        return;
    }
    // With 30 s set for a line this gives 5000 ms, with 3 s 3000 ms; 0, which elsewhere means no
    // bound, still gives 5000.
    const int timeoutMs = m_settings.lineTimeoutSeconds > 0 ? qMin(m_settings.lineTimeoutSeconds, proxyHeaderSeconds) * 1000
                                                            : proxyHeaderSeconds * 1000;
    auto *intake = new ProxyIntake(descriptor, peer, port, balancer, timeoutMs, this);
    // A balancer's own address was not admitted, so there is nothing to release for it.
    connect(intake, &ProxyIntake::refused, this, [this, peer, balancer] {
        --m_count;
        if (!balancer)
            m_gate.release(peer);
    });
    connect(intake, &ProxyIntake::ready, this,
            [this, balancer](qintptr handed, const QHostAddress &client, quint16 clientPort) {
                // Admitted here under the client's address, the same one take() later releases.
                if (balancer && !m_gate.admit(client)) {
                    m_gate.refuse(int(handed), client.toString());
                    --m_count;
                    return;
                }
                take(handed, client, clientPort);
            });
}

void Worker::take(qintptr descriptor, const QHostAddress &peer, quint16 port)
{
    QTcpSocket *socket = newSocket();
    if (!socket->setSocketDescriptor(descriptor)) {
        qCWarning(lcServer) << "cannot take over an accepted connection:" << socket->errorString();
        delete socket;
        --m_count;
        m_gate.release(peer);
        return;
    }
    const RpcConnection::Limits limits{m_settings.maxRequestBytes, m_settings.idleTimeoutSeconds,
                                       m_settings.lineTimeoutSeconds};
    auto *connection = new RpcConnection(socket, peer, port, m_dispatcher, limits, m_scheduler, m_budget, this);
    if (auto *ssl = qobject_cast<QSslSocket *>(socket)) {
        if (m_tls.peerVerifyMode() == QSslSocket::VerifyPeer) {
            // Until the handshake shows a certificate, the connection counts as having none.
            connection->setIdentity({connection->peer(), {}, {}, PeerIdentity::Refusal::Missing});
            // Both handlers outlive this call, so they share the list; sslErrors fills it before
            // encrypted reads it.
            auto errors = std::make_shared<QList<QSslError>>();
            connect(ssl, &QSslSocket::sslErrors, ssl, [ssl, errors](const QList<QSslError> &found) {
                // A refusal in the desktop's own words at "open" instead of a TLS alert, which
                // it could only show as a failed connection; nothing but ping runs before.
                *errors = found;
                ssl->ignoreSslErrors();
            });
            connect(ssl, &QSslSocket::encrypted, connection, [this, ssl, errors, connection] {
                connection->setIdentity(identify(*ssl, *errors, m_revoked, connection->peer()));
            });
        } else {
            connect(ssl, &QSslSocket::sslErrors, ssl, [peer = connection->peer()](const QList<QSslError> &errors) {
                qCWarning(lcServer).noquote() << "TLS with" << peer << "failed:"
                                              << (errors.isEmpty() ? QString() : errors.first().errorString());
            });
        }
        // Begins only after the handlers are connected, so no error or completion is missed.
        ssl->startServerEncryption();
    }
    m_connections.insert(connection);
    connect(connection, &RpcConnection::finished, this, [this, connection, peer] {
        forget(connection);
        m_gate.release(peer);
    });
}

// Lowers the count at once so the pool's next pick sees it, while deletion waits, because this
// runs inside the connection's own signal. A repeated call finds nothing to remove and changes
// nothing.
void Worker::forget(RpcConnection *connection)
{
    if (m_connections.remove(connection)) {
        --m_count;
        ++m_dying;
        connect(connection, &QObject::destroyed, this, [this] {
            // The last of a crowd gone: what their requests took goes back to the system,
            // which the allocator would otherwise keep in its heaps.
            if (--m_dying == 0 && m_connections.isEmpty()) {
#if KDR_GLIBC_MALLOC
                ::malloc_trim(0);
#endif
            }
        });
        connection->deleteLater();
    }
}

} // namespace kdr
