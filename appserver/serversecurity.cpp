#include "serversecurity.h"

#include "core/exception.h"
#include "serversettings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <sys/stat.h>

namespace kdr::ServerSecurity {

namespace {

QByteArray readAll(const QString &path, const QString &what)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Não foi possível ler %1 em %2 (%3). Verifique o caminho nas configurações do "
                                       "servidor e se o arquivo pertence ao usuário do servidor.")
                            .arg(what, path, file.errorString()));
    return file.readAll();
}

} // namespace

void requirePrivateFile(const QString &path, const QString &what)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        throw Exception(QStringLiteral("O arquivo %1 (%2) não existe ou não pode ser consultado. Verifique o caminho "
                                       "nas configurações do servidor.")
                            .arg(path, what));
    if ((info.st_mode & 077) != 0)
        throw Exception(QStringLiteral("O arquivo %1 (%2) pode ser lido ou alterado por outros usuários e por isso "
                                       "não foi usado. Restrinja-o ao dono com: chmod 600 %1")
                            .arg(path, what));
}

QByteArray readKeyFile(const QString &path)
{
    const QString what = QStringLiteral("chave de acesso");
    requirePrivateFile(path, what);
    const QByteArray bytes = readAll(path, what);
    const qsizetype newline = bytes.indexOf('\n');
    const QByteArray key = (newline < 0 ? bytes : bytes.left(newline)).trimmed();
    if (key.isEmpty())
        throw Exception(QStringLiteral("O arquivo da chave de acesso %1 está vazio. Escreva a chave na primeira linha.")
                            .arg(path));
    return key;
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
