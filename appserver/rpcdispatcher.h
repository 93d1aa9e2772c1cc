#pragma once

#include "jsonwriter.h"
#include "peeridentity.h"
#include "serverregistry.h"
#include "serversecurity.h"

#include <QByteArray>
#include <QHostAddress>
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
        int delayMs = 0;     // send the answer only this much later (a wrong access key)
    };

    // With an access key, "open" must carry it before any server object opens. With a
    // guard, wrong keys cost their peer address time (shared by all the dispatchers).
    explicit RpcDispatcher(const ServerRegistry &registry, QByteArray accessKey = {},
                           ServerSecurity::KeyGuard *keyGuard = nullptr);

    // peer: the client's address, which the key guard counts wrong keys by. With a sink, a
    // method's long answer goes there as it is written and the Reply holds only its end;
    // should the method fail after that began, the Reply is empty and closes the
    // connection, since the line sent can no longer become an error. With caller, "open" is
    // refused when its certificate was, and each call but ping leaves an audit line naming it.
    Reply handle(const QByteArray &line, ServerObject *&opened, const QHostAddress &peer = {},
                 AnswerSink *sink = nullptr, const PeerIdentity *caller = nullptr) const;

    // The answer to a request too large to read: it has no id, and the connection closes.
    static Reply oversized(qint64 limitBytes);
    // The answer to a request cut because the server holds too many requests at once.
    static Reply overBudget();
    // The answer to a connection refused because its address has too many open.
    static Reply tooManyConnections(const QString &peer, int maxPerPeer);

private:
    // What the key check tells the answer: how long it waits and what the log says.
    struct KeyCheck
    {
        const QHostAddress &peer;
        const PeerIdentity *caller = nullptr;
        int delayMs = 0;
        QString refusal;
    };

    // What the audit line says of a call, filled in as the request is read.
    struct Call
    {
        QString method;
        QString arguments; // what the method said of its filters
        qint64 rows = 0;
    };

    Reply answer(const QByteArray &line, ServerObject *&opened, const QHostAddress &peer, AnswerSink *sink,
                 const PeerIdentity *caller, Call &call) const;
    JsonText open(const QJsonValue &params, ServerObject *&opened, KeyCheck &check) const;
    void invoke(const QString &method, const QJsonValue &params, ServerObject *opened, JsonWriter &out) const;

    void checkKey(const QJsonObject &params, KeyCheck &check) const;
    static void checkCertificate(KeyCheck &check);

    const ServerRegistry &m_registry;
    QByteArray m_accessKey;
    ServerSecurity::KeyGuard *m_keyGuard;
};

} // namespace kdr
