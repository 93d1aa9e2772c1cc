/*
 * Builds the server's settings from an INI file and the command line, throwing Exception with
 * Portuguese text for the user when they do not fit together. fromArguments is the whole path: it
 * parses the options, reads the file through fromFile, lays the command line's choices over it and
 * calls checkSecurity last, once the listen address and requireKey are final. fromFile checks only
 * what the file can settle by itself, such as settings that need one another.
 */
#include "serversettings.h"

#include "core/exception.h"
#include "core/hostport.h"
#include "core/inifile.h"
#include "serversecurity.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>

namespace kdr {

namespace {

// Looked for beside the executable when --settings is not given; then its absence is no error.
const QString defaultFileName = QStringLiteral("kdr-appserver.ini");

// The key written in the settings file itself, or in a file of its own; either must be
// readable by the server's user only.
void readSecurity(const IniFile &ini, ServerSettings *settings)
{
    const QString inlineKey = QStringLiteral("server/accessKey");
    const QString keyFile = QStringLiteral("server/accessKeyFile");
    // The two could hold different keys, so neither is quietly preferred.
    if (ini.contains(inlineKey) && ini.contains(keyFile))
        throw Exception(QStringLiteral("O arquivo de configuração %1 tem accessKey e accessKeyFile; deixe só um deles.")
                            .arg(ini.fileName()));
    if (ini.contains(inlineKey)) {
        // With the key inline, the settings file is itself a secret, so its own permissions are
        // checked before the value is taken.
        ServerSecurity::requirePrivateFile(ini.fileName(),
                                           QStringLiteral("configurações com a chave de acesso"));
        settings->accessKey = ini.value(inlineKey).trimmed().toUtf8();
        // checkSecurity takes an empty accessKey to mean that no key was set, so a blank value in
        // the file is refused here instead of passing for that.
        if (settings->accessKey.isEmpty())
            throw Exception(QStringLiteral("A chave de acesso em %1 (server/accessKey) está vazia. Informe-a ou "
                                           "retire a chave.")
                                .arg(ini.fileName()));
    } else if (ini.contains(keyFile)) {
        settings->accessKey = ServerSecurity::readKeyFile(ini.path(keyFile, QString()));
    }
    settings->tlsCertificateFile = ini.path(QStringLiteral("server/tlsCertificate"), QString());
    settings->tlsKeyFile = ini.path(QStringLiteral("server/tlsKey"), QString());
    if (settings->tlsCertificateFile.isEmpty() != settings->tlsKeyFile.isEmpty())
        throw Exception(QStringLiteral("O arquivo de configuração %1 precisa de tlsCertificate e tlsKey juntos, para "
                                       "usar TLS, ou de nenhum dos dois.")
                            .arg(ini.fileName()));
    settings->tlsClientCaFile = ini.path(QStringLiteral("server/tlsClientCa"), QString());
    settings->revokedFile = ini.path(QStringLiteral("server/revokedCertificates"), QString());
    // The options build on one another: revokedCertificates needs tlsClientCa, which needs
    // tlsCertificate, which by the check above comes with tlsKey. Past these checks a client CA
    // path therefore implies a complete TLS pair.
    if (!settings->tlsClientCaFile.isEmpty() && settings->tlsCertificateFile.isEmpty())
        throw Exception(QStringLiteral("O arquivo de configuração %1 tem tlsClientCa sem TLS: informe também "
                                       "tlsCertificate e tlsKey, ou retire tlsClientCa.")
                            .arg(ini.fileName()));
    if (!settings->revokedFile.isEmpty() && settings->tlsClientCaFile.isEmpty())
        throw Exception(QStringLiteral("O arquivo de configuração %1 tem revokedCertificates sem tlsClientCa: a lista "
                                       "de revogados só vale com certificados nos computadores. Informe tlsClientCa "
                                       "ou retire revokedCertificates.")
                            .arg(ini.fileName()));
    settings->requireKey = ini.flag(QStringLiteral("server/requireKey"), settings->requireKey);
}

} // namespace

void ServerSettings::checkSecurity() const
{
    // Three cases follow. Loopback without requireKey returns with nothing checked; loopback with
    // it needs a key or client certificates, and TLS; any other address needs those, and a key
    // given there must be strong too. Text that is not an IP address gives a null QHostAddress,
    // which is not loopback and so falls under the strictest case.
    const bool loopback = QHostAddress(listenHost).isLoopback();
    if (loopback && !requireKey)
        return;
    // Goes into each message below, so that the user learns whether the option or the address
    // brought the demand.
    const QString why = loopback ? QStringLiteral("com --require-key")
                                 : QStringLiteral("para escutar em %1, fora desta máquina,").arg(listenHost);
    if (accessKey.isEmpty() && !clientCertificatesRequired())
        throw Exception(QStringLiteral("O servidor %1 exige uma chave de acesso ou certificados nos computadores. "
                                       "Informe accessKeyFile (ou accessKey), ou tlsClientCa, no grupo [server] das "
                                       "configurações.")
                            .arg(why));
    if (!tlsEnabled())
        throw Exception(QStringLiteral("O servidor %1 exige TLS. Informe tlsCertificate e tlsKey no grupo [server] "
                                       "das configurações.")
                            .arg(why));
    // A short key is found by guessing even at the pace the key guard allows.
    const int bits = ServerSecurity::keyStrengthBits(accessKey);
    // Not asked on loopback, nor when client certificates stand in for the key. With enough
    // different characters, 31 hex characters make 124 bits and are refused, 32 make 128 and pass;
    // of digits alone, 38 make 126 and 39 make 129.
    if (!loopback && !accessKey.isEmpty() && bits < ServerSecurity::minimumKeyBits)
        throw Exception(QStringLiteral("O servidor %1 exige uma chave de acesso de pelo menos %2 bits ao acaso, como "
                                       "32 caracteres hexadecimais; a de accessKey ou accessKeyFile vale cerca de %3 "
                                       "bits e por isso não foi usada. Gere uma nova, por exemplo com: openssl rand "
                                       "-hex 32, e use-a no servidor e nos computadores dos usuários.")
                            .arg(why)
                            .arg(ServerSecurity::minimumKeyBits)
                            .arg(bits));
}

void ServerSettings::parseListen(const QString &text, const QString &source, QString *host, quint16 *port)
{
    const std::optional<HostPort> address = splitHostPort(text);
    // QHostAddress reads numeric addresses and looks no names up, so a host name is refused. host
    // and port are written only after the check, so a throw leaves both as they were.
    if (!address || QHostAddress(address->host).isNull())
        throw Exception(QStringLiteral("Endereço de escuta inválido em %1: \"%2\". Escreva ENDEREÇO:PORTA com um "
                                       "endereço IP, por exemplo 127.0.0.1:7031 ou [::1]:7031 (porta 0 escolhe uma "
                                       "livre).")
                            .arg(source, text));
    *host = address->host;
    *port = address->port;
}

ServerSettings ServerSettings::fromFile(const QString &path)
{
    // The readers below get a field's present value as their default, so a key absent from the
    // file keeps the built-in one. checkSecurity is not called here because the command line may
    // still change the address or demand a key.
    ServerSettings settings;
    const IniFile ini(path);
    const QString listen = ini.value(QStringLiteral("server/listen"));
    // No listen key, or an empty one, leaves the built-in address and port.
    if (!listen.isEmpty()) {
        try {
            parseListen(listen, ini.source(QStringLiteral("server/listen")), &settings.listenHost,
                        &settings.listenPort);
        } catch (const Exception &) {
            // The message of the command line repeats the text; one of the file must not.
            throw Exception(QStringLiteral("Endereço de escuta inválido em %1. Escreva ENDEREÇO:PORTA com um endereço "
                                           "IP, por exemplo 127.0.0.1:7031 ou [::1]:7031.")
                                .arg(ini.source(QStringLiteral("server/listen"))));
        }
    }
    settings.workers = ini.number(QStringLiteral("server/workers"), settings.workers, 1, 256);
    // The upper bound of 1 GiB, 2^30, fits in an int, which the casts here and for the budget
    // depend on.
    settings.maxRequestBytes = ini.number(QStringLiteral("server/maxRequestBytes"), int(settings.maxRequestBytes),
                                          1024, 1024 * 1024 * 1024);
    // Unset, the budget grows with the line bound, so that one line of the largest size fits.
    settings.requestBudgetBytes = ini.number(QStringLiteral("server/requestBudgetBytes"),
                                             int(qMax(settings.requestBudgetBytes, settings.maxRequestBytes)), 1024,
                                             1024 * 1024 * 1024);
    // Can trip only when the file sets a budget, since the default passed above is the larger of
    // the two. A maxRequestBytes of 4096 with a budget of 2048 is refused, for example.
    if (settings.requestBudgetBytes < settings.maxRequestBytes)
        throw Exception(QStringLiteral("Configuração inválida em %1: \"server/requestBudgetBytes\" (%2) deve ser pelo "
                                       "menos \"server/maxRequestBytes\" (%3), senão nem uma requisição do maior "
                                       "tamanho aceito caberia.")
                            .arg(path)
                            .arg(settings.requestBudgetBytes)
                            .arg(settings.maxRequestBytes));
    settings.maxConnectionsPerPeer = ini.number(QStringLiteral("server/maxConnectionsPerPeer"),
                                                settings.maxConnectionsPerPeer, 0, 1000000);
    settings.idleTimeoutSeconds = ini.number(QStringLiteral("server/idleTimeoutSeconds"),
                                             settings.idleTimeoutSeconds, 0, 7 * 24 * 3600);
    settings.lineTimeoutSeconds = ini.number(QStringLiteral("server/lineTimeoutSeconds"),
                                             settings.lineTimeoutSeconds, 0, 3600);
    const QString proxies = ini.value(QStringLiteral("server/trustedProxies"));
    // Skipping empty parts lets a doubled or trailing comma pass, but a part of blanks alone is
    // not empty: it trims to nothing, makes a null address and throws.
    for (const QString &item : proxies.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QHostAddress address(item.trimmed());
        if (address.isNull())
            throw Exception(QStringLiteral("Endereço inválido \"%1\" em %2. Escreva os endereços IP dos balanceadores "
                                           "separados por vírgula, por exemplo 10.0.0.5,10.0.0.6.")
                                .arg(item.trimmed(), ini.source(QStringLiteral("server/trustedProxies"))));
        settings.trustedProxies.append(address);
    }
    readSecurity(ini, &settings);
    settings.database.read(ini);
    return settings;
}

ServerSettings ServerSettings::fromArguments(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Servidor de aplicação do sistema."));
    parser.addHelpOption();
    const QCommandLineOption settingsOption(QStringLiteral("settings"),
                                            QStringLiteral("Arquivo de configuração (INI)."), QStringLiteral("FILE"));
    const QCommandLineOption listenOption(QStringLiteral("listen"),
                                          QStringLiteral("Endereço e porta de escuta (127.0.0.1:7031)."),
                                          QStringLiteral("HOST:PORT"));
    const QCommandLineOption databaseOption(QStringLiteral("database"),
                                            QStringLiteral("Arquivo do banco SQLite (criado se não existir)."),
                                            QStringLiteral("PATH"));
    const QCommandLineOption databaseSettingsOption(
        QStringLiteral("database-settings"),
        QStringLiteral("Arquivo de configuração (INI) cujo grupo [database] diz o banco de dados, no lugar do de "
                       "--settings; o kdr-host passa o seu ao servidor local."),
        QStringLiteral("FILE"));
    const QCommandLineOption requireKeyOption(
        QStringLiteral("require-key"), QStringLiteral("Exige chave de acesso e TLS também no endereço local."));
    parser.addOptions({settingsOption, listenOption, databaseOption, databaseSettingsOption, requireKeyOption});
    // parse, not process, because process would print the error and end the program itself; here a
    // bad command line becomes an Exception for the caller. The first argument is taken as the
    // program name and skipped.
    if (!parser.parse(arguments)) {
        // Checked first because an unknown option has a name to show; what is left, such as an
        // option without its value, goes by errorText.
        if (!parser.unknownOptionNames().isEmpty())
            throw Exception(QStringLiteral("Opção desconhecida: %1. Use --help para ver as opções.")
                                .arg(parser.unknownOptionNames().constFirst()));
        throw Exception(QStringLiteral("Linha de comando incompleta (%1). Use --help para ver as opções.")
                            .arg(parser.errorText()));
    }
    // showHelp ends the process with code 0 and does not return, so neither a settings file nor a
    // database is needed to see the help.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    // A forgotten pair of dashes leaves words here; ignoring them would start the server without
    // what the user asked for.
    if (!parser.positionalArguments().isEmpty())
        throw Exception(QStringLiteral("Argumento não reconhecido: %1. Use --help para ver as opções.")
                            .arg(parser.positionalArguments().constFirst()));

    ServerSettings settings;
    // A file named by --settings must exist, while the one beside the executable is optional. With
    // neither, the built-in values stand until the options below.
    if (parser.isSet(settingsOption)) {
        const QString path = parser.value(settingsOption);
        if (!QFileInfo(path).isFile())
            throw Exception(QStringLiteral("O arquivo de configuração %1 não existe. Corrija o caminho em --settings.")
                                .arg(path));
        settings = fromFile(path);
    } else {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(defaultFileName);
        if (QFileInfo(beside).isFile())
            settings = fromFile(beside);
    }
    if (parser.isSet(listenOption))
        parseListen(parser.value(listenOption), QStringLiteral("--listen"), &settings.listenHost,
                    &settings.listenPort);
    if (parser.isSet(databaseSettingsOption)) {
        const QString path = parser.value(databaseSettingsOption);
        if (!QFileInfo(path).isFile())
            throw Exception(QStringLiteral("O arquivo de configuração %1 não existe. Corrija o caminho em "
                                           "--database-settings.")
                                .arg(path));
        // The whole group, not laid over that of --settings: a password source of one file
        // and a server of the other would be a database neither names.
        settings.database = DbSettings();
        settings.database.read(IniFile(path));
    }
    // Comes after --database-settings, so its path wins over that file's too; the driver stays as
    // it was. The absolute form ties a relative path to the directory the server started in.
    if (parser.isSet(databaseOption))
        settings.database.path = QFileInfo(parser.value(databaseOption)).absoluteFilePath();
    // Only the sqlite driver is held to having a path.
    if (settings.database.driver == QLatin1String("sqlite") && settings.database.path.isEmpty())
        throw Exception(QStringLiteral("Nenhum banco de dados foi configurado. Informe --database CAMINHO ou a chave "
                                       "path do grupo [database] no arquivo de configuração."));
    // The option can only turn the demand on; leaving it out keeps a requireKey from the file.
    if (parser.isSet(requireKeyOption))
        settings.requireKey = true;
    settings.checkSecurity();
    return settings;
}

} // namespace kdr
