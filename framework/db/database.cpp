#include "db/database.h"

#include "core/exception.h"
#include "db/dblog.h"
#include "db/serverdatabase.h"
#include "db/sqlitefile.h"
#include "db/sqlitefunctions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <optional>

#include <sys/stat.h>

namespace kdr {
namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// How long a statement waits for another program's lock on a SQLite file before it gives up.
constexpr int busyTimeoutMs = 5000;

// A zero-length file holds nothing (it is what a touched or reserved file looks like), so
// it is filled like a missing one.
void createIfMissing(const QFileInfo &file)
{
    if (file.exists() && file.isDir())
        throw Exception(QStringLiteral("O caminho do banco de dados \"%1\" é uma pasta. Informe o caminho "
                                       "de um arquivo nas configurações.")
                            .arg(shown(file.absoluteFilePath())));
    if (file.exists() && file.size() > 0)
        return;
    const auto existing = file.exists() ? SqliteFile::Existing::Replace : SqliteFile::Existing::Keep;
    qCDebug(lcDb) << "database" << file.absoluteFilePath() << "is missing; creating it";
    SqliteFile::create(file.absoluteFilePath(), DemoData::Options{}, existing);
}

QSet<QString> &openedPaths()
{
    static auto *p = new QSet<QString>; // asked from worker threads and at exit
    return *p;
}

QMutex &openedPathsLock()
{
    static QMutex m;
    return m;
}

bool openedBefore(const QString &path)
{
    QMutexLocker lock(&openedPathsLock());
    return openedPaths().contains(path);
}

void rememberOpened(const QString &path)
{
    QMutexLocker lock(&openedPathsLock());
    openedPaths().insert(path);
}

// Which file a path names: another file renamed over the path has another device or inode.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity &) const = default;
};

// Empty when nothing, or no regular file, stands at the path.
std::optional<FileIdentity> identityAt(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

// The file each SQLite connection holds open, by connection name.
struct OpenedFile
{
    QString path;
    std::optional<FileIdentity> identity; // empty: the connection must be opened again
    DbSettings settings;                  // for opening it again as it was
};

QHash<QString, OpenedFile> &openedFiles()
{
    static auto *files = new QHash<QString, OpenedFile>; // asked from worker threads and at exit
    return *files;
}

std::optional<OpenedFile> openedFile(const QString &connectionName)
{
    QMutexLocker lock(&openedPathsLock());
    const auto it = openedFiles().constFind(connectionName);
    return it == openedFiles().cend() ? std::nullopt : std::optional<OpenedFile>(*it);
}

void rememberFile(const QString &connectionName, const OpenedFile &file)
{
    QMutexLocker lock(&openedPathsLock());
    openedFiles().insert(connectionName, file);
}

// The settings of each server engine's connection, by connection name, for connecting again
// once the server has dropped it (a restart of the database server).
QHash<QString, DbSettings> &serverConnections()
{
    static auto *connections = new QHash<QString, DbSettings>; // asked from worker threads and at exit
    return *connections;
}

std::optional<DbSettings> serverConnection(const QString &connectionName)
{
    QMutexLocker lock(&openedPathsLock());
    const auto it = serverConnections().constFind(connectionName);
    return it == serverConnections().cend() ? std::nullopt : std::optional<DbSettings>(*it);
}

void rememberServerConnection(const QString &connectionName, const DbSettings &settings)
{
    QMutexLocker lock(&openedPathsLock());
    serverConnections().insert(connectionName, settings);
}

void forgetFile(const QString &connectionName)
{
    QMutexLocker lock(&openedPathsLock());
    openedFiles().remove(connectionName);
    serverConnections().remove(connectionName);
}

QString goneMessage(const QString &path)
{
    return QStringLiteral("O banco de dados \"%1\" não está mais lá (ou ficou vazio) desde que foi aberto. Nada foi "
                          "criado no lugar dele. Verifique se o arquivo foi movido ou apagado, restaure-o e tente de "
                          "novo.")
        .arg(shown(path));
}

// Qt's SQLite open would silently create a missing file; mode=rw makes a vanished or
// read-only file an error instead.
QString sqliteUri(const QString &absolutePath)
{
    return QUrl::fromLocalFile(absolutePath).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw");
}

// SQLITE_BUSY and SQLITE_LOCKED, and their extended codes: another connection holds a lock
// the busy timeout outlasted.
bool busyCode(const QString &nativeCode)
{
    bool ok = false;
    const int code = nativeCode.toInt(&ok) & 0xff;
    return ok && (code == 5 || code == 6);
}

bool inUse(const QSqlError &error)
{
    return busyCode(error.nativeErrorCode());
}

QString inUseMessage(const QString &path)
{
    return QCoreApplication::translate("kdr::Database",
                                       "O banco de dados \"%1\" está em uso por outro programa, que não o liberou em "
                                       "%2 segundos. Nada foi lido nem alterado. Espere o outro programa terminar (ou "
                                       "feche-o) e tente de novo.")
        .arg(shown(path))
        .arg(busyTimeoutMs / 1000);
}

// Returns what is wrong with the new connection, or an empty text when it is ready.
QString checkSchema(QSqlDatabase &db, const QString &path)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'FILIAL'"))) {
        if (inUse(q.lastError()))
            return inUseMessage(path);
        return QCoreApplication::translate("kdr::Database",
                                           "O arquivo \"%1\" não pôde ser lido como banco de dados (%2). Ele foi "
                                           "deixado como estava. Verifique se o caminho configurado aponta para o "
                                           "banco de dados do sistema; se o arquivo estiver corrompido, restaure-o "
                                           "de uma cópia de segurança.")
            .arg(shown(path), q.lastError().databaseText());
    }
    const bool hasTables = q.next() && q.value(0).toInt() > 0;
    // A file made without the system's schema carries 0, and says nothing about versions then.
    const int version = q.exec(QStringLiteral("PRAGMA user_version")) && q.next() ? q.value(0).toInt() : 0;
    if (version != SqliteFile::schemaVersion && (hasTables || version != 0))
        return QCoreApplication::translate("kdr::Database",
                                           "O banco de dados \"%1\" é da versão %2 do esquema, e este programa usa "
                                           "a versão %3. Ele não foi usado e foi deixado como estava. Use a versão do "
                                           "programa que corresponde a esse banco, ou informe nas configurações um "
                                           "banco da versão %3 (kdr-mkdb cria um em outro caminho).")
            .arg(shown(path))
            .arg(version)
            .arg(SqliteFile::schemaVersion);
    if (!hasTables)
        return QCoreApplication::translate("kdr::Database",
                                           "O arquivo \"%1\" não contém as tabelas do sistema e foi deixado como "
                                           "estava. Verifique o caminho configurado; para um banco novo, informe um "
                                           "caminho em que ainda não haja arquivo (ele é criado com os dados de "
                                           "demonstração).")
            .arg(shown(path));
    return QString();
}

QString prepareConnection(QSqlDatabase &db, const QString &path, const DbSettings &s)
{
    if (!db.isValid())
        return QStringLiteral("O driver SQLite do Qt não está disponível. Instale o pacote do driver SQLite "
                              "(libqt6sql6-sqlite) e tente de novo.");
    db.setDatabaseName(sqliteUri(path));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!db.open()) {
        if (inUse(db.lastError()))
            return inUseMessage(path);
        return QStringLiteral("Não foi possível abrir o banco de dados \"%1\": %2. Verifique se o arquivo existe "
                              "e se você tem permissão de leitura e gravação nele e na sua pasta.")
            .arg(shown(path), db.lastError().databaseText());
    }
    try {
        registerSqliteFunctions(db);
    } catch (const Exception &e) {
        return e.message();
    }
    // The check reads the file first: a file another program holds locked then costs one busy
    // timeout, not one for each statement below that reads the schema.
    const QString problem = checkSchema(db, path);
    if (!problem.isEmpty())
        return problem;
    QSqlQuery(db).exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    if (s.cacheKiB > 0)
        QSqlQuery(db).exec(QStringLiteral("PRAGMA cache_size = -%1").arg(s.cacheKiB));
    if (s.mmapMiB > 0)
        QSqlQuery(db).exec(QStringLiteral("PRAGMA mmap_size = %1").arg(qint64(s.mmapMiB) * 1024 * 1024));
    return QString();
}

QSqlDatabase openSqlite(const DbSettings &s, const QString &connectionName)
{
    if (s.path.trimmed().isEmpty())
        throw Exception(QStringLiteral("Nenhum arquivo de banco de dados foi informado. Informe o caminho do "
                                       "arquivo SQLite nas configurações."));
    const QFileInfo file(s.path);
    const QString path = file.absoluteFilePath();
    if (!file.exists() || file.isDir() || file.size() == 0) {
        // A file this process has already worked with is data someone relies on: when it is gone
        // (moved, deleted, a share unmounted), demonstration data must not quietly take its place.
        if (!file.isDir() && openedBefore(path))
            throw Exception(goneMessage(path));
        createIfMissing(file);
    }

    // The file is the same before and after the open only when no other was renamed over it
    // meanwhile; then it is the one the connection holds.
    constexpr int attempts = 3;
    QString problem;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        bool replacedMeanwhile = false;
        {
            const std::optional<FileIdentity> before = identityAt(path);
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
            problem = prepareConnection(db, path, s);
            const std::optional<FileIdentity> after = identityAt(path);
            replacedMeanwhile = problem.isEmpty() && (!before || before != after);
            if (problem.isEmpty() && !replacedMeanwhile) {
                qCDebug(lcDb) << "opened" << path << "as" << connectionName;
                rememberOpened(path);
                rememberFile(connectionName, {path, after, s});
                return db;
            }
        }
        // Every handle on the connection is gone here, so it is removed without complaint.
        Database::close(connectionName);
        if (!replacedMeanwhile)
            throw Exception(problem);
    }
    throw Exception(QStringLiteral("O banco de dados \"%1\" foi substituído várias vezes enquanto era aberto. Espere "
                                   "a substituição terminar e tente de novo.")
                        .arg(shown(path)));
}

} // namespace

QSqlDatabase Database::open(const DbSettings &settings, const QString &connectionName)
{
    if (QSqlDatabase::contains(connectionName))
        close(connectionName);
    const QString driver = settings.driver.trimmed().toLower();
    if (driver.isEmpty() || driver == QLatin1String("sqlite"))
        return openSqlite(settings, connectionName);
    if (!ServerDatabase::engineFor(driver).isEmpty()) {
        QSqlDatabase db = ServerDatabase::open(settings, connectionName);
        rememberServerConnection(connectionName, settings);
        return db;
    }
    static const QStringList later{QStringLiteral("oracle"), QStringLiteral("mssql")};
    if (later.contains(driver))
        throw Exception(QStringLiteral("O banco de dados \"%1\" (%2) ainda não é suportado por esta versão; use "
                                       "\"sqlite\", \"postgres\" ou \"firebird\" nas configurações.")
                            .arg(settings.database.isEmpty() ? settings.host : settings.database, settings.driver));
    throw Exception(QStringLiteral("Tipo de banco de dados desconhecido: \"%1\". Use \"sqlite\", \"postgres\" ou "
                                   "\"firebird\" nas configurações.")
                        .arg(settings.driver));
}

QString Database::engine(const QSqlDatabase &db)
{
    const QString d = db.driverName().toUpper();
    if (d.startsWith(QLatin1String("QSQLITE")))
        return QStringLiteral("sqlite");
    if (d.startsWith(QLatin1String("QPSQL")))
        return QStringLiteral("postgres");
    if (d == QLatin1String("QIBASE"))
        return QStringLiteral("firebird");
    if (d == QLatin1String("QOCI"))
        return QStringLiteral("oracle");
    if (d == QLatin1String("QTDS"))
        return QStringLiteral("mssql");
    return QStringLiteral("other"); // QODBC included: it may reach any engine
}

QString Database::describe(const QSqlDatabase &db)
{
    const QString e = engine(db);
    if (e == QLatin1String("sqlite"))
        return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(QUrl(db.databaseName()).toLocalFile()));
    DbSettings s;
    s.driver = e;
    s.host = db.hostName();
    s.port = db.port();
    s.database = db.databaseName();
    return ServerDatabase::describe(s);
}

bool Database::inUse(const QSqlDatabase &db, const QString &nativeCode)
{
    return engine(db) == QLatin1String("sqlite") && busyCode(nativeCode);
}

QString Database::inUseMessage(const QSqlDatabase &db)
{
    return kdr::inUseMessage(QUrl(db.databaseName()).toLocalFile());
}

QString Database::failureMessage(const QSqlDatabase &db, const QSqlError &error)
{
    if (inUse(db, error.nativeErrorCode()))
        return inUseMessage(db);
    if (engine(db) != QLatin1String("sqlite") && !ServerDatabase::answers(db)) {
        qCWarning(lcDb) << "lost the connection to" << describe(db);
        return QStringLiteral("A conexão com o banco de dados %1 foi perdida e a operação não foi feita; nada "
                              "foi gravado. Verifique se o servidor está no ar e se a rede até ele funciona, e "
                              "tente de novo (o programa volta a conectar ao ser reaberto).")
            .arg(describe(db));
    }
    return QStringLiteral("O banco de dados %1 recusou a operação: %2. Nada foi gravado; verifique os dados "
                          "informados e tente de novo.")
        .arg(describe(db), error.databaseText().trimmed().isEmpty() ? error.text() : error.databaseText().trimmed());
}

QSqlDatabase Database::reopenIfReplaced(const QString &connectionName)
{
    if (const std::optional<DbSettings> server = serverConnection(connectionName)) {
        {
            QSqlDatabase db = QSqlDatabase::database(connectionName, false);
            if (db.isOpen())
                return db;
        }
        qCWarning(lcDb) << "connection" << connectionName << "to" << ServerDatabase::describe(*server)
                        << "is closed; connecting again";
        try {
            return open(*server, connectionName);
        } catch (const Exception &) {
            // A failed open forgets the connection; the next call tries again all the same.
            rememberServerConnection(connectionName, *server);
            throw;
        }
    }
    const std::optional<OpenedFile> known = openedFile(connectionName);
    if (!known)
        return QSqlDatabase::database(connectionName, false);
    const std::optional<FileIdentity> now = identityAt(known->path);
    if (!now)
        throw Exception(goneMessage(known->path));
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (now == known->identity && db.isOpen())
            return db;
    }
    qCWarning(lcDb) << "database" << known->path << "was replaced since" << connectionName
                    << "opened it; opening it again";
    DbSettings settings = known->settings;
    settings.driver = QStringLiteral("sqlite");
    settings.path = known->path;
    try {
        return open(settings, connectionName);
    } catch (const Exception &) {
        // The next call tries again rather than reading a connection that is not there.
        rememberFile(connectionName, {known->path, std::nullopt, known->settings});
        throw;
    }
}

void Database::close(const QString &connectionName)
{
    forgetFile(connectionName);
    if (!QSqlDatabase::contains(connectionName))
        return;
    QSqlDatabase::database(connectionName, false).close();
    QSqlDatabase::removeDatabase(connectionName);
}

} // namespace kdr
