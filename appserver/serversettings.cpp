#include "serversettings.h"

#include "core/exception.h"
#include "serversecurity.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>

namespace kdr {

namespace {

const QString defaultFileName = QStringLiteral("kdr-appserver.ini");

int intKey(const QSettings &ini, const QString &key, int fallback, int min, int max)
{
    const QVariant value = ini.value(key);
    if (!value.isValid())
        return fallback;
    bool ok = false;
    const qint64 number = value.toString().trimmed().toLongLong(&ok);
    if (!ok || number < min || number > max)
        throw Exception(QStringLiteral("Configuração inválida em %1: \"%2\" deve ser um número inteiro de %3 a %4 "
                                       "(está \"%5\").")
                            .arg(ini.fileName(), key)
                            .arg(min)
                            .arg(max)
                            .arg(value.toString()));
    return int(number);
}

QString pathKey(const QSettings &ini, const QString &key, const QString &fallback)
{
    const QString path = ini.value(key, fallback).toString();
    if (path.isEmpty())
        return path;
    return QFileInfo(path).isRelative() ? QFileInfo(ini.fileName()).dir().absoluteFilePath(path) : path;
}

void readDatabase(const QSettings &ini, DbSettings *db)
{
    db->driver = ini.value(QStringLiteral("database/driver"), db->driver).toString();
    db->path = pathKey(ini, QStringLiteral("database/path"), db->path);
    db->host = ini.value(QStringLiteral("database/host"), db->host).toString();
    db->port = intKey(ini, QStringLiteral("database/port"), db->port, 0, 65535);
    db->database = ini.value(QStringLiteral("database/name"), db->database).toString();
    db->user = ini.value(QStringLiteral("database/user"), db->user).toString();
    db->passwordEnv = ini.value(QStringLiteral("database/passwordEnv"), db->passwordEnv).toString();
    db->passwordFile = pathKey(ini, QStringLiteral("database/passwordFile"), db->passwordFile);
}

bool boolKey(const QSettings &ini, const QString &key, bool fallback)
{
    const QVariant value = ini.value(key);
    if (!value.isValid())
        return fallback;
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    throw Exception(QStringLiteral("Configuração inválida em %1: \"%2\" deve ser true ou false (está \"%3\").")
                        .arg(ini.fileName(), key, value.toString()));
}

// The key written in the settings file itself, or in a file of its own; either must be
// readable by the server's user only.
void readSecurity(const QSettings &ini, ServerSettings *settings)
{
    const QString inlineKey = QStringLiteral("server/accessKey");
    const QString keyFile = QStringLiteral("server/accessKeyFile");
    if (ini.contains(inlineKey) && ini.contains(keyFile))
        throw Exception(QStringLiteral("O arquivo de configuração %1 tem accessKey e accessKeyFile; deixe só um deles.")
                            .arg(ini.fileName()));
    if (ini.contains(inlineKey)) {
        ServerSecurity::requirePrivateFile(ini.fileName(),
                                           QStringLiteral("configurações com a chave de acesso"));
        settings->accessKey = ini.value(inlineKey).toString().trimmed().toUtf8();
        if (settings->accessKey.isEmpty())
            throw Exception(QStringLiteral("A chave de acesso em %1 (server/accessKey) está vazia. Informe-a ou "
                                           "retire a chave.")
                                .arg(ini.fileName()));
    } else if (ini.contains(keyFile)) {
        settings->accessKey = ServerSecurity::readKeyFile(pathKey(ini, keyFile, QString()));
    }
    settings->tlsCertificateFile = pathKey(ini, QStringLiteral("server/tlsCertificate"), QString());
    settings->tlsKeyFile = pathKey(ini, QStringLiteral("server/tlsKey"), QString());
    if (settings->tlsCertificateFile.isEmpty() != settings->tlsKeyFile.isEmpty())
        throw Exception(QStringLiteral("O arquivo de configuração %1 precisa de tlsCertificate e tlsKey juntos, para "
                                       "usar TLS, ou de nenhum dos dois.")
                            .arg(ini.fileName()));
    settings->requireKey = boolKey(ini, QStringLiteral("server/requireKey"), settings->requireKey);
}

} // namespace

void ServerSettings::checkSecurity() const
{
    const bool loopback = QHostAddress(listenHost).isLoopback();
    if (loopback && !requireKey)
        return;
    const QString why = loopback ? QStringLiteral("com --require-key")
                                 : QStringLiteral("para escutar em %1, fora desta máquina,").arg(listenHost);
    if (accessKey.isEmpty())
        throw Exception(QStringLiteral("O servidor %1 exige uma chave de acesso. Informe accessKeyFile (ou "
                                       "accessKey) no grupo [server] das configurações.")
                            .arg(why));
    if (!tlsEnabled())
        throw Exception(QStringLiteral("O servidor %1 exige TLS. Informe tlsCertificate e tlsKey no grupo [server] "
                                       "das configurações.")
                            .arg(why));
}

void ServerSettings::parseListen(const QString &text, const QString &source, QString *host, quint16 *port)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    QString hostPart = text.left(colon).trimmed();
    if (hostPart.startsWith(QLatin1Char('[')) && hostPart.endsWith(QLatin1Char(']')))
        hostPart = hostPart.mid(1, hostPart.size() - 2);
    bool ok = false;
    const uint number = text.mid(colon + 1).trimmed().toUInt(&ok);
    if (colon <= 0 || !ok || number > 65535 || QHostAddress(hostPart).isNull())
        throw Exception(QStringLiteral("Endereço de escuta inválido em %1: \"%2\". Escreva ENDEREÇO:PORTA com um "
                                       "endereço IP, por exemplo 127.0.0.1:7031 ou [::1]:7031 (porta 0 escolhe uma "
                                       "livre).")
                            .arg(source, text));
    *host = hostPart;
    *port = quint16(number);
}

ServerSettings ServerSettings::fromFile(const QString &path)
{
    ServerSettings settings;
    const QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw Exception(QStringLiteral("Não foi possível ler o arquivo de configuração %1. Verifique se ele está no "
                                       "formato INI e se pode ser lido.")
                            .arg(path));
    const QString listen = ini.value(QStringLiteral("server/listen")).toString();
    if (!listen.isEmpty())
        parseListen(listen, QStringLiteral("%1 (server/listen)").arg(path), &settings.listenHost,
                    &settings.listenPort);
    settings.workers = intKey(ini, QStringLiteral("server/workers"), settings.workers, 1, 256);
    settings.maxRequestBytes = intKey(ini, QStringLiteral("server/maxRequestBytes"), int(settings.maxRequestBytes),
                                      1024, 1024 * 1024 * 1024);
    // Unset, the budget grows with the line bound, so that one line of the largest size fits.
    settings.requestBudgetBytes = intKey(ini, QStringLiteral("server/requestBudgetBytes"),
                                         int(qMax(settings.requestBudgetBytes, settings.maxRequestBytes)), 1024,
                                         1024 * 1024 * 1024);
    if (settings.requestBudgetBytes < settings.maxRequestBytes)
        throw Exception(QStringLiteral("Configuração inválida em %1: \"server/requestBudgetBytes\" (%2) deve ser pelo "
                                       "menos \"server/maxRequestBytes\" (%3), senão nem uma requisição do maior "
                                       "tamanho aceito caberia.")
                            .arg(path)
                            .arg(settings.requestBudgetBytes)
                            .arg(settings.maxRequestBytes));
    settings.maxConnectionsPerPeer = intKey(ini, QStringLiteral("server/maxConnectionsPerPeer"),
                                            settings.maxConnectionsPerPeer, 0, 1000000);
    settings.idleTimeoutSeconds = intKey(ini, QStringLiteral("server/idleTimeoutSeconds"),
                                         settings.idleTimeoutSeconds, 0, 7 * 24 * 3600);
    settings.lineTimeoutSeconds = intKey(ini, QStringLiteral("server/lineTimeoutSeconds"),
                                         settings.lineTimeoutSeconds, 0, 3600);
    readSecurity(ini, &settings);
    readDatabase(ini, &settings.database);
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
    const QCommandLineOption requireKeyOption(
        QStringLiteral("require-key"), QStringLiteral("Exige chave de acesso e TLS também no endereço local."));
    parser.addOptions({settingsOption, listenOption, databaseOption, requireKeyOption});
    if (!parser.parse(arguments)) {
        if (!parser.unknownOptionNames().isEmpty())
            throw Exception(QStringLiteral("Opção desconhecida: %1. Use --help para ver as opções.")
                                .arg(parser.unknownOptionNames().constFirst()));
        throw Exception(QStringLiteral("Linha de comando incompleta (%1). Use --help para ver as opções.")
                            .arg(parser.errorText()));
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty())
        throw Exception(QStringLiteral("Argumento não reconhecido: %1. Use --help para ver as opções.")
                            .arg(parser.positionalArguments().constFirst()));

    ServerSettings settings;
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
    if (parser.isSet(databaseOption))
        settings.database.path = QFileInfo(parser.value(databaseOption)).absoluteFilePath();
    if (settings.database.driver == QLatin1String("sqlite") && settings.database.path.isEmpty())
        throw Exception(QStringLiteral("Nenhum banco de dados foi configurado. Informe --database CAMINHO ou a chave "
                                       "path do grupo [database] no arquivo de configuração."));
    if (parser.isSet(requireKeyOption))
        settings.requireKey = true;
    settings.checkSecurity();
    return settings;
}

} // namespace kdr
