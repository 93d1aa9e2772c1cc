#pragma once

#include "rpcdispatcher.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QTcpSocket;

namespace kdr {

// One client connection inside a worker: reads request lines, answers each in order and
// closes on a request over the size bound or with a wrong access key, on idle timeout, when
// a line (or the TLS handshake) stalls half-way, or when the worker stops. Its only state
// besides the socket is the opened server object. The socket may be a QSslSocket.
class RpcConnection : public QObject
{
    Q_OBJECT

public:
    struct Limits
    {
        qint64 maxRequestBytes = 1024 * 1024;
        int idleTimeoutSeconds = 300;
        int lineTimeoutSeconds = 30; // for a line begun, and for the TLS handshake
    };

    RpcConnection(QTcpSocket *socket, const RpcDispatcher &dispatcher, const Limits &limits,
                  QObject *parent = nullptr);
    ~RpcConnection() override;

    QString peer() const { return m_peer; }

    // Ends the connection at once; finished() follows.
    void shutdown(const QString &why);

signals:
    void finished();

private:
    void readRequests();
    void answer(const QByteArray &line);
    void send(const RpcDispatcher::Reply &reply);
    void refuseOversized();
    void closeAfterAnswer();
    void halfCloseWhenWritten();
    void finish(const QString &why);
    void touch();
    void watchPartialLine(bool lineEnded);
    qint64 unsentBytes() const;
    void resumeWhenDrained();

    QTcpSocket *m_socket;
    const RpcDispatcher &m_dispatcher;
    Limits m_limits;
    QString m_peer;
    ServerObject *m_opened = nullptr;
    QByteArray m_buffer;
    qsizetype m_scanned = 0;
    bool m_closing = false;
    bool m_finished = false;
    bool m_paused = false; // answers waiting to be sent: later requests wait in the socket
    bool m_held = false;   // an answer waits for its delay: later requests wait in the socket
    QTimer m_idle;
    QTimer m_linger;
    QTimer m_line;
    QTimer m_handshake;
};

} // namespace kdr
