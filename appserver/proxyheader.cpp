/*
 * Learns which client a forwarded connection comes from by reading the PROXY protocol header, text
 * or binary, that a balancer sends ahead of the client's bytes. The parser keeps no state: given
 * the bytes so far, it answers with a result, an error or how many more to read. ProxyIntake owns
 * the descriptor meanwhile. From a trusted peer it consumes the header and nothing beyond it; from
 * another it only peeks, and refuses one that sends a header. Either way it ends once, passing the
 * descriptor on through ready() or closing it, and then deletes itself.
 */
#include "proxyheader.h"

#include "serverlog.h"

#include <QSocketNotifier>
#include <QtEndian>

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace kdr {

namespace {

// Twelve bytes with a zero among them: the literal macro takes the length from the array, where a
// C string would end at the zero.
const QByteArray v2Signature = QByteArrayLiteral("\r\n\r\n\0\r\nQUIT\n");
const QByteArray v1Signature = QByteArrayLiteral("PROXY ");
// The signature's 12 bytes, one for version and command, one for the family and two for the length
// of what follows.
constexpr int v2FixedBytes = 16;
constexpr int v1MaxBytes = 107;
// The shortest header of either version ("PROXY UNKNOWN\r\n"): read at once, it never
// reaches past a header.
constexpr int shortestBytes = 15;
// A peer whose first bytes may still begin a header is looked at again this soon.
constexpr int againMs = 20;

// Compares only as many bytes as both have, so a beginning matches too: "PRO" is like "PROXY ".
// Empty input matches any signature.
bool startsLike(const QByteArray &bytes, const QByteArray &signature)
{
    const qsizetype n = qMin(bytes.size(), signature.size());
    return bytes.first(n) == signature.first(n);
}

ProxyHeader::Result invalid(const QString &why)
{
    ProxyHeader::Result result;
    result.status = ProxyHeader::Result::Invalid;
    result.error = why;
    return result;
}

ProxyHeader::Result incomplete(int wanted)
{
    ProxyHeader::Result result;
    result.wanted = wanted;
    return result;
}

ProxyHeader::Result parseV2(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    if (bytes.size() < v2FixedBytes)
        return incomplete(int(v2FixedBytes - bytes.size()));
    if ((data[12] >> 4) != 2)
        return invalid(QStringLiteral("version %1 of the binary header").arg(data[12] >> 4));
    const int command = data[12] & 0x0f;
    if (command > 1)
        return invalid(QStringLiteral("unknown command %1").arg(command));
    // The length field leaves out the fixed part: 12 bytes of IPv4 addresses make a header of 28.
    // The bound is checked before asking for the rest, so an announced 65535 is never buffered.
    const int length = v2FixedBytes + qFromBigEndian<quint16>(data + 14);
    if (length > ProxyHeader::maxBytes)
        return invalid(QStringLiteral("header of %1 bytes, over %2").arg(length).arg(ProxyHeader::maxBytes));
    if (bytes.size() < length)
        return incomplete(int(length - bytes.size()));

    ProxyHeader::Result result;
    result.status = ProxyHeader::Result::Complete;
    result.length = length;
    const uchar family = data[13];
    const uchar *address = data + v2FixedBytes;
    const int addressBytes = length - v2FixedBytes;
    // 0x11 is TCP over IPv4, 0x21 TCP over IPv6.
    if (command == 0 || (family != 0x11 && family != 0x21)) {
        // The balancer's own connection, or one that is not TCP: no client to name.
        result.local = true;
    } else if (family == 0x11) {
        // Two addresses of 4 bytes and two ports of 2, source first, which puts the source port at
        // offset 8. Anything after them still counts in the header's length and is consumed
        // unread.
        if (addressBytes < 12)
            return invalid(QStringLiteral("IPv4 addresses cut short"));
        result.source = QHostAddress(qFromBigEndian<quint32>(address));
        result.sourcePort = qFromBigEndian<quint16>(address + 8);
    } else {
        // Here the addresses take 16 bytes each: 16 + 16 + 2 + 2 = 36, with the source port at 32.
        if (addressBytes < 36)
            return invalid(QStringLiteral("IPv6 addresses cut short"));
        result.source = QHostAddress(address);
        result.sourcePort = qFromBigEndian<quint16>(address + 32);
    }
    return result;
}

ProxyHeader::Result parseV1(const QByteArray &bytes)
{
    const qsizetype end = bytes.indexOf("\r\n");
    if (end < 0) {
        if (bytes.size() >= v1MaxBytes)
            return invalid(QStringLiteral("text header over %1 bytes").arg(v1MaxBytes));
        return incomplete(1); // byte by byte: the line's end is not known beforehand
    }
    const QList<QByteArray> words = bytes.first(end).split(' ');
    ProxyHeader::Result result;
    result.status = ProxyHeader::Result::Complete;
    result.length = int(end + 2);
    // Tested before the word count, because whatever follows UNKNOWN is ignored.
    if (words.size() >= 2 && words[1] == "UNKNOWN") {
        result.local = true;
        return result;
    }
    // The six words are PROXY, the family, source and destination address, source and destination
    // port; words[4] is thus the client's port.
    if (words.size() != 6 || (words[1] != "TCP4" && words[1] != "TCP6"))
        return invalid(QStringLiteral("malformed text header"));
    const QHostAddress source(QString::fromLatin1(words[2]));
    const bool v4 = words[1] == "TCP4";
    bool portOk = false;
    const uint port = words[4].toUInt(&portOk);
    // The address must be of the family announced, so "TCP4 ::1" fails. A port of 70000 fits the
    // uint, and would be cut by the cast below.
    if (source.isNull() || (source.protocol() == QAbstractSocket::IPv4Protocol) != v4 || !portOk || port > 65535)
        return invalid(QStringLiteral("malformed text header"));
    result.source = source;
    result.sourcePort = quint16(port);
    return result;
}

QString withPort(const QHostAddress &address, quint16 port)
{
    const QString host = address.toString();
    return QStringLiteral("%1:%2").arg(host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host)
        .arg(port);
}

} // namespace

// Returns 1 for a whole signature, -1 while the bytes may still become one, 0 when they cannot:
// "PROXY " gives 1, "PRO" -1 and "GET" 0.
int ProxyHeader::begins(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return -1;
    for (const QByteArray &signature : {v2Signature, v1Signature}) {
        if (startsLike(bytes, signature))
            return bytes.size() >= signature.size() ? 1 : -1;
    }
    return 0;
}

ProxyHeader::Result ProxyHeader::parse(const QByteArray &bytes)
{
    // Bytes that cannot begin a header fail at once instead of waiting for more; otherwise only
    // the missing ones are asked for, 11 after "PROX".
    if (bytes.size() < shortestBytes) {
        if (begins(bytes) == 0)
            return invalid(QStringLiteral("no header"));
        return incomplete(int(shortestBytes - bytes.size()));
    }
    if (startsLike(bytes, v2Signature))
        return parseV2(bytes);
    if (startsLike(bytes, v1Signature))
        return parseV1(bytes);
    return invalid(QStringLiteral("no header"));
}

ProxyIntake::ProxyIntake(qintptr descriptor, const QHostAddress &peer, quint16 port, bool trusted, int timeoutMs,
                         QObject *parent)
    : QObject(parent), m_descriptor(descriptor), m_peer(peer), m_port(port), m_trusted(trusted)
{
    m_notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this,
            m_trusted ? &ProxyIntake::readTrusted : &ProxyIntake::peekUntrusted);
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        refuse(m_trusted ? QStringLiteral("balancer's header not sent in time")
                         : QStringLiteral("nothing sent in time"));
    });
    // Runs over the whole intake and is not restarted by a read, so bytes trickling in do not
    // extend it.
    m_timeout.start(timeoutMs);
    m_again.setSingleShot(true);
    m_again.setInterval(againMs);
    connect(&m_again, &QTimer::timeout, this, [this] {
        m_notifier->setEnabled(true);
        peekUntrusted();
    });
}

ProxyIntake::~ProxyIntake()
{
    delete m_notifier; // before the descriptor it watches goes
    // Once done, the descriptor is passed on or closed, and its number may already belong to
    // another connection.
    if (!m_done)
        ::close(int(m_descriptor));
}

void ProxyIntake::readTrusted()
{
    for (;;) {
        const ProxyHeader::Result header = ProxyHeader::parse(m_bytes);
        if (header.status == ProxyHeader::Result::Invalid) {
            refuse(QStringLiteral("bad header from the balancer: ") + header.error);
            return;
        }
        if (header.status == ProxyHeader::Result::Complete) {
            m_notifier->setEnabled(false);
            m_timeout.stop();
            const QHostAddress peer = header.local ? m_peer : header.source;
            const quint16 port = header.local ? m_port : header.sourcePort;
            qCDebug(lcServer).noquote() << "balancer" << withPort(m_peer, m_port) << "forwards"
                                        << withPort(peer, port);
            m_done = true;
            emit ready(m_descriptor, peer, port);
            deleteLater();
            return;
        }
        const qsizetype had = m_bytes.size();
        // Reads no more than the parser asked for, so the client's first bytes stay in the socket
        // for the receiver of ready(). A binary IPv4 header arrives in steps of 15, 1 and 12.
        m_bytes.resize(had + header.wanted);
        const ssize_t got = ::recv(int(m_descriptor), m_bytes.data() + had, size_t(header.wanted), MSG_DONTWAIT);
        if (got <= 0) {
            // Takes back the room that was not filled, or the next parse would read it as received
            // bytes.
            m_bytes.resize(had);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return; // the rest comes later
            refuse(got == 0 ? QStringLiteral("closed by the balancer inside its header")
                            : QStringLiteral("read failed inside the balancer's header"));
            return;
        }
        m_bytes.resize(had + got);
    }
}

void ProxyIntake::peekUntrusted()
{
    // Enough for the longer signature, which has 12 bytes.
    char first[16];
    const ssize_t got = ::recv(int(m_descriptor), first, sizeof first, MSG_PEEK | MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    // A closed or failed connection is left to the connection's own handling.
    const int begun = got > 0 ? ProxyHeader::begins(QByteArray(first, int(got))) : 0;
    if (begun == 1) {
        refuse(QStringLiteral("balancer's header from an address not in trustedProxies"));
        return;
    }
    if (begun == -1) {
        // Only the start of what may be a header: the bytes stay unread, so wait a little
        // rather than be woken at once again.
        m_notifier->setEnabled(false);
        // The overall timeout keeps running, and ends a peer that sends nothing further.
        m_again.start();
        return;
    }
    m_notifier->setEnabled(false);
    m_timeout.stop();
    m_again.stop();
    m_done = true;
    emit ready(m_descriptor, m_peer, m_port);
    deleteLater();
}

void ProxyIntake::refuse(const QString &why)
{
    qCWarning(lcServer).noquote() << "connection from" << withPort(m_peer, m_port) << "refused (" + why + ")";
    m_notifier->setEnabled(false);
    m_timeout.stop();
    m_again.stop();
    // Keeps the destructor from closing the descriptor a second time.
    m_done = true;
    ::close(int(m_descriptor));
    emit refused();
    deleteLater();
}

} // namespace kdr
