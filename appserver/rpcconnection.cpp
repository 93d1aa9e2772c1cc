#include "rpcconnection.h"

#include "serverlog.h"

#include <QTcpSocket>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace kdr {

namespace {

// How long a refused connection may go on sending before it is cut: long enough for the
// client to read the error instead of a reset.
constexpr int lingerMs = 2000;

QString peerOf(const QTcpSocket *socket)
{
    const QString host = socket->peerAddress().toString();
    return QStringLiteral("%1:%2").arg(host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host)
        .arg(socket->peerPort());
}

} // namespace

RpcConnection::RpcConnection(QTcpSocket *socket, const RpcDispatcher &dispatcher, const Limits &limits,
                             QObject *parent)
    : QObject(parent), m_socket(socket), m_dispatcher(dispatcher), m_limits(limits), m_peer(peerOf(socket))
{
    m_socket->setParent(this);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    qCInfo(lcServer).noquote() << "connection from" << m_peer << "opened";

    connect(m_socket, &QTcpSocket::readyRead, this, &RpcConnection::readRequests);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        finish(m_closing ? QStringLiteral("closed after a refused request") : QStringLiteral("closed by peer"));
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            finish(m_socket->errorString());
    });

    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, [this] { shutdown(QStringLiteral("idle timeout")); });
    if (m_limits.idleTimeoutSeconds > 0)
        m_idle.start(m_limits.idleTimeoutSeconds * 1000);

    m_linger.setSingleShot(true);
    connect(&m_linger, &QTimer::timeout, this, [this] { shutdown(QStringLiteral("refused request")); });

    // Data may have come with the connection itself.
    QMetaObject::invokeMethod(this, &RpcConnection::readRequests, Qt::QueuedConnection);
}

RpcConnection::~RpcConnection() = default;

void RpcConnection::readRequests()
{
    if (m_finished)
        return;
    if (m_closing) {
        m_socket->readAll(); // the rest of a refused request is dropped unread
        return;
    }
    if (m_limits.idleTimeoutSeconds > 0)
        m_idle.start(m_limits.idleTimeoutSeconds * 1000);
    m_buffer.append(m_socket->readAll());

    qsizetype start = 0;
    for (;;) {
        const qsizetype newline = m_buffer.indexOf('\n', qMax(start, m_scanned));
        if (newline < 0)
            break;
        const qsizetype length = newline - start;
        if (length > m_limits.maxRequestBytes) {
            refuseOversized();
            return;
        }
        QByteArray line = m_buffer.mid(start, length);
        if (line.endsWith('\r'))
            line.chop(1);
        start = newline + 1;
        m_scanned = start;
        if (!line.trimmed().isEmpty())
            answer(line);
        if (m_finished || m_closing)
            return;
    }
    m_buffer.remove(0, start);
    m_scanned = m_buffer.size();
    if (m_buffer.size() > m_limits.maxRequestBytes)
        refuseOversized();
}

void RpcConnection::answer(const QByteArray &line)
{
    const RpcDispatcher::Reply reply = m_dispatcher.handle(line, m_opened);
    if (reply.errorCode != 0)
        qCWarning(lcServer).noquote() << "request from" << m_peer << "failed:" << reply.errorCode << reply.reason;
    m_socket->write(reply.line);
}

void RpcConnection::refuseOversized()
{
    const RpcDispatcher::Reply reply = RpcDispatcher::oversized(m_limits.maxRequestBytes);
    qCWarning(lcServer).noquote() << "request from" << m_peer << "failed:" << reply.errorCode << reply.reason;
    m_buffer.clear();
    m_scanned = 0;
    m_socket->write(reply.line);
    closeAfterAnswer();
}

void RpcConnection::closeAfterAnswer()
{
    m_closing = true;
    m_idle.stop();
    m_linger.start(lingerMs);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &RpcConnection::halfCloseWhenWritten);
    halfCloseWhenWritten();
}

void RpcConnection::halfCloseWhenWritten()
{
    if (m_finished || m_socket->bytesToWrite() > 0)
        return;
#ifdef Q_OS_UNIX
    // Closing only our side lets the answer arrive before anything the peer still
    // sends could make the kernel reset the connection.
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
#else
    m_socket->disconnectFromHost();
#endif
}

void RpcConnection::shutdown(const QString &why)
{
    if (m_finished)
        return;
    finish(why); // first, so the disconnection abort() signals is not taken for the peer's
    m_socket->abort();
}

void RpcConnection::finish(const QString &why)
{
    if (m_finished)
        return;
    m_finished = true;
    m_idle.stop();
    m_linger.stop();
    qCInfo(lcServer).noquote() << "connection from" << m_peer << "closed (" + why + ")";
    emit finished();
}

} // namespace kdr
