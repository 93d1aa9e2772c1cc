#pragma once

#include "core/datapacket.h"
#include "core/export.h"
#include "vcl/events.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QObject>

#include <memory>

namespace kdr {

class RpcClient;

// One argument of a late-bound call: by value, or by reference to a string that the answer
// copies back into once the server has completed the call.
struct ServerArg
{
    QJsonValue value;
    QString *ref = nullptr;

    static ServerArg val(const QString &s) { return {QJsonValue(s), nullptr}; }
    static ServerArg date(double d) { return {QJsonValue(d), nullptr}; }
    static ServerArg byRef(QString &s) { return {QJsonValue(s), &s}; }
};

// The connection to a server object of the application server, named by ServerName.
// Connected true fires BeforeConnect, connects to Host:Port and opens the server object.
// With ThrowException false a failed connection is logged and left closed; the next call
// tries once more and fails with a message naming the address. The object is then opened
// without waiting for the server's answer, which Connected or the next call reads.
class KDR_EXPORT TServerConnection : public QObject, public EventHost
{
    Q_OBJECT
    Q_PROPERTY(QString ServerName MEMBER m_serverName)
    Q_PROPERTY(QString Host MEMBER m_host)
    Q_PROPERTY(int Port MEMBER m_port)
    Q_PROPERTY(bool Connected READ Connected WRITE setConnected)
    Q_PROPERTY(bool ThrowException MEMBER m_throwException)
public:
    explicit TServerConnection(QObject *parent = nullptr);
    ~TServerConnection() override;

    TNotifyEvent BeforeConnect;

    QString ServerName() const { return m_serverName; }
    QString Host() const { return m_host; }
    void setHost(const QString &h) { m_host = h; }
    int Port() const { return m_port; }
    void setPort(int p) { m_port = p; }
    bool ThrowException() const { return m_throwException; }
    bool Connected() const;
    void setConnected(bool on);
    QString lastError() const { return m_lastError; }
    int connectCount() const { return m_connectCount; }

    // A late-bound call of a method of the server object; returns the method's result.
    QJsonValue call(const QString &method, const QList<ServerArg> &args);
    // The same for a method that returns a data packet: the packet is decoded as the answer
    // arrives, into ServerResult::packet, and is not in ServerResult::value.
    ServerResult callForPacket(const QString &method, const QList<ServerArg> &args);

private:
    void connectNow(bool ahead = false);
    void settleOpen() const;
    QJsonValue invoke(const QString &method, const QList<ServerArg> &args, DataPacket *packet);

    std::unique_ptr<RpcClient> m_rpc;
    QString m_serverName;
    QString m_host;
    int m_port = 0;
    bool m_throwException = true;
    mutable QString m_lastError;
    int m_connectCount = 0;
};

} // namespace kdr
