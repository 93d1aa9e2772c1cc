/*
 * Turns the [server] group of an ini file into the client's TLS and access key settings, and
 * either returns a complete set or throws. TLS is settled first, then the key, which comes from
 * the ini file itself or from a file of its own.
 */
#include "net/clientsecurity.h"

#include "core/exception.h"
#include "core/inifile.h"
#include "core/privatefile.h"

#include <QFileInfo>

namespace kdr {

ClientSecurity ClientSecurity::fromSettingsFile(const QString &path)
{
    ClientSecurity security;
    // A directory fails isFile() as well, so it gives the defaults just as a missing file does.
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
    if (ini.contains(inlineKey)) {
        // With the key inline the whole ini file is the secret, so its permissions are checked
        // before the key is taken from it.
        requirePrivateFile(path, QStringLiteral("configurações com a chave de acesso"));
        security.accessKey = ini.value(inlineKey).trimmed().toUtf8();
    } else if (ini.contains(keyFile)) {
        security.accessKey =
            readKeyFile(ini.path(keyFile, QString()), QStringLiteral("chave de acesso ao servidor de aplicação"));
    }
    return security;
}

} // namespace kdr
