#pragma once

#include "core/datapacket.h"
#include "core/export.h"
#include "net/clientsecurity.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>
#include <optional>

class QTcpSocket;

namespace kdr {

// The client side of the application server protocol. It is synchronous on purpose: the
// screen waits for its answer, and every wait is bounded. Every failure throws
// kdr::Exception with a message naming the server's address; a timeout or a dropped
// connection also closes the client, so isOpen() turns false and the next call fails at
// once instead of waiting again.
class KDR_EXPORT RpcClient
{
public:
    RpcClient();
    ~RpcClient();
    RpcClient(const RpcClient &) = delete;
    RpcClient &operator=(const RpcClient &) = delete;

    // TLS and the access key for the next connectTo() and open().
    void setSecurity(const ClientSecurity &security) { m_security = security; }

    // Closes any previous connection first. connectTimeoutMs also bounds open() and the TLS
    // handshake. Over TLS the server's certificate must be signed by the CA file and name
    // the host; otherwise the connection is refused.
    void connectTo(const QString &host, quint16 port, int connectTimeoutMs);

    // Opens the named server object on the connection; returns the server's result
    // ({"server": name}).
    QJsonValue open(const QString &serverName);
    // Sends the open request and returns without its answer, which the server prepares while
    // the caller goes on; the next call, or finishOpen(), reads it first. Until then isOpen()
    // counts the object as open. A failure the answer brings is thrown from there.
    void openAhead(const QString &serverName);
    bool openPending() const { return m_openAhead.has_value(); }
    // Reads the answer of an open sent ahead and returns what open() returns (nothing when
    // none is on its way); throws as open() would.
    QJsonValue finishOpen();

    // Calls a method of the opened server object with positional arguments and returns
    // the result object ("return" and "byref"). With packet given, the data packet of the
    // return ("return"."packet") is decoded into it as the answer arrives and left out of
    // the result; without, it stays in the result as JSON.
    QJsonObject call(const QString &method, const QJsonArray &params, int timeoutMs, DataPacket *packet = nullptr);

    bool isOpen() const;
    void close();

    QString host() const { return m_host; }
    quint16 port() const { return m_port; }

private:
    // One request on its way: what the messages name and how long it may still wait.
    struct Pending
    {
        QString method;
        qint64 id = 0;
        int timeoutMs = 0;
        QDeadlineTimer deadline;
    };

    QJsonValue exchange(const QString &method, const QJsonValue &params, int timeoutMs, DataPacket *packet);
    Pending start(const QString &method, const QJsonValue &params, int timeoutMs);
    QJsonValue finish(const Pending &pending, DataPacket *packet);
    QJsonObject openParams(const QString &serverName) const;
    void send(const QByteArray &bytes, const Pending &pending);
    void receive(class AnswerReader &reader, const Pending &pending);
    bool waitForData(const Pending &pending);
    QJsonValue resultOf(const QJsonObject &answer, const Pending &pending, bool *ours);
    [[noreturn]] void dropped(const Pending &pending, const QString &reason);
    [[noreturn]] void timedOut(const Pending &pending);
    [[noreturn]] void invalidAnswer(const Pending &pending);
    QString address() const;
    bool connected() const;
    void startTls();
    [[noreturn]] void refuseConnection(const QString &reason);

    ClientSecurity m_security;
    std::unique_ptr<QTcpSocket> m_socket;
    QString m_host;
    quint16 m_port = 0;
    int m_connectTimeoutMs = 0;
    QString m_server;
    // An open sent ahead, its answer unread; m_server already names its object.
    std::optional<Pending> m_openAhead;
    QByteArray m_buffer; // bytes read past the last answer
    qint64 m_nextId = 1;
};

} // namespace kdr
