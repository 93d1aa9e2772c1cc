#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>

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

// The server side of TLS from the certificate and key files; throws kdr::Exception naming
// the file at fault.
QSslConfiguration tlsConfiguration(const ServerSettings &settings);

} // namespace ServerSecurity
} // namespace kdr
