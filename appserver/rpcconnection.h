#pragma once

#include "rpcdispatcher.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QTcpSocket;

namespace kdr {

// One client connection inside a worker: reads request lines, answers each in order and
// closes on a request over the size bound, on idle timeout or when the worker stops. Its
// only state besides the socket is the opened server object.
class RpcConnection : public QObject
{
    Q_OBJECT

public:
    struct Limits
    {
        qint64 maxRequestBytes = 1024 * 1024;
        int idleTimeoutSeconds = 300;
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
    void refuseOversized();
    void closeAfterAnswer();
    void halfCloseWhenWritten();
    void finish(const QString &why);

    QTcpSocket *m_socket;
    const RpcDispatcher &m_dispatcher;
    Limits m_limits;
    QString m_peer;
    ServerObject *m_opened = nullptr;
    QByteArray m_buffer;
    qsizetype m_scanned = 0;
    bool m_closing = false;
    bool m_finished = false;
    QTimer m_idle;
    QTimer m_linger;
};

} // namespace kdr
