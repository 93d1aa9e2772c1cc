#include "net/clientsecurity.h"

#include "core/exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <sys/stat.h>

namespace kdr {

namespace {

void requirePrivate(const QString &path, const QString &what)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        throw Exception(QStringLiteral("O arquivo %1 (%2) não existe ou não pode ser consultado. Corrija o caminho "
                                       "nas configurações do sistema.")
                            .arg(path, what));
    if ((info.st_mode & 077) != 0)
        throw Exception(QStringLiteral("O arquivo %1 (%2) pode ser lido ou alterado por outros usuários e por isso "
                                       "não foi usado. Restrinja-o ao dono com: chmod 600 %1")
                            .arg(path, what));
}

QString pathIn(const QSettings &ini, const QString &key)
{
    const QString path = ini.value(key).toString().trimmed();
    if (path.isEmpty())
        return path;
    return QFileInfo(path).isRelative() ? QFileInfo(ini.fileName()).dir().absoluteFilePath(path) : path;
}

QByteArray keyFromFile(const QString &path)
{
    const QString what = QStringLiteral("chave de acesso ao servidor de aplicação");
    requirePrivate(path, what);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Não foi possível ler a chave de acesso em %1 (%2).").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    const qsizetype newline = bytes.indexOf('\n');
    return (newline < 0 ? bytes : bytes.left(newline)).trimmed();
}

bool boolValue(const QSettings &ini, const QString &key)
{
    const QString text = ini.value(key).toString().trimmed().toLower();
    if (text.isEmpty() || text == QLatin1String("false") || text == QLatin1String("0") || text == QLatin1String("não"))
        return false;
    if (text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("sim"))
        return true;
    throw Exception(QStringLiteral("Configuração inválida em %1: \"%2\" deve ser true ou false.").arg(ini.fileName(), key));
}

} // namespace

ClientSecurity ClientSecurity::fromSettingsFile(const QString &path)
{
    ClientSecurity security;
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return security;
    const QSettings ini(path, QSettings::IniFormat);
    security.tls = boolValue(ini, QStringLiteral("server/tls"));
    security.caFile = pathIn(ini, QStringLiteral("server/caFile"));
    if (security.tls && security.caFile.isEmpty())
        throw Exception(QStringLiteral("Configuração incompleta em %1: com server/tls ligado, informe server/caFile com "
                                       "o certificado que assina o do servidor de aplicação.")
                            .arg(path));
    const QString inlineKey = QStringLiteral("server/accessKey");
    const QString keyFile = QStringLiteral("server/accessKeyFile");
    if (ini.contains(inlineKey) && ini.contains(keyFile))
        throw Exception(QStringLiteral("O arquivo de configuração %1 tem accessKey e accessKeyFile; deixe só um deles.")
                            .arg(path));
    if (ini.contains(inlineKey)) {
        requirePrivate(path, QStringLiteral("configurações com a chave de acesso"));
        security.accessKey = ini.value(inlineKey).toString().trimmed().toUtf8();
    } else if (ini.contains(keyFile)) {
        security.accessKey = keyFromFile(pathIn(ini, keyFile));
    }
    return security;
}

} // namespace kdr
