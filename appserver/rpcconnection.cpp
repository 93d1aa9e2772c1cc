#include "rpcconnection.h"

#include "serverlog.h"

#include <QSslSocket>
#include <QTcpSocket>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace kdr {

namespace {

// How long a refused connection may go on sending before it is cut: long enough for the
// client to read the error instead of a reset.
constexpr int lingerMs = 2000;

// Answers a client has not taken yet, beyond which its further requests wait unread: a
// client that sends without reading cannot make the server hold its answers without bound.
constexpr qint64 maxUnsentBytes = 8 * 1024 * 1024;
// What the socket reads ahead of us while paused; the rest waits in the kernel.
constexpr qint64 readAheadBytes = 256 * 1024;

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
    m_socket->setReadBufferSize(readAheadBytes);
    qCInfo(lcServer).noquote() << "connection from" << m_peer << "opened";

    connect(m_socket, &QTcpSocket::readyRead, this, &RpcConnection::readRequests);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        touch(); // a client still taking its answer is not idle
        resumeWhenDrained();
    });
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

    m_line.setSingleShot(true);
    connect(&m_line, &QTimer::timeout, this, [this] { shutdown(QStringLiteral("request line not finished in time")); });
    m_handshake.setSingleShot(true);
    connect(&m_handshake, &QTimer::timeout, this,
            [this] { shutdown(QStringLiteral("TLS handshake not finished in time")); });
    if (auto *ssl = qobject_cast<QSslSocket *>(m_socket)) {
        // Until the handshake ends nothing can be read: it is bound like a line begun.
        if (m_limits.lineTimeoutSeconds > 0 && !ssl->isEncrypted())
            m_handshake.start(m_limits.lineTimeoutSeconds * 1000);
        connect(ssl, &QSslSocket::encrypted, this, [this] { m_handshake.stop(); });
        connect(ssl, &QSslSocket::bytesWritten, this, [this] { resumeWhenDrained(); });
        connect(ssl, &QSslSocket::encryptedBytesWritten, this, [this] {
            touch();
            resumeWhenDrained();
        });
    }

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
    if (m_paused || m_held)
        return; // the data waits in the socket until the answers drain
    touch();
    m_buffer.append(m_socket->readAll());

    qsizetype start = 0;
    for (;;) {
        if (unsentBytes() > maxUnsentBytes) {
            m_paused = true;
            break;
        }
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
        if (m_held)
            break;
    }
    m_buffer.remove(0, start);
    if (m_paused || m_held) {
        // Complete lines may wait here; only what the socket read ahead was added.
        m_scanned = qMax<qsizetype>(0, m_scanned - start);
        m_line.stop();
        return;
    }
    m_scanned = m_buffer.size();
    watchPartialLine(start > 0);
    if (m_buffer.size() > m_limits.maxRequestBytes)
        refuseOversized();
}

void RpcConnection::touch()
{
    if (m_limits.idleTimeoutSeconds > 0 && !m_closing && !m_finished)
        m_idle.start(m_limits.idleTimeoutSeconds * 1000);
}

void RpcConnection::watchPartialLine(bool lineEnded)
{
    if (m_limits.lineTimeoutSeconds <= 0)
        return;
    if (m_buffer.isEmpty())
        m_line.stop();
    else if (lineEnded || !m_line.isActive()) // the time runs from the first byte of the line
        m_line.start(m_limits.lineTimeoutSeconds * 1000);
}

qint64 RpcConnection::unsentBytes() const
{
    const auto *ssl = qobject_cast<const QSslSocket *>(m_socket);
    return m_socket->bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0);
}

void RpcConnection::resumeWhenDrained()
{
    if (!m_paused || m_finished || unsentBytes() > maxUnsentBytes / 2)
        return;
    m_paused = false;
    readRequests();
}

void RpcConnection::answer(const QByteArray &line)
{
    const RpcDispatcher::Reply reply = m_dispatcher.handle(line, m_opened, m_socket->peerAddress());
    if (reply.errorCode != 0)
        qCWarning(lcServer).noquote() << "request from" << m_peer << "failed:" << reply.errorCode << reply.reason;
    if (reply.delayMs <= 0) {
        send(reply);
        return;
    }
    // A timer sends it, so neither this worker nor its other connections wait meanwhile.
    m_held = true;
    QTimer::singleShot(reply.delayMs, Qt::PreciseTimer, this, [this, reply] {
        m_held = false;
        if (m_finished)
            return;
        send(reply);
        if (!m_closing)
            readRequests();
    });
}

void RpcConnection::send(const RpcDispatcher::Reply &reply)
{
    m_socket->write(reply.line);
    if (reply.close) {
        m_buffer.clear();
        m_scanned = 0;
        closeAfterAnswer();
    }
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
    m_line.stop();
    m_linger.start(lingerMs);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &RpcConnection::halfCloseWhenWritten);
    halfCloseWhenWritten();
}

void RpcConnection::halfCloseWhenWritten()
{
    if (m_finished || unsentBytes() > 0)
        return;
    if (qobject_cast<QSslSocket *>(m_socket)) {
        m_socket->disconnectFromHost(); // the TLS layer has its own closing message to send
        return;
    }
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
    m_line.stop();
    m_handshake.stop();
    qCInfo(lcServer).noquote() << "connection from" << m_peer << "closed (" + why + ")";
    emit finished();
}

} // namespace kdr
