#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSslConfiguration>
#include <QString>

#include <functional>

class QHostAddress;

namespace kdr {

struct ServerSettings;

// The server's secrets: the access key clients send in "open" and the TLS certificate and
// key. Files holding a secret must be readable by their owner only.
namespace ServerSecurity {

// Throws kdr::Exception when group or others have any access to the file (mode & 077), so a
// secret that others can already read is never put to use.
void requirePrivateFile(const QString &path, const QString &what);

// The first line of a private file, trimmed; throws kdr::Exception naming the file.
QByteArray readKeyFile(const QString &path);

// Compares in time that depends on neither the contents nor where they differ: both sides
// are hashed first, so even the length of the expected key stays hidden.
bool keysMatch(const QByteArray &given, const QByteArray &expected);

// What a guesser would have to search, from the kinds of character the key uses (digits,
// hex, letters of one case or both, anything else) and its length.
int keyStrengthBits(const QByteArray &key);
inline constexpr int minimumKeyBits = 128;

// Wrong access keys cost the peer address that sends them time. Each address has a count of
// wrong keys that drains by one every forgiveMs. The answer to a wrong key waits the longer
// the fuller the count; once it is full, "open" from that address is refused without the key
// being looked at, until the count drains. Other addresses are never affected. One guard
// serves all the workers; it may be used from any thread.
class KeyGuard
{
public:
    struct Limits
    {
        int allowed = 8;         // wrong keys counted before refusing
        int forgiveMs = 10000;   // one wrong key forgotten this often
        int firstDelayMs = 100;  // the first wrong key waits this long, each next one twice as long,
        int maxDelayMs = 3200;   // up to this: below the clients' default wait for "open"
    };
    struct Admission
    {
        bool refused = false;
        int retrySeconds = 0; // when refused: until a key is compared again
        int delayMs = 0;      // when the key proves wrong: how long its answer waits
    };
    using Clock = std::function<qint64()>; // monotonic milliseconds

    KeyGuard();
    // An empty clock is the monotonic clock.
    KeyGuard(const Limits &limits, Clock clock);

    // Before a key from peer is compared: counts it as wrong already, so that attempts
    // racing on several connections are bounded too, unless the count is full.
    Admission admit(const QHostAddress &peer);
    // The admitted key was right: it is taken off the count again.
    void rightKey(const QHostAddress &peer);

private:
    struct Entry
    {
        double count = 0;
        qint64 at = 0; // when count was last drained
    };
    static QByteArray bucketOf(const QHostAddress &peer);
    double drained(Entry &entry, qint64 now) const;
    void prune(qint64 now);

    Limits m_limits;
    Clock m_clock;
    QMutex m_mutex;
    QHash<QByteArray, Entry> m_peers;
    qsizetype m_pruneAt = 1024;
};

// The server side of TLS from the certificate and key files, proven at start: the
// certificates must be valid today and the key must be the certificate's, shown by one
// handshake with itself on loopback. With tlsClientCa, each client is asked for a certificate
// checked against that CA alone. Throws kdr::Exception naming the file at fault.
QSslConfiguration tlsConfiguration(const ServerSettings &settings);

} // namespace ServerSecurity
} // namespace kdr
