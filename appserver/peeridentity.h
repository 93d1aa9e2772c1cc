#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QSslError>
#include <QString>

class QSslSocket;

namespace kdr {

// Who is behind a connection, as the audit line names it, and why the server will not take
// the desktop's certificate, when it will not. Without certificates asked (no tlsClientCa)
// only the address is known and nothing is refused here.
struct PeerIdentity
{
    enum class Refusal { None, Missing, Expired, NotYetValid, ForeignCa, Revoked };

    QString peer;       // "address:port"
    QString subject;    // the certificate's common name; empty without one
    QByteArray serial;  // lower-case hex, no separators, no leading zeros
    Refusal refusal = Refusal::None;

    // The audit line's "who": peer, and the certificate when there is one.
    QString who() const;
    // For error.data.reason: "missing", "expired", "not-yet-valid", "foreign-ca", "revoked".
    QString reason() const;
    // The Portuguese text of the refusal, what the desktop shows when it has none of its own.
    QString message() const;
};

// The serial numbers of revoked desktop certificates: a text file of one serial a line, in
// hex as `openssl x509 -serial` prints it ("serial=" and colons may stay), '#' starting a
// comment. It is read again, before the next connection is judged, whenever it changes
// (its time, size or inode) and on reload(), so revoking needs no restart. May be used from
// any thread.
class RevocationList
{
public:
    // Throws kdr::Exception naming the file and the line when it cannot be read.
    explicit RevocationList(QString path);

    bool contains(const QByteArray &serial);
    // Reads the file now, changed or not (SIGHUP). A file that has become unreadable keeps
    // the serials read last and says so in the log: a half-written list never un-revokes.
    void reload();

    // "serial=0A:1B" or "0a1b" to "a1b"; empty when text is not a serial.
    static QByteArray normalSerial(QByteArrayView text);

private:
    struct Stamp
    {
        qint64 mtimeNs = -1;
        qint64 size = -1;
        quint64 inode = 0;
        bool operator==(const Stamp &) const = default;
    };
    static Stamp stampOf(const QString &path);
    QSet<QByteArray> read() const; // throws kdr::Exception
    void reloadLocked(bool atStart);

    QString m_path;
    QMutex m_mutex;
    Stamp m_stamp;
    QSet<QByteArray> m_serials;
};

// Judges the certificate a desktop sent in the handshake just finished: errors are those the
// TLS library found checking it against the site's CA (ignored so that the refusal can be
// told in words at "open"), revoked the site's list or null.
PeerIdentity identify(const QSslSocket &socket, const QList<QSslError> &errors, RevocationList *revoked,
                      const QString &peer);

} // namespace kdr
