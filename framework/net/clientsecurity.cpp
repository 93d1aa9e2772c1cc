/*
 * Turns the server settings of an INI file into the values a connection is made with, and throws
 * on half-filled or contradictory ones before any connection is tried. fromSettingsFile() reads
 * the TLS switch first, then the access key, and last hands the partly filled struct to
 * readCertificate(), which relies on the switch being set by then. Nothing here touches the
 * network.
 */
#include "net/clientsecurity.h"

#include "core/boundedfile.h"
#include "core/exception.h"
#include "core/inifile.h"
#include "core/privatefile.h"

#include <QFileInfo>

namespace kdr {

namespace {

// The desktop's own certificate and key, both or neither; the key is read as a secret.
void readCertificate(const IniFile &ini, ClientSecurity &security)
{
    const QString certificateKey = QStringLiteral("server/certificateFile");
    const QString keyKey = QStringLiteral("server/keyFile");
    const QString certificateFile = ini.path(certificateKey, QString());
    const QString keyFile = ini.path(keyKey, QString());
    if (certificateFile.isEmpty() && keyFile.isEmpty())
        return;
    // One file name without the other stops here, and so does a complete pair with TLS off, since
    // only the TLS handshake can present a certificate.
    if (certificateFile.isEmpty() || keyFile.isEmpty() || !security.tls)
        throw Exception(QStringLiteral("Configuração incompleta em %1: o certificado deste computador precisa de "
                                       "server/certificateFile e server/keyFile juntos, com server/tls ligado.")
                            .arg(ini.fileName()));
    // A certificate or key is a few KiB; the bound keeps a wrong path from filling memory.
    constexpr qint64 limit = 1024 * 1024;
    security.certificateChain = QSslCertificate::fromData(
        readBoundedFile(certificateFile, limit, QStringLiteral("certificado deste computador")), QSsl::Pem);
    if (security.certificateChain.isEmpty())
        throw Exception(QStringLiteral("O certificado deste computador %1 (server/certificateFile) não pôde ser lido. "
                                       "Use o arquivo PEM que o administrador do site emitiu para ele.")
                            .arg(certificateFile));
    const QString keyWhat = QStringLiteral("chave privada deste computador");
    // The check on who can read the file comes before its bytes are loaded.
    requirePrivateFile(keyFile, keyWhat);
    const QByteArray pem = readBoundedFile(keyFile, limit, keyWhat);
    // QSslKey has to be told the algorithm and comes out null when the PEM does not fit it, so EC
    // is tried first and RSA second. No passphrase is given, so an encrypted key ends up null and
    // is reported below.
    security.privateKey = QSslKey(pem, QSsl::Ec, QSsl::Pem);
    if (security.privateKey.isNull())
        security.privateKey = QSslKey(pem, QSsl::Rsa, QSsl::Pem);
    if (security.privateKey.isNull())
        throw Exception(QStringLiteral("A chave privada deste computador %1 (server/keyFile) não pôde ser lida. Use "
                                       "o arquivo PEM sem senha emitido com o certificado.")
                            .arg(keyFile));
}

} // namespace

ClientSecurity ClientSecurity::fromSettingsFile(const QString &path)
{
    ClientSecurity security;
    // Having no file is a normal case: TLS stays off, and no access key or certificate is set.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return security;
    const IniFile ini(path);
    security.tls = ini.flag(QStringLiteral("server/tls"), false);
    security.caFile = ini.path(QStringLiteral("server/caFile"), QString());
    if (security.tls && security.caFile.isEmpty())
        throw Exception(QStringLiteral("Configuração incompleta em %1: com server/tls ligado, informe server/caFile com "
                                       "o certificado que assina o do servidor de aplicação.")
                            .arg(path));
    const QString inlineKey = QStringLiteral("server/accessKey");
    const QString keyFile = QStringLiteral("server/accessKeyFile");
    if (ini.contains(inlineKey) && ini.contains(keyFile))
        throw Exception(QStringLiteral("O arquivo de configuração %1 tem accessKey e accessKeyFile; deixe só um deles.")
                            .arg(path));
    // An inline key makes the settings file itself a secret, so that file must pass the
    // private-file check. Blanks around the key are dropped: " abc " becomes "abc".
    if (ini.contains(inlineKey)) {
        requirePrivateFile(path, QStringLiteral("configurações com a chave de acesso"));
        security.accessKey = ini.value(inlineKey).trimmed().toUtf8();
    } else if (ini.contains(keyFile)) {
        security.accessKey =
            readKeyFile(ini.path(keyFile, QString()), QStringLiteral("chave de acesso ao servidor de aplicação"));
    }
    readCertificate(ini, security);
    return security;
}

} // namespace kdr
