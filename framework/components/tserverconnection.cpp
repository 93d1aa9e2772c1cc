#include "components/tserverconnection.h"

#include "core/exception.h"
#include "net/clientsecurity.h"
#include "net/netlog.h"
#include "net/rpcclient.h"
#include "services/hostcontext.h"

#include <QElapsedTimer>
#include <QJsonObject>

namespace kdr {

TServerConnection::TServerConnection(QObject *parent) : QObject(parent), m_rpc(std::make_unique<RpcClient>())
{
    registerEvent(QStringLiteral("BeforeConnect"), &BeforeConnect);
}

TServerConnection::~TServerConnection() = default;

bool TServerConnection::Connected() const
{
    settleOpen();
    return m_rpc->isOpen();
}

// An open sent ahead is settled as a failed Connected would have been: logged and kept in
// lastError, the connection left for the next call to try again.
void TServerConnection::settleOpen() const
{
    if (!m_rpc->openPending())
        return;
    try {
        m_rpc->finishOpen();
    } catch (const Exception &e) {
        m_lastError = e.message();
        qCWarning(lcNet) << "connection to" << m_serverName << "failed:" << e.message();
    }
}

void TServerConnection::connectNow(bool ahead)
{
    BeforeConnect.callDirect(this);
    ++m_connectCount;
    m_rpc->close();
    // Read anew like the address: a key or certificate changed in the settings takes
    // effect at the next connection.
    m_rpc->setSecurity(ClientSecurity::fromSettingsFile(HostContext::current().settingsPath));
    m_rpc->connectTo(m_host, quint16(m_port), HostContext::current().connectTimeoutMs);
    if (ahead)
        m_rpc->openAhead(m_serverName);
    else
        m_rpc->open(m_serverName);
    m_lastError.clear();
}

void TServerConnection::setConnected(bool on)
{
    if (!on) {
        m_rpc->close();
        return;
    }
    if (m_rpc->isOpen())
        return;
    try {
        // A failure need not be known at once: the server prepares the object while the
        // screen opens, and the first call takes the answer.
        connectNow(!m_throwException);
    } catch (const EAbort &) {
        throw;
    } catch (const Exception &e) {
        m_lastError = e.message();
        qCWarning(lcNet) << "connection to" << m_serverName << "failed:" << e.message();
        if (m_throwException)
            throw;
    }
}

QJsonValue TServerConnection::call(const QString &method, const QList<ServerArg> &args)
{
    return invoke(method, args, nullptr);
}

ServerResult TServerConnection::callForPacket(const QString &method, const QList<ServerArg> &args)
{
    ServerResult result;
    result.value = invoke(method, args, &result.packet);
    return result;
}

QJsonValue TServerConnection::invoke(const QString &method, const QList<ServerArg> &args, DataPacket *packet)
{
    QJsonArray params;
    for (const ServerArg &a : args)
        params.append(a.value);
    settleOpen();
    const bool wasOpen = m_rpc->isOpen();
    if (!wasOpen)
        connectNow();
    const int timeoutMs = HostContext::current().callTimeoutMs;
    QJsonObject result;
    QElapsedTimer elapsed;
    elapsed.start();
    try {
        result = m_rpc->call(method, params, timeoutMs, packet);
    } catch (const Exception &) {
        // A connection left idle may have been dropped by a server restart: reconnect once.
        // A call that ran out of time also closes the connection, but sending it again
        // would only double the wait.
        if (!wasOpen || m_rpc->isOpen() || elapsed.elapsed() >= timeoutMs)
            throw;
        connectNow();
        result = m_rpc->call(method, params, timeoutMs, packet);
    }
    const QJsonObject byref = result.value(QLatin1String("byref")).toObject();
    for (int i = 0; i < args.size(); ++i) {
        const QJsonValue v = byref.value(QString::number(i + 1));
        if (args.at(i).ref && v.isString())
            *args.at(i).ref = v.toString();
    }
    return result.value(QLatin1String("return"));
}

} // namespace kdr
