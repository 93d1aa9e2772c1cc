/*
 * Checks the server's secrets and slows down clients that guess the access key. tlsConfiguration
 * loads the certificate chain and key, checks the dates, tries the pair in a loopback handshake
 * and only then adds the client CA. KeyGuard keeps a decaying count per peer address behind a
 * mutex: admit must come before a key is compared, and rightKey after it when the key matched,
 * since admit has already counted the attempt as wrong.
 */
#include "serversecurity.h"

#include "core/boundedfile.h"
#include "core/exception.h"
#include "core/privatefile.h"
#include "serverlog.h"
#include "serversettings.h"
#include "tlsprofile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kdr::ServerSecurity {

namespace {

// Certificates and keys are a few KiB; the bound keeps a wrong path (a device, a large file)
// from filling memory.
QByteArray readAll(const QString &path, const QString &what)
{
    return readBoundedFile(path, 1024 * 1024, what);
}

QString subjectOf(const QSslCertificate &certificate)
{
    const QStringList names = certificate.subjectInfo(QSslCertificate::CommonName);
    return names.isEmpty() ? certificate.subjectDisplayName() : names.constFirst();
}

// A certificate out of its dates makes every client refuse the connection.
void requireValidToday(const QList<QSslCertificate> &chain, const QString &path)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString format = QStringLiteral("dd/MM/yyyy HH:mm 'UTC'");
    for (const QSslCertificate &certificate : chain) {
        const QString which = &certificate == &chain.constFirst()
                                  ? QStringLiteral("O certificado TLS \"%1\" em %2").arg(subjectOf(certificate), path)
                                  : QStringLiteral("O certificado intermediário \"%1\" em %2")
                                        .arg(subjectOf(certificate), path);
        if (certificate.expiryDate().toUTC() < now)
            throw Exception(QStringLiteral("%1 venceu em %2. Instale um certificado renovado e inicie o servidor de "
                                           "novo.")
                                .arg(which, certificate.expiryDate().toUTC().toString(format)));
        if (certificate.effectiveDate().toUTC() > now)
            throw Exception(QStringLiteral("%1 ainda não vale: só a partir de %2. Confira o relógio desta máquina "
                                           "ou use um certificado já válido.")
                                .arg(which, certificate.effectiveDate().toUTC().toString(format)));
    }
}

// One handshake of the configuration with itself on loopback: a key that is not the
// certificate's, or that the TLS library cannot use, fails here as it would for every
// client. Returns the TLS library's reason, empty when the handshake succeeded.
QString selfHandshakeFailure(const QSslConfiguration &config)
{
    // Both ends live in this thread and move only while loop runs, so a QCoreApplication must
    // exist by now. Port 0 lets the system pick a free one.
    QSslServer server;
    server.setSslConfiguration(config);
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        qCWarning(lcServer).noquote() << "TLS settings not tried at start: no loopback port (" + server.errorString()
                                             + ")";
        return {};
    }
    QString failure;
    QEventLoop loop;
    // The server's reason replaces whatever the client has put in failure, because it is the side
    // whose certificate and key are being tried.
    QObject::connect(&server, &QSslServer::errorOccurred, &loop,
                     [&](QSslSocket *socket, QAbstractSocket::SocketError) {
                         failure = socket->errorString();
                         loop.quit();
                     });
    QObject::connect(&server, &QSslServer::sslErrors, &loop, [&](QSslSocket *, const QList<QSslError> &errors) {
        failure = errors.isEmpty() ? QString() : errors.constFirst().errorString();
        loop.quit();
    });
    QSslSocket client;
    QSslConfiguration clientConfig = QSslConfiguration::defaultConfiguration();
    clientConfig.setPeerVerifyMode(QSslSocket::VerifyNone); // only the pair is tried here, not the names
    client.setSslConfiguration(clientConfig);
    bool encrypted = false;
    QObject::connect(&client, &QSslSocket::encrypted, &loop, [&] {
        encrypted = true;
        loop.quit();
    });
    // The client may hear only that the connection closed. Its text is a fallback, and the 200 ms
    // leave the server's handler time to overwrite it.
    QObject::connect(&client, &QSslSocket::errorOccurred, &loop, [&] {
        if (failure.isEmpty())
            failure = client.errorString();
        QTimer::singleShot(200, &loop, &QEventLoop::quit); // the server side usually says why
    });
    QTimer::singleShot(10000, &loop, [&] {
        failure = QStringLiteral("sem resposta em 10 s");
        loop.quit();
    });
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
    loop.exec();
    client.abort();
    // A finished handshake outweighs any text in failure. Without one the result must not be
    // empty, which the caller reads as success.
    return encrypted ? QString() : (failure.isEmpty() ? QStringLiteral("a conexão foi encerrada") : failure);
}

} // namespace

void requirePrivateFile(const QString &path, const QString &what)
{
    // The qualifier picks the function of namespace kdr. Without it the call would find this one,
    // which has the same parameters, and recurse without end.
    kdr::requirePrivateFile(path, what);
}

QByteArray readKeyFile(const QString &path)
{
    return kdr::readKeyFile(path, QStringLiteral("chave de acesso"));
}

bool keysMatch(const QByteArray &given, const QByteArray &expected)
{
    const QByteArray a = QCryptographicHash::hash(given, QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(expected, QCryptographicHash::Sha256);
    // The differences are gathered over the full hashes with no early exit; stopping at the first
    // mismatch would make the time depend on where they differ.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    // An empty expected key matches nothing, not even an empty given one, whose hash is equal.
    return difference == 0 && !expected.isEmpty();
}

int keyStrengthBits(const QByteArray &key)
{
    bool digits = false, lower = false, upper = false, hexLetters = true, other = false;
    QByteArray distinct;
    for (const char c : key) {
        if (!distinct.contains(c))
            distinct.append(c);
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c >= 'a' && c <= 'z') {
            lower = true;
            hexLetters = hexLetters && c <= 'f';
        } else if (c >= 'A' && c <= 'Z') {
            upper = true;
            hexLetters = hexLetters && c <= 'F';
        } else {
            other = true;
        }
    }
    // Letters of one case no further than f count as hex, 16; a single g raises that to 26, or 36
    // with digits. Mixed case counts as 62 even when every letter is hex.
    int alphabet = 0;
    if (other)
        alphabet = 95; // printable ASCII
    else if (lower && upper)
        alphabet = 62;
    else if ((lower || upper) && !hexLetters)
        alphabet = digits ? 36 : 26;
    else if (lower || upper)
        alphabet = 16;
    else if (digits)
        alphabet = 10;
    // A key of few different characters repeated is not as strong as its kinds suggest.
    alphabet = std::min<int>(alphabet, 4 * int(distinct.size()));
    // Length times bits per character, rounded down: 32 lowercase hex characters, at least four of
    // them different, give 32 * 4 = 128; the letter a 40 times is cut to an alphabet of 4 and
    // gives 80. An empty key has alphabet 0, which must not reach log2.
    return alphabet < 2 ? 0 : int(double(key.size()) * std::log2(double(alphabet)));
}

KeyGuard::KeyGuard() : KeyGuard(Limits(), Clock())
{
}

KeyGuard::KeyGuard(const Limits &limits, Clock clock) : m_limits(limits), m_clock(std::move(clock))
{
    if (!m_clock) {
        // The timer is held by pointer because the lambda's call is const and copies of the Clock
        // must read the same timer. The call below starts it, so time runs from construction.
        m_clock = [timer = std::make_shared<QElapsedTimer>()] {
            if (!timer->isValid())
                timer->start();
            return timer->elapsed();
        };
        m_clock();
    }
}

// IPv4 keys are 4 bytes and IPv6 keys 9, so the two kinds cannot collide in m_peers.
QByteArray KeyGuard::bucketOf(const QHostAddress &peer)
{
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4); // also for ::ffff:a.b.c.d
    if (isV4)
        return QByteArray(reinterpret_cast<const char *>(&v4), sizeof v4);
    // One IPv6 site holds a whole /64, so it counts as one address.
    const Q_IPV6ADDR v6 = peer.toIPv6Address();
    return QByteArray(reinterpret_cast<const char *>(v6.c), 8).prepend('6');
}

double KeyGuard::drained(Entry &entry, qint64 now) const
{
    // Draining is worked out on access, in fractions: a count of 3 last touched 25000 ms ago with
    // forgiveMs 10000 becomes 0.5. Moving at to now keeps the same time from being forgiven twice.
    // The caller must hold m_mutex.
    const double forgiven = double(now - entry.at) / m_limits.forgiveMs;
    entry.count = std::max(0.0, entry.count - forgiven);
    entry.at = now;
    return entry.count;
}

KeyGuard::Admission KeyGuard::admit(const QHostAddress &peer)
{
    QMutexLocker lock(&m_mutex);
    const qint64 now = m_clock();
    Entry &entry = m_peers[bucketOf(peer)];
    const double count = drained(entry, now);
    Admission admission;
    // A refusal adds nothing to the count, so retrying does not lengthen the wait. With the
    // defaults, 7.5 would become 8.5, over 8, and the half key too many takes 5000 ms to drain:
    // retrySeconds is 5. The 1e-9 absorbs rounding.
    if (count + 1 > m_limits.allowed + 1e-9) {
        admission.refused = true;
        const double waitMs = (count + 1 - m_limits.allowed) * m_limits.forgiveMs;
        admission.retrySeconds = std::max(1, int(std::ceil(waitMs / 1000)));
        return admission;
    }
    entry.count = count + 1;
    // With the defaults, counts 1, 2 and 3 give steps 0, 1 and 2 and waits of 100, 200 and 400 ms,
    // reaching maxDelayMs at the sixth. A part-drained 2.5 rounds up to 3. Capping the shift at 30
    // keeps the product within qint64.
    const int step = std::max(0, int(std::ceil(entry.count - 1e-9)) - 1);
    admission.delayMs =
        int(std::min<qint64>(m_limits.maxDelayMs, qint64(m_limits.firstDelayMs) << std::min(step, 30)));
    // Left until the delay is known, because entry refers into the table that prune erases from.
    if (m_peers.size() >= m_pruneAt)
        prune(now);
    return admission;
}

void KeyGuard::rightKey(const QHostAddress &peer)
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_peers.find(bucketOf(peer));
    if (found == m_peers.end())
        return;
    // A count of 1 or less is this attempt alone, so the entry can go. Otherwise only what admit
    // added comes off, and earlier wrong keys stay counted: 3 becomes 2.
    if (drained(*found, m_clock()) <= 1)
        m_peers.erase(found);
    else
        found->count -= 1;
}

// Addresses whose count has drained are forgotten, so many guessing addresses cost memory
// only while they are counted.
void KeyGuard::prune(qint64 now)
{
    for (auto it = m_peers.begin(); it != m_peers.end();) {
        if (drained(*it, now) <= 0)
            it = m_peers.erase(it);
        else
            ++it;
    }
    // The next walk waits until the table has doubled, which keeps the cost per admitted key
    // small: 900 entries left set the mark at 1800, 300 leave it at 1024.
    m_pruneAt = std::max<qsizetype>(1024, 2 * m_peers.size());
}

QSslConfiguration tlsConfiguration(const ServerSettings &settings)
{
    if (!QSslSocket::supportsSsl())
        throw Exception(QStringLiteral("Esta instalação não oferece TLS (biblioteca OpenSSL ausente). Instale-a para "
                                       "usar o servidor com TLS."));
    const QList<QSslCertificate> chain =
        QSslCertificate::fromData(readAll(settings.tlsCertificateFile, QStringLiteral("o certificado TLS")),
                                  QSsl::Pem);
    if (chain.isEmpty())
        throw Exception(QStringLiteral("O certificado TLS %1 não pôde ser lido. Use um arquivo PEM com o certificado "
                                       "do servidor (e, depois dele, os intermediários).")
                            .arg(settings.tlsCertificateFile));
    const QString keyWhat = QStringLiteral("chave privada TLS");
    requirePrivateFile(settings.tlsKeyFile, keyWhat);
    const QSslKey key(readAll(settings.tlsKeyFile, keyWhat), QSsl::Rsa, QSsl::Pem);
    // QSslKey must be told the algorithm, so a file that does not parse as RSA is tried again as
    // EC; only when both come out null is it refused.
    const QSslKey ecKey = key.isNull() ? QSslKey(readAll(settings.tlsKeyFile, keyWhat), QSsl::Ec, QSsl::Pem) : key;
    if (ecKey.isNull())
        throw Exception(QStringLiteral("A chave privada TLS %1 não pôde ser lida. Use um arquivo PEM sem senha, "
                                       "RSA ou EC.")
                            .arg(settings.tlsKeyFile));

    requireValidToday(chain, settings.tlsCertificateFile);

    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(ecKey);
    config.setPeerVerifyMode(QSslSocket::VerifyNone); // clients prove themselves with the access key
    applyTlsProfile(config);
    // The pair is proven without a desktop certificate, which the probe has none of.
    const QString failure = selfHandshakeFailure(config);
    // A failed pair skips this block and goes on to the throw below, so that the message names the
    // key and not the client CA.
    if (failure.isEmpty() && settings.clientCertificatesRequired()) {
        const QList<QSslCertificate> cas =
            QSslCertificate::fromData(readAll(settings.tlsClientCaFile, QStringLiteral("a CA dos computadores")),
                                      QSsl::Pem);
        if (cas.isEmpty())
            throw Exception(QStringLiteral("A CA dos computadores %1 (server/tlsClientCa) não pôde ser lida. Use o "
                                           "arquivo PEM do certificado da CA do site.")
                                .arg(settings.tlsClientCaFile));
        requireValidToday(cas, settings.tlsClientCaFile);
        // Only the site's CA, never the system's list; the errors the check finds are told to
        // the desktop at "open" (RpcConnection), so the handshake itself goes on.
        config.setCaCertificates(cas);
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    }
    if (!failure.isEmpty())
        throw Exception(QStringLiteral("A chave privada TLS %1 não serve para o certificado %2: uma conexão TLS de "
                                       "teste com o par falhou (%3), e assim falharia a de todo cliente. Confira se a "
                                       "chave é a do certificado (as duas geradas juntas) e inicie o servidor de "
                                       "novo.")
                            .arg(settings.tlsKeyFile, settings.tlsCertificateFile, failure));
    return config;
}

} // namespace kdr::ServerSecurity
