#pragma once

#include "core/export.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace kdr {

// How the client reaches the application server: over TLS, checking the server's
// certificate against a CA file, and with the access key "open" carries. The key is never
// logged or shown.
struct KDR_EXPORT ClientSecurity
{
    bool tls = false;
    QString caFile;       // PEM with the CA (or the server's own certificate) to trust
    QByteArray accessKey; // empty: none sent
    // This desktop's own certificate (and the intermediates after it) and its key, shown in
    // the TLS handshake; empty: none.
    QList<QSslCertificate> certificateChain;
    QSslKey privateKey;

    // The [server] group of a host settings file: tls, caFile, accessKey or accessKeyFile,
    // certificateFile and keyFile. A file holding a key must be readable by its owner only.
    // A missing path gives the defaults; anything wrong throws kdr::Exception naming the
    // file and the key.
    static ClientSecurity fromSettingsFile(const QString &path);
};

} // namespace kdr
