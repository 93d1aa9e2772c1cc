#include "tlsprofile.h"

#include <QSslCipher>
#include <QStringList>

namespace kdr::ServerSecurity {

void applyTlsProfile(QSslConfiguration &config)
{
    config.setProtocol(QSsl::TlsV1_2OrLater);
    // TLS 1.3's suites are all AEAD with forward secrecy: OpenSSL keeps its own list for them.
    static const QStringList tls12{
        QStringLiteral("ECDHE-ECDSA-AES128-GCM-SHA256"), QStringLiteral("ECDHE-RSA-AES128-GCM-SHA256"),
        QStringLiteral("ECDHE-ECDSA-AES256-GCM-SHA384"), QStringLiteral("ECDHE-RSA-AES256-GCM-SHA384"),
        QStringLiteral("ECDHE-ECDSA-CHACHA20-POLY1305"), QStringLiteral("ECDHE-RSA-CHACHA20-POLY1305"),
    };
    QList<QSslCipher> ciphers;
    for (const QSslCipher &cipher : QSslConfiguration::supportedCiphers()) {
        if (cipher.protocol() == QSsl::TlsV1_3 || tls12.contains(cipher.name()))
            ciphers.append(cipher);
    }
    config.setCiphers(ciphers);
}

} // namespace kdr::ServerSecurity
