#include "worker.h"

#include "core/exception.h"
#include "db/database.h"
#include "serverlog.h"

#include <QTcpSocket>

#include <utility>

namespace kdr {

Worker::Worker(int index, const ServerSettings &settings)
    : m_index(index),
      m_dbConnectionName(QStringLiteral("kdr.appserver.worker%1").arg(index)),
      m_settings(settings),
      m_dispatcher(m_registry)
{
}

Worker::~Worker() = default;

QString Worker::setUp()
{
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
    const QSet<RpcConnection *> connections = std::exchange(m_connections, {});
    for (RpcConnection *connection : connections) {
        connection->shutdown(QStringLiteral("server stopping"));
        delete connection;
    }
    m_count = 0;
    m_registry.clear();
    Database::close(m_dbConnectionName);
}

void Worker::adopt(qintptr descriptor)
{
    auto *socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        qCWarning(lcServer) << "cannot take over an accepted connection:" << socket->errorString();
        delete socket;
        --m_count;
        return;
    }
    const RpcConnection::Limits limits{m_settings.maxRequestBytes, m_settings.idleTimeoutSeconds};
    auto *connection = new RpcConnection(socket, m_dispatcher, limits, this);
    m_connections.insert(connection);
    connect(connection, &RpcConnection::finished, this, [this, connection] { forget(connection); });
}

void Worker::forget(RpcConnection *connection)
{
    if (m_connections.remove(connection)) {
        --m_count;
        connection->deleteLater();
    }
}

} // namespace kdr
