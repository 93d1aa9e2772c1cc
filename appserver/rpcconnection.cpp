#include "rpcconnection.h"

#include "requestbudget.h"
#include "requestscheduler.h"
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
// Complete requests waiting for their turn, beyond which the connection is not read
// further; the rest waits in the kernel.
constexpr qint64 maxWaitingRequestBytes = 64 * 1024;
// What the socket reads ahead of us while we do not read.
constexpr qint64 readAheadBytes = 64 * 1024;
// What a long answer may hold unsent before the server waits for its client to take it,
// and how long it waits without progress before it gives up waiting and holds the rest:
// a client that reads keeps the server's memory to this much, one that stops holds its
// worker up once, briefly.
constexpr qint64 streamAheadBytes = 2 * 1024 * 1024;
constexpr int stallMs = 20;
// What a waiting line takes in memory besides its bytes, so that many tiny lines count.
constexpr qint64 lineOverheadBytes = 64;

QString peerOf(const QHostAddress &address, quint16 port)
{
    const QString host = address.toString();
    return QStringLiteral("%1:%2").arg(host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host)
        .arg(port);
}

} // namespace

RpcConnection::RpcConnection(QTcpSocket *socket, const QHostAddress &peer, quint16 peerPort,
                             const RpcDispatcher &dispatcher, const Limits &limits, RequestScheduler &scheduler,
                             RequestBudget &budget, QObject *parent)
    : QObject(parent), m_socket(socket), m_dispatcher(dispatcher), m_limits(limits), m_scheduler(scheduler),
      m_budget(budget), m_peerAddress(peer)
{
    m_identity.peer = peerOf(peer, peerPort);
    m_socket->setParent(this);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setReadBufferSize(readAheadBytes);
    qCInfo(lcServer).noquote() << "connection from" << m_identity.peer << "opened";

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

void RpcConnection::setIdentity(const PeerIdentity &identity)
{
    const QString peer = m_identity.peer; // the address is the connection's, whatever the certificate
    m_identity = identity;
    m_identity.peer = peer;
    if (m_identity.refusal != PeerIdentity::Refusal::None && !m_identity.serial.isEmpty())
        qCWarning(lcServer).noquote() << "connection" << m_identity.who() << "has a certificate refused:"
                                      << m_identity.reason();
}

RpcConnection::~RpcConnection()
{
    m_budget.remove(this);
    m_scheduler.remove(this);
}

void RpcConnection::readRequests()
{
    if (m_finished || m_streaming)
        return; // a long answer in progress: read after it
    if (m_closing) {
        m_socket->readAll(); // the rest of a refused request is dropped unread
        return;
    }
    // Nothing waiting and nothing running: the client waits for this answer.
    const bool idle = !m_answering && m_requests.isEmpty();
    if (readingHeld()) {
        m_line.stop(); // the client cannot finish a line we do not read
    } else {
        const QByteArray bytes = m_socket->readAll();
        if (!bytes.isEmpty())
            touch();
        const qsizetype waiting = m_requests.size();
        if (!takeLines(bytes))
            return;
        watchPartialLine(m_requests.size() > waiting);
    }
    accountHeld();
    if (mayAnswer())
        m_scheduler.wake(this, !(idle && m_requests.size() == 1));
}

bool RpcConnection::takeLines(const QByteArray &bytes)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype newline = bytes.indexOf('\n', from);
        if (newline < 0)
            break;
        if (m_partial.size() + (newline - from) > m_limits.maxRequestBytes) {
            refuse(RpcDispatcher::oversized(m_limits.maxRequestBytes));
            return false;
        }
        QByteArray line = m_partial.isEmpty() ? bytes.mid(from, newline - from)
                                              : m_partial + bytes.mid(from, newline - from);
        m_partial.clear();
        if (line.endsWith('\r'))
            line.chop(1);
        from = newline + 1;
        if (!line.trimmed().isEmpty()) {
            m_requestBytes += line.size() + lineOverheadBytes;
            m_requests.enqueue(line);
        }
    }
    m_partial.append(bytes.constData() + from, bytes.size() - from);
    if (m_partial.size() > m_limits.maxRequestBytes) {
        refuse(RpcDispatcher::oversized(m_limits.maxRequestBytes));
        return false;
    }
    return true;
}

bool RpcConnection::readingHeld() const
{
    return m_unsentHeld || m_held || m_requestBytes >= maxWaitingRequestBytes;
}

bool RpcConnection::mayAnswer() const
{
    return !m_finished && !m_closing && !m_unsentHeld && !m_held && !m_requests.isEmpty()
        && m_socket->state() == QAbstractSocket::ConnectedState;
}

void RpcConnection::accountHeld()
{
    // What the line begun takes in memory, not only what it holds so far.
    const qint64 held = m_requestBytes + m_partial.capacity() + m_socket->bytesAvailable();
    if (m_budget.update(this, held, m_partial.size()))
        cutForBudget();
}

bool RpcConnection::answerNext()
{
    if (!mayAnswer())
        return false;
    const QByteArray line = m_requests.dequeue();
    m_requestBytes -= line.size() + lineOverheadBytes;
    answer(line);
    if (m_finished || m_closing)
        return false;
    if (unsentBytes() > maxUnsentBytes)
        m_unsentHeld = true;
    m_answering = true;
    readRequests(); // there may be room again for what waits in the socket
    m_answering = false;
    return mayAnswer();
}

void RpcConnection::cutForBudget()
{
    if (m_finished || m_closing)
        return;
    // The budget logs the episode once; each connection cut says so when it closes.
    refuse(RpcDispatcher::overBudget(), false);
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
    if (m_partial.isEmpty())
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
    // A client that took its answers back down is waited for again in the next long one.
    if (m_stalled && unsentBytes() <= streamAheadBytes / 2)
        m_stalled = false;
    if (!m_unsentHeld || m_finished || unsentBytes() > maxUnsentBytes / 2)
        return;
    m_unsentHeld = false;
    readRequests();
}

void RpcConnection::answer(const QByteArray &line)
{
    m_streaming = true;
    const RpcDispatcher::Reply reply = m_dispatcher.handle(line, m_opened, m_peerAddress, this, &m_identity);
    m_streaming = false;
    if (reply.errorCode != 0)
        qCWarning(lcServer).noquote() << "request from" << m_identity.peer << "failed:" << reply.errorCode << reply.reason;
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
        dropRequests();
        closeAfterAnswer();
    }
}

bool RpcConnection::send(const QByteArray &bytes)
{
    if (m_finished || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    m_socket->write(bytes);
    m_socket->flush();
    while (!m_stalled && unsentBytes() > streamAheadBytes) {
        if (!m_socket->waitForBytesWritten(stallMs))
            m_stalled = true;
        if (m_finished || m_socket->state() != QAbstractSocket::ConnectedState)
            return false;
    }
    return true;
}

void RpcConnection::refuse(const RpcDispatcher::Reply &reply, bool logged)
{
    if (logged)
        qCWarning(lcServer).noquote() << "request from" << m_identity.peer << "failed:" << reply.errorCode << reply.reason;
    dropRequests();
    m_socket->write(reply.line);
    closeAfterAnswer();
}

void RpcConnection::dropRequests()
{
    m_requests.clear();
    m_requestBytes = 0;
    m_partial.clear();
    m_budget.remove(this);
    m_scheduler.remove(this);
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
    dropRequests(); // work for a client that is gone is not done
    m_idle.stop();
    m_linger.stop();
    m_line.stop();
    m_handshake.stop();
    qCInfo(lcServer).noquote() << "connection from" << m_identity.peer << "closed (" + why + ")";
    emit finished();
}

} // namespace kdr
