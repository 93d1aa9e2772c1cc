#pragma once

#include "serverregistry.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

namespace kdr {

// Turns one request line into its answer line. The only state it touches is the
// connection's opened server object.
class RpcDispatcher
{
public:
    struct Reply
    {
        QByteArray line;
        int errorCode = 0;   // 0 when the request succeeded
        QString reason;      // short, for the log; never holds arguments
        bool close = false;  // answer, then end the connection
    };

    // With an access key, "open" must carry it before any server object opens.
    explicit RpcDispatcher(const ServerRegistry &registry, QByteArray accessKey = {});

    Reply handle(const QByteArray &line, ServerObject *&opened) const;

    // The answer to a request too large to read: it has no id, and the connection closes.
    static Reply oversized(qint64 limitBytes);
    // The answer to a request cut because the server holds too many requests at once.
    static Reply overBudget();
    // The answer to a connection refused because its address has too many open.
    static Reply tooManyConnections(const QString &peer, int maxPerPeer);

private:
    JsonText open(const QJsonValue &params, ServerObject *&opened) const;
    JsonText invoke(const QString &method, const QJsonValue &params, ServerObject *opened) const;

    void checkKey(const QJsonObject &params) const;

    const ServerRegistry &m_registry;
    QByteArray m_accessKey;
};

} // namespace kdr
