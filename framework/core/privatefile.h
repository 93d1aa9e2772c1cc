#pragma once

#include <QByteArray>
#include <QString>

namespace kdr {

// A file that holds a secret (an access key, a TLS private key, settings with a key in them)
// is used only when it is a regular file that its owner alone may read or change. Throws
// kdr::Exception naming the file and what it holds (`what`) otherwise: missing, a folder,
// or open to group or others (with the chmod that fixes it).
void requirePrivateFile(const QString &path, const QString &what);

// An access key: the first line of a private file, trimmed. Throws kdr::Exception naming the
// file when it is not private, cannot be read, is larger than a key file can be, or is empty.
QByteArray readKeyFile(const QString &path, const QString &what);

} // namespace kdr
