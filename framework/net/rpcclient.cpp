/*
 * Carries JSON-RPC calls over one TCP or TLS socket, blocking the caller until the answer line
 * arrives or the deadline passes. A connection is made first, then a server object is opened, then
 * its methods are called; each request goes through start(), which sends it, and finish(), which
 * reads lines until one answers it. An open may be split in two, its answer left unread until
 * finishOpen(), which call() runs before sending anything. Broken, late or unreadable exchanges
 * close the socket and throw, while an error answered by the server throws and leaves the
 * connection up.
 */
#include "net/rpcclient.h"

#include "core/exception.h"
#include "net/answerreader.h"
#include "net/netlog.h"
#include "net/rpcprotocol.h"
#include "net/servermessages.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QCoreApplication>

namespace kdr {

namespace {

// Cap on what the socket holds in memory; receive() drains it in chunks of 64 KiB.
constexpr qint64 readAheadBytes = 256 * 1024;

// Whole seconds lose the decimal, others keep one: 3000 gives "3" and 1500 gives "1.5".
QString seconds(int ms)
{
    return QString::number(ms / 1000.0, 'f', ms % 1000 == 0 ? 0 : 1);
}

// What the desktop shows when the server does not take its certificate, in the user's
// language; empty for a reason this version does not know (the server's text is shown).
} // namespace

RpcClient::RpcClient() = default;

RpcClient::~RpcClient()
{
    close();
}

QString RpcClient::address() const
{
    // An IPv6 literal keeps its brackets so the port stays readable.
    const QString host = m_host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(m_host) : m_host;
    return QStringLiteral("%1:%2").arg(host).arg(m_port);
}

// The socket pointer is null before the first connectTo() and after close(), so it is tested
// before the state.
bool RpcClient::connected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

// A live socket is not enough: m_server is empty until an open request has been sent, and again
// after its answer brought a failure.
bool RpcClient::isOpen() const
{
    return connected() && !m_server.isEmpty();
}

// Can be called at any time, also with no socket. The state of the session is cleared even then,
// so no pending open or leftover bytes reach the next connection. m_nextId is kept, so ids go on
// rising across connections.
void RpcClient::close()
{
    if (m_socket) {
        m_socket->abort();
        m_socket.reset();
        qCDebug(lcNet) << "closed connection to" << address();
    }
    m_server.clear();
    m_openAhead.reset();
    m_buffer.clear();
}

void RpcClient::connectTo(const QString &host, quint16 port, int connectTimeoutMs)
{
    // Runs before the new host is stored, so the log line in close() names the address being left.
    close();
    m_host = host;
    m_port = port;
    m_connectTimeoutMs = qMax(1, connectTimeoutMs);

    // Both branches return only with a usable socket; every failure in them throws, so the options
    // below can use m_socket directly.
    if (m_security.tls) {
        startTls();
    } else {
        m_socket = std::make_unique<QTcpSocket>();
        m_socket->connectToHost(host, port);
        if (!m_socket->waitForConnected(m_connectTimeoutMs)) {
            const bool timeout = m_socket->error() == QAbstractSocket::SocketTimeoutError;
            refuseConnection(timeout ? QStringLiteral("sem resposta em %1 s").arg(seconds(m_connectTimeoutMs))
                                     : m_socket->errorString());
        }
    }
    // Requests are single lines that wait for their answer: no point in holding them back.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // A long answer is decoded as it comes: what waits unread stays in the kernel.
    m_socket->setReadBufferSize(readAheadBytes);
    qCDebug(lcNet) << "connected to" << address();
}

// The reason arrives as a finished string, which lets close() destroy the socket it was taken
// from.
void RpcClient::refuseConnection(const QString &reason)
{
    close();
    qCWarning(lcNet) << "cannot connect to" << address() << "-" << reason;
    throw Exception(QCoreApplication::translate("kdr::RpcClient", "Não foi possível conectar ao servidor de aplicação em %1 (%2). "
                                   "Verifique se o servidor está em execução e o endereço nas configurações.")
                        .arg(address(), reason));
}

void RpcClient::startTls()
{
    // A file that cannot be opened and one without a PEM certificate both give an empty list, and
    // the connection is given up before any socket exists.
    QFile caFile(m_security.caFile);
    const QList<QSslCertificate> cas = caFile.open(QIODevice::ReadOnly)
                                           ? QSslCertificate::fromData(caFile.readAll(), QSsl::Pem)
                                           : QList<QSslCertificate>{};
    if (cas.isEmpty())
        throw Exception(QStringLiteral("O certificado de confiança %1 (server/caFile) não pôde ser lido; sem ele a "
                                       "conexão segura com o servidor de aplicação em %2 não é feita. Corrija o "
                                       "caminho nas configurações.")
                            .arg(m_security.caFile, address()));
    auto socket = std::make_unique<QSslSocket>();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates(cas); // only the site's own CA, never the system's list
    // With VerifyPeer a certificate that fails the check ends the handshake, so waitForEncrypted()
    // returns false instead of leaving a usable socket.
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    if (!m_security.certificateChain.isEmpty()) {
        config.setLocalCertificateChain(m_security.certificateChain);
        config.setPrivateKey(m_security.privateKey);
    }
    socket->setSslConfiguration(config);
    // m_socket is a QTcpSocket pointer, so the typed pointer is kept for the TLS calls. Ownership
    // moves before connecting, so that refuseConnection() can tear the socket down through
    // close().
    QSslSocket *ssl = socket.get();
    m_socket = std::move(socket);
    ssl->connectToHostEncrypted(m_host, m_port);
    if (ssl->waitForEncrypted(m_connectTimeoutMs))
        return;
    // Certificate errors are looked at first because they say more than the general socket error;
    // only the first one goes into the message.
    const QList<QSslError> errors = ssl->sslHandshakeErrors();
    if (!errors.isEmpty())
        refuseConnection(QStringLiteral("certificado do servidor recusado: %1").arg(errors.first().errorString()));
    refuseConnection(ssl->error() == QAbstractSocket::SocketTimeoutError
                         ? QStringLiteral("sem resposta segura em %1 s").arg(seconds(m_connectTimeoutMs))
                         : ssl->errorString());
}

QJsonObject RpcClient::openParams(const QString &serverName) const
{
    QJsonObject params{{QStringLiteral("server"), serverName}};
    // An empty key sends only the server name. Otherwise the check below runs while the parameters
    // are built, before start() is entered, so a refusal leaves nothing sent.
    if (!m_security.accessKey.isEmpty()) {
        // The key goes out in the clear only to this machine.
        const QHostAddress host(m_host);
        const bool local = (!host.isNull() && host.isLoopback())
                           || m_host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
        if (!m_security.tls && !local)
            throw Exception(QStringLiteral("A chave de acesso não é enviada ao servidor de aplicação em %1 sem TLS. "
                                           "Ligue server/tls e informe server/caFile nas configurações.")
                                .arg(address()));
        params.insert(QStringLiteral("key"), QString::fromUtf8(m_security.accessKey));
    }
    return params;
}

QJsonValue RpcClient::open(const QString &serverName)
{
    openAhead(serverName);
    return finishOpen();
}

// m_server is cleared first and set only once the request is out, so a throw from openParams() or
// start() leaves the client not open. An earlier open still unanswered is forgotten here; its
// answer carries an older id and is skipped by finish().
void RpcClient::openAhead(const QString &serverName)
{
    m_server.clear();
    m_openAhead.reset();
    m_openAhead = start(QString::fromLatin1(Rpc::openMethod), openParams(serverName), m_connectTimeoutMs);
    m_server = serverName;
}

QJsonValue RpcClient::finishOpen()
{
    if (!m_openAhead)
        return {};
    // Copied out because close(), run by the failure paths, resets m_openAhead while they still
    // use the request.
    Pending pending = *m_openAhead;
    m_openAhead.reset();
    // The wait is bounded from now: the answer may have sat unread while the screen went on.
    pending.deadline = QDeadlineTimer(pending.timeoutMs);
    try {
        return finish(pending, nullptr);
    } catch (...) {
        // A refusal by the server keeps the socket connected, so the name has to go or isOpen()
        // would stay true. It is cleared only now because resultOf() passes it to the error
        // message.
        m_server.clear();
        throw;
    }
}

QJsonObject RpcClient::call(const QString &method, const QJsonArray &params, int timeoutMs, DataPacket *packet)
{
    // The answer to an open sent ahead comes first on the wire. If it brings a failure, that is
    // thrown from here and the method is not sent.
    finishOpen();
    // Without a connection this test is passed over, and start() throws the message about the
    // missing connection instead.
    if (connected() && m_server.isEmpty())
        throw Exception(QCoreApplication::translate("kdr::RpcClient", "Não é possível chamar %1 no servidor de aplicação em %2: nenhum objeto de "
                                       "servidor foi aberto nesta conexão. Abra-o antes de chamar seus métodos.")
                            .arg(method, address()));
    const QJsonValue result = exchange(method, params, timeoutMs, packet);
    if (!result.isObject()) {
        close();
        throw Exception(QCoreApplication::translate("kdr::RpcClient", "O servidor de aplicação em %1 respondeu a %2 sem o resultado esperado. "
                                       "A conexão foi encerrada; verifique se as versões do servidor e do "
                                       "sistema são compatíveis.")
                            .arg(address(), method));
    }
    return result.toObject();
}

QJsonValue RpcClient::exchange(const QString &method, const QJsonValue &params, int timeoutMs, DataPacket *packet)
{
    return finish(start(method, params, timeoutMs), packet);
}

RpcClient::Pending RpcClient::start(const QString &method, const QJsonValue &params, int timeoutMs)
{
    if (!connected()) {
        throw Exception(QCoreApplication::translate("kdr::RpcClient", "Não há conexão com o servidor de aplicação em %1 para %2. "
                                       "Conecte-se novamente e tente outra vez.")
                            .arg(address(), method));
    }
    // A timeout of zero or less becomes 1 ms. The deadline starts before the write, so sending and
    // waiting share one budget: with 5000 ms, a send that takes 2000 leaves 3000 for the answer.
    Pending pending{method, m_nextId++, qMax(1, timeoutMs), QDeadlineTimer(qMax(1, timeoutMs))};
    send(Rpc::line(Rpc::request(pending.id, method, params)), pending);
    return pending;
}

// Each line gets a new reader and builder, so rows decoded from a skipped answer cannot end up in
// the packet. Blank lines and answers to other ids go round again under the same deadline.
QJsonValue RpcClient::finish(const Pending &pending, DataPacket *packet)
{
    const QString &method = pending.method;
    // Measured from the start of the reading, so for an open sent ahead the logged time leaves out
    // what passed since the request went out.
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        DataPacket::Builder builder;
        AnswerReader reader(packet ? &builder : nullptr);
        receive(reader, pending);
        if (reader.blank())
            continue;
        if (reader.failed())
            invalidAnswer(pending);
        bool ours = false;
        QJsonValue result = resultOf(reader.answer(), pending, &ours);
        if (!ours)
            continue;
        qCDebug(lcNet) << method << "answered by" << address() << "in" << elapsed.elapsed() << "ms";
        if (!packet)
            return result;
        if (reader.packetDiverted()) {
            *packet = builder.finish();
            return result;
        }
        // A packet the reader could not take row by row (its rows before its fields) is
        // decoded from the JSON, and leaves it too: the caller has one copy either way.
        QJsonObject object = result.toObject();
        QJsonObject serverReturn = object.value(QLatin1String("return")).toObject();
        // take() works on a copy of "return". When the packet is not an object, the caller gets an
        // empty DataPacket and the result stays as it came.
        const QJsonValue json = serverReturn.take(QLatin1String("packet"));
        *packet = json.isObject() ? DataPacket::fromJson(json.toObject()) : DataPacket();
        if (json.isObject()) {
            object.insert(QLatin1String("return"), serverReturn);
            result = object;
        }
        return result;
    }
}

void RpcClient::send(const QByteArray &bytes, const Pending &pending)
{
    if (m_socket->write(bytes) != bytes.size())
        dropped(pending, m_socket->errorString());
    // write() only queues the bytes, so they are pushed out here. A wait that merely timed out
    // falls through to the loop, where the expired deadline ends it; any other error counts as a
    // lost connection.
    while (m_socket->bytesToWrite() > 0) {
        if (pending.deadline.hasExpired())
            timedOut(pending);
        // The floor of 1 ms keeps a negative value out, which Qt would take as a wait without
        // limit.
        if (!m_socket->waitForBytesWritten(int(qMax<qint64>(1, pending.deadline.remainingTime())))) {
            if (!connected())
                dropped(pending, m_socket->errorString());
            if (m_socket->error() != QAbstractSocket::SocketTimeoutError)
                dropped(pending, m_socket->errorString());
        }
    }
}

bool RpcClient::waitForData(const Pending &pending)
{
    // Bytes already here win over a closed socket or a passed deadline, so an answer that came in
    // time is still read. False means the connection is gone; running out of time throws instead.
    if (m_socket->bytesAvailable() > 0)
        return true;
    if (!connected())
        return false;
    if (pending.deadline.hasExpired())
        timedOut(pending);
    if (m_socket->waitForReadyRead(int(qMax<qint64>(1, pending.deadline.remainingTime()))))
        return true;
    // The last bytes can arrive together with the close, which makes the wait fail although there
    // is something to read.
    if (m_socket->bytesAvailable() > 0)
        return true;
    if (connected() && m_socket->error() == QAbstractSocket::SocketTimeoutError)
        timedOut(pending);
    return false;
}

void RpcClient::receive(AnswerReader &reader, const Pending &pending)
{
    // Bytes left from the previous read come before anything new on the socket; feed() returns how
    // many it took, and those are removed.
    m_buffer.remove(0, reader.feed(m_buffer.constData(), m_buffer.size()));
    char chunk[64 * 1024];
    while (!reader.done()) {
        if (!waitForData(pending)) {
            const QString reason = m_socket->error() == QAbstractSocket::RemoteHostClosedError
                                       ? QStringLiteral("o servidor fechou a conexão")
                                       : m_socket->errorString();
            dropped(pending, reason);
        }
        for (;;) {
            const qint64 got = m_socket->read(chunk, sizeof chunk);
            if (got <= 0)
                break;
            // If a chunk of 100 bytes holds the end of this answer at byte 70, feed() takes 70 and
            // the other 30 wait in m_buffer for the next receive().
            const qsizetype used = reader.feed(chunk, qsizetype(got));
            if (used < got) {
                m_buffer.append(chunk + used, qsizetype(got) - used); // the start of the next line
                break;
            }
        }
    }
}

QJsonValue RpcClient::resultOf(const QJsonObject &answer, const Pending &pending, bool *ours)
{
    // The server answers a request it could not read with a null id; with one request
    // in flight that answer is ours too. Any other id is a leftover and is skipped.
    const QJsonValue id = answer.value(QStringLiteral("id"));
    *ours = id.isNull() || (id.isDouble() && qint64(id.toDouble()) == pending.id);
    // With request 7 waiting, an answer with id 5 stops here. So does one with no id at all, since
    // a missing value is undefined in Qt, not null.
    if (!*ours)
        return {};

    // An error throws without closing: the line was read whole, so the next request can use the
    // same connection.
    if (answer.contains(QStringLiteral("error"))) {
        const QJsonObject error = answer.value(QStringLiteral("error")).toObject();
        // The server's own words are the detail, for whoever reads the log.
        qCWarning(lcNet).noquote() << pending.method << "refused by" << address() << "with code"
                                   << error.value(QStringLiteral("code")).toInt() << "-"
                                   << error.value(QStringLiteral("message")).toString();
        throw Exception(ServerMessages::forError(error, address(), pending.method, m_server));
    }
    // Only the presence of "result" is checked, so a null result passes here; call() is the one
    // that insists on an object.
    if (!answer.contains(QStringLiteral("result")))
        invalidAnswer(pending);
    return answer.value(QStringLiteral("result"));
}

void RpcClient::dropped(const Pending &pending, const QString &reason)
{
    qCWarning(lcNet) << "connection to" << address() << "lost during" << pending.method << "-" << reason;
    const QString where = address();
    close();
    throw Exception(QCoreApplication::translate("kdr::RpcClient", "A conexão com o servidor de aplicação em %1 foi perdida durante %2 (%3). "
                                   "Verifique se o servidor está em execução e tente novamente.")
                        .arg(where, pending.method, reason));
}

// Closing matters because part of the answer may already be read: a new reader would start in the
// middle of that line.
void RpcClient::timedOut(const Pending &pending)
{
    qCWarning(lcNet) << pending.method << "timed out after" << pending.timeoutMs << "ms at" << address();
    const QString where = address();
    close();
    throw Exception(QCoreApplication::translate("kdr::RpcClient", "O servidor de aplicação em %1 não respondeu a %2 em %3 s. "
                                   "A conexão foi encerrada; verifique se o servidor está em execução e "
                                   "tente novamente.")
                        .arg(where, pending.method, seconds(pending.timeoutMs)));
}

void RpcClient::invalidAnswer(const Pending &pending)
{
    qCWarning(lcNet) << "unreadable answer to" << pending.method << "from" << address();
    const QString where = address();
    close();
    throw Exception(QCoreApplication::translate("kdr::RpcClient", "O servidor em %1 enviou uma resposta ilegível a %2. A conexão foi "
                                   "encerrada; verifique se o endereço é o do servidor de aplicação.")
                        .arg(where, pending.method));
}

} // namespace kdr
