/*
 * Works out who a TLS client is from its certificate and whether to refuse it, and keeps the set
 * of revoked serials consulted for that. identify() fills a PeerIdentity, which who(), reason()
 * and message() turn into a one-line description, a short code and a text for the user. Serials
 * from the file and from certificates both pass through normalSerial(), so that they compare equal
 * as bytes. The set and the stamp of its file change together under one mutex, and a lookup first
 * rereads the file if the stamp differs.
 */
#include "peeridentity.h"

#include "core/boundedfile.h"
#include "core/exception.h"
#include "serverlog.h"

#include <QDateTime>
#include <QFile>
#include <QSslCertificate>
#include <QSslSocket>

#include <sys/stat.h>

namespace kdr {

QString PeerIdentity::who() const
{
    if (subject.isEmpty() && serial.isEmpty())
        return QStringLiteral("peer=%1 cert=-").arg(peer);
    // The subject is the CA's choice, yet it is kept to one quoted line all the same.
    QString shown = subject.left(64);
    for (QChar &c : shown) {
        if (c.category() == QChar::Other_Control || c == QLatin1Char('"') || c == QLatin1Char('\\'))
            c = QLatin1Char('?');
    }
    // One arg() call fills the three places in a single pass, so a subject containing "%3" is
    // shown as it is; chained calls would put the serial into it.
    return QStringLiteral("peer=%1 cert=\"%2\" serial=%3").arg(peer, shown, QString::fromLatin1(serial));
}

QString PeerIdentity::reason() const
{
    switch (refusal) {
    case Refusal::None: return {};
    case Refusal::Missing: return QStringLiteral("missing");
    case Refusal::Expired: return QStringLiteral("expired");
    case Refusal::NotYetValid: return QStringLiteral("not-yet-valid");
    case Refusal::ForeignCa: return QStringLiteral("foreign-ca");
    case Refusal::Revoked: return QStringLiteral("revoked");
    }
    return {};
}

QString PeerIdentity::message() const
{
    switch (refusal) {
    case Refusal::None: return {};
    case Refusal::Missing:
        return QStringLiteral("Este servidor de aplicação só atende computadores com certificado do site, e este não "
                              "enviou nenhum. Informe certificateFile e keyFile no grupo [server] das configurações.");
    case Refusal::Expired:
        return QStringLiteral("O certificado deste computador venceu e o servidor de aplicação recusou a conexão. "
                              "Peça ao administrador do site um certificado novo.");
    case Refusal::NotYetValid:
        return QStringLiteral("O certificado deste computador ainda não vale e o servidor de aplicação recusou a "
                              "conexão. Confira o relógio deste computador e o do servidor.");
    case Refusal::ForeignCa:
        return QStringLiteral("O certificado deste computador não foi emitido pela autoridade certificadora do site "
                              "e o servidor de aplicação recusou a conexão. Peça ao administrador do site um "
                              "certificado emitido por ela.");
    case Refusal::Revoked:
        return QStringLiteral("O certificado deste computador foi revogado e o servidor de aplicação recusou a "
                              "conexão. Peça ao administrador do site um certificado novo.");
    }
    return {};
}

RevocationList::RevocationList(QString path) : m_path(std::move(path))
{
    QMutexLocker lock(&m_mutex);
    // A failure here throws out of the constructor, so no list exists without one complete first
    // reading.
    reloadLocked(true);
}

// Lowering the case first lets "SERIAL=" match too: "serial=0A:1B" becomes "0a:1b", then "0a1b",
// then "a1b". Anything else that is not a hex digit, an inner space included, gives an empty
// result.
QByteArray RevocationList::normalSerial(QByteArrayView text)
{
    QByteArray serial = text.trimmed().toByteArray().toLower();
    if (serial.startsWith("serial="))
        serial.remove(0, 7);
    serial.replace(':', QByteArray());
    for (const char c : std::as_const(serial)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return {};
    }
    qsizetype zeros = 0;
    // Stops short of the last digit, so "0000" becomes "0" and not the empty text that means
    // invalid.
    while (zeros < serial.size() - 1 && serial.at(zeros) == '0')
        ++zeros;
    return serial.mid(zeros);
}

// Modification time in nanoseconds, size and inode: a file renamed over the old one shows by its
// inode even if time and size agree. When stat fails the result is a default Stamp.
RevocationList::Stamp RevocationList::stampOf(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec, qint64(info.st_size),
            quint64(info.st_ino)};
}

QSet<QByteArray> RevocationList::read() const
{
    const QByteArray bytes = readBoundedFile(m_path, 16 * 1024 * 1024, QStringLiteral("certificados revogados"));
    QSet<QByteArray> serials;
    // Blank and comment lines count too, so the number in the error matches the line in an editor.
    int number = 0;
    for (QByteArray line : bytes.split('\n')) {
        ++number;
        const qsizetype hash = line.indexOf('#');
        if (hash >= 0)
            line.truncate(hash);
        if (line.trimmed().isEmpty())
            continue;
        const QByteArray serial = normalSerial(line);
        // One bad line rejects the whole file, so a partly read list is never returned.
        if (serial.isEmpty())
            throw Exception(QStringLiteral("A linha %1 de %2 (certificados revogados) não é um número de série. "
                                           "Escreva um por linha, em hexadecimal, como o mostra openssl x509 "
                                           "-noout -serial.")
                                .arg(number)
                                .arg(m_path));
        serials.insert(serial);
    }
    return serials;
}

// The caller holds m_mutex. The stamp is taken before reading: if the file changes meanwhile, the
// stored stamp is the older one and the next contains() reads again. Taken afterwards, it could
// mark old contents as current.
void RevocationList::reloadLocked(bool atStart)
{
    const Stamp stamp = stampOf(m_path);
    try {
        m_serials = read();
        m_stamp = stamp;
        qCInfo(lcServer).noquote() << "revoked certificates read from" << m_path << "-" << m_serials.size()
                                   << "serials";
    } catch (const Exception &e) {
        // At the start there is no earlier set to fall back on.
        if (atStart)
            throw;
        // Not read again until it changes once more, so the log says it once per change.
        m_stamp = stamp;
        qCCritical(lcServer).noquote() << "revoked certificates NOT read again, the" << m_serials.size()
                                       << "serials read before still hold:" << e.message();
    }
}

// Expects serial as normalSerial() leaves it. The file is checked at each call, so an edited list
// takes effect without a signal.
bool RevocationList::contains(const QByteArray &serial)
{
    QMutexLocker lock(&m_mutex);
    if (!(stampOf(m_path) == m_stamp))
        reloadLocked(false);
    return m_serials.contains(serial);
}

// Reads even when the stamp is unchanged; a kdr::Exception from reading is logged and not passed
// on.
void RevocationList::reload()
{
    QMutexLocker lock(&m_mutex);
    reloadLocked(false);
}

PeerIdentity identify(const QSslSocket &socket, const QList<QSslError> &errors, RevocationList *revoked,
                      const QString &peer)
{
    PeerIdentity identity;
    identity.peer = peer;
    const QSslCertificate certificate = socket.peerCertificate();
    if (certificate.isNull()) {
        identity.refusal = PeerIdentity::Refusal::Missing;
        return identity;
    }
    const QStringList names = certificate.subjectInfo(QSslCertificate::CommonName);
    identity.subject = names.isEmpty() ? certificate.subjectDisplayName() : names.constFirst();
    identity.serial = RevocationList::normalSerial(certificate.serialNumber());
    // A date error does not end the loop, because a later fault of the chain must override it:
    // expired followed by self-signed gives ForeignCa. Among the other cases the last one listed
    // wins.
    for (const QSslError &error : errors) {
        switch (error.error()) {
        case QSslError::CertificateExpired:
            identity.refusal = PeerIdentity::Refusal::Expired;
            break;
        case QSslError::CertificateNotYetValid:
            identity.refusal = PeerIdentity::Refusal::NotYetValid;
            break;
        case QSslError::NoPeerCertificate:
            identity.refusal = PeerIdentity::Refusal::Missing;
            break;
        default:
            // Any other fault of the chain means the site's CA does not vouch for it.
            identity.refusal = PeerIdentity::Refusal::ForeignCa;
            return identity;
        }
    }
    // Out of its dates: no need to ask the list as well.
    if (identity.refusal != PeerIdentity::Refusal::None)
        return identity;
    // A null list means that no revocation is checked.
    if (revoked && revoked->contains(identity.serial))
        identity.refusal = PeerIdentity::Refusal::Revoked;
    return identity;
}

} // namespace kdr
