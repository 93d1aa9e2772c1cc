#pragma once

#include "peeridentity.h"
#include "rpcdispatcher.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QQueue>
#include <QTimer>

class QTcpSocket;

namespace kdr {

class RequestBudget;
class RequestScheduler;

// One client connection inside a worker: reads request lines into a queue, which the
// worker's scheduler answers one at a time, in order, taking turns with the other
// connections. Closes on a request over the size bound or with a wrong access key, on
// idle timeout, when a line (or the TLS handshake) stalls half-way, when the request
// budget cuts it, or when the worker stops. Its only state besides the socket and the
// requests waiting is the opened server object. The socket may be a QSslSocket.
class RpcConnection : public QObject, private AnswerSink
{
    Q_OBJECT

public:
    struct Limits
    {
        qint64 maxRequestBytes = 1024 * 1024;
        int idleTimeoutSeconds = 300;
        int lineTimeoutSeconds = 30; // for a line begun, and for the TLS handshake
    };

    // peer is whom the connection is for: the socket's peer, or the client a balancer named.
    RpcConnection(QTcpSocket *socket, const QHostAddress &peer, quint16 peerPort, const RpcDispatcher &dispatcher,
                  const Limits &limits, RequestScheduler &scheduler, RequestBudget &budget,
                  QObject *parent = nullptr);
    ~RpcConnection() override;

    QString peer() const { return m_identity.peer; }
    // Who the handshake showed; the audit line names it and "open" refuses by it.
    void setIdentity(const PeerIdentity &identity);

    // Ends the connection at once; finished() follows.
    void shutdown(const QString &why);
    // Answers the oldest waiting request; true when another waits and may run now.
    bool answerNext();
    // The request budget is spent: the unfinished request is refused and the connection
    // closed.
    void cutForBudget();

signals:
    void finished();

private:
    void readRequests();
    bool takeLines(const QByteArray &bytes);
    bool readingHeld() const;
    bool mayAnswer() const;
    void accountHeld();
    void answer(const QByteArray &line);
    void send(const RpcDispatcher::Reply &reply);
    bool send(const QByteArray &bytes) override; // a long answer, piece by piece
    void refuse(const RpcDispatcher::Reply &reply, bool logged = true);
    void closeAfterAnswer();
    void halfCloseWhenWritten();
    void finish(const QString &why);
    void dropRequests();
    void touch();
    void watchPartialLine(bool lineEnded);
    qint64 unsentBytes() const;
    void resumeWhenDrained();

    QTcpSocket *m_socket;
    const RpcDispatcher &m_dispatcher;
    Limits m_limits;
    RequestScheduler &m_scheduler;
    RequestBudget &m_budget;
    QHostAddress m_peerAddress;
    PeerIdentity m_identity; // its peer is whom the log names
    ServerObject *m_opened = nullptr;
    QQueue<QByteArray> m_requests; // complete lines waiting for their turn
    qint64 m_requestBytes = 0;
    QByteArray m_partial;          // the line begun
    bool m_closing = false;
    bool m_finished = false;
    bool m_answering = false;      // inside answerNext(): what is read now is a backlog
    bool m_unsentHeld = false;     // too many answers waiting to be sent: neither read nor answer
    bool m_streaming = false;      // a long answer is being sent: nothing else is read meanwhile
    bool m_stalled = false;        // the client stopped taking a long answer: not waited for until it drains
    bool m_held = false;           // an answer waits for its delay (a wrong key): neither read nor answer
    QTimer m_idle;
    QTimer m_linger;
    QTimer m_line;
    QTimer m_handshake;
};

} // namespace kdr
