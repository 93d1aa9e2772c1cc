#include "serversecurity.h"

#include "core/boundedfile.h"
#include "core/exception.h"
#include "core/privatefile.h"
#include "serversettings.h"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

namespace kdr::ServerSecurity {

namespace {

// Certificates and keys are a few KiB; the bound keeps a wrong path (a device, a large file)
// from filling memory.
QByteArray readAll(const QString &path, const QString &what)
{
    return readBoundedFile(path, 1024 * 1024, what);
}

} // namespace

void requirePrivateFile(const QString &path, const QString &what)
{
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
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0 && !expected.isEmpty();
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
    const QSslKey ecKey = key.isNull() ? QSslKey(readAll(settings.tlsKeyFile, keyWhat), QSsl::Ec, QSsl::Pem) : key;
    if (ecKey.isNull())
        throw Exception(QStringLiteral("A chave privada TLS %1 não pôde ser lida. Use um arquivo PEM sem senha, "
                                       "RSA ou EC.")
                            .arg(settings.tlsKeyFile));

    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(ecKey);
    config.setPeerVerifyMode(QSslSocket::VerifyNone); // clients prove themselves with the access key
    config.setProtocol(QSsl::TlsV1_2OrLater);
    return config;
}

} // namespace kdr::ServerSecurity
