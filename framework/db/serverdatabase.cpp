/*
 * Opens named Qt connections to PostgreSQL or Firebird from the settings. open and connect both
 * run openChecked, which picks the engine's entry, checks the settings, reads the password, and
 * only then registers and opens the connection; open also probes for the tables. The helpers
 * return a problem as text, empty for success, so that openChecked can drop the failed connection
 * before it throws.
 */
#include "db/serverdatabase.h"

#include "core/exception.h"
#include "db/database.h"
#include "db/dblog.h"
#include "db/dbpassword.h"

#include <QSqlQuery>

namespace kdr::ServerDatabase {
namespace {

struct Engine
{
    const char *qtDriver;
    const char *title;
    const char *package;
    int defaultPort;
};

const Engine &engineInfo(const QString &engine)
{
    // Any text but "firebird" gets the PostgreSQL entry, including the empty one engineFor returns
    // for a name it does not know.
    static const Engine postgres{"QPSQL", "PostgreSQL", "libqt6sql6-psql", 5432};
    static const Engine firebird{"QIBASE", "Firebird", "libqt6sql6-ibase", 3050};
    return engine == QLatin1String("firebird") ? firebird : postgres;
}

QString host(const DbSettings &s)
{
    return s.host.trimmed().isEmpty() ? QStringLiteral("localhost") : s.host.trimmed();
}

int port(const DbSettings &s, const Engine &e)
{
    // Zero or a negative port means the engine's default: port 0 with Firebird gives 3050.
    return s.port > 0 ? s.port : e.defaultPort;
}

void checkSettings(const DbSettings &s)
{
    if (s.database.trimmed().isEmpty())
        throw Exception(QStringLiteral("Nenhum banco de dados foi informado para o servidor %1. Informe o nome do "
                                       "banco (chave name do grupo [database]) nas configurações.")
                            .arg(describe(s)));
    if (s.user.trimmed().isEmpty())
        throw Exception(QStringLiteral("Nenhum usuário foi informado para o banco de dados %1. Informe o usuário "
                                       "(chave user do grupo [database]) nas configurações.")
                            .arg(describe(s)));
}

// Returns what went wrong, or an empty text once the connection is open.
QString openConnection(QSqlDatabase &db, const DbSettings &s, const Engine &e, const QString &password)
{
    // addDatabase returns an invalid connection when Qt cannot load the driver plugin, so this is
    // checked before anything is set.
    if (!db.isValid())
        return QStringLiteral("O driver %1 do Qt não está disponível. Instale o pacote %2 e tente de novo.")
            .arg(QString::fromLatin1(e.title), QString::fromLatin1(e.package));
    db.setHostName(host(s));
    db.setPort(port(s, e));
    db.setDatabaseName(s.database.trimmed());
    db.setUserName(s.user.trimmed());
    // A null password is left unset, while an empty one that is not null is still handed over.
    if (!password.isNull())
        db.setPassword(password);
    // Connect options take effect only when set before open(). The PostgreSQL ones limit the wait
    // for a connection to ten seconds; the Firebird one makes the connection's character set
    // UTF-8.
    if (qstrcmp(e.qtDriver, "QPSQL") == 0)
        db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=kdr"));
    else
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    if (db.open())
        return QString();
    // The driver's text names the server's reason (refused, unknown database, bad login);
    // it never holds the password.
    return QStringLiteral("Não foi possível conectar ao banco de dados %1: %2. Verifique se o servidor está no ar "
                          "e aceita conexões nesse endereço e porta, se o banco existe e se o usuário e a senha "
                          "configurados estão certos.")
        .arg(describe(s), db.lastError().text().trimmed());
}

QString checkTables(QSqlDatabase &db, const DbSettings &s)
{
    QSqlQuery q(db);
    // The condition is never true, so the server resolves the table and column names but returns
    // no rows.
    if (q.exec(QStringLiteral("SELECT CDFILIAL FROM FILIAL WHERE 1 = 0")))
        return QString();
    return QStringLiteral("O banco de dados %1 não contém as tabelas do sistema. Verifique o nome do banco "
                          "configurado, ou crie e preencha o banco com kdr-mkdb.")
        .arg(describe(s));
}

QSqlDatabase openChecked(const DbSettings &s, const QString &connectionName, bool withTables)
{
    const QString engine = engineFor(s.driver);
    const Engine &e = engineInfo(engine);
    checkSettings(s);
    const QString password = DbPassword::read(s);
    // Declared outside the block because it must outlive the connection handle, which has to be
    // gone before the name is closed: Qt warns when a connection is removed while a copy of it is
    // still in use.
    QString problem;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QString::fromLatin1(e.qtDriver), connectionName);
        problem = openConnection(db, s, e, password);
        if (problem.isEmpty() && withTables)
            problem = checkTables(db, s);
        if (problem.isEmpty()) {
            qCDebug(lcDb) << "opened" << describe(s) << "as" << connectionName;
            return db;
        }
    }
    Database::close(connectionName);
    qCWarning(lcDb) << "could not open" << describe(s);
    throw Exception(problem);
}

} // namespace

QString engineFor(const QString &driver)
{
    const QString d = driver.trimmed().toLower();
    if (d == QLatin1String("postgres") || d == QLatin1String("postgresql") || d == QLatin1String("qpsql"))
        return QStringLiteral("postgres");
    if (d == QLatin1String("firebird") || d == QLatin1String("qibase"))
        return QStringLiteral("firebird");
    return QString();
}

QString describe(const DbSettings &s)
{
    const Engine &e = engineInfo(engineFor(s.driver));
    // The database name is filled in last, so a "%1" inside it is not taken for a place marker.
    return QStringLiteral("%1 em %2:%3/%4")
        .arg(QString::fromLatin1(e.title), host(s))
        .arg(port(s, e))
        .arg(s.database.trimmed());
}

QSqlDatabase open(const DbSettings &settings, const QString &connectionName)
{
    return openChecked(settings, connectionName, true);
}

QSqlDatabase connect(const DbSettings &settings, const QString &connectionName)
{
    return openChecked(settings, connectionName, false);
}

bool answers(const QSqlDatabase &db)
{
    // isOpen() tells only what the client side believes; the query below makes the server reply,
    // which shows a link that dropped since.
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    const bool firebird = Database::engine(db) == QLatin1String("firebird");
    // Firebird's SELECT needs a FROM clause, and RDB$DATABASE is its system table with exactly one
    // row.
    return q.exec(firebird ? QStringLiteral("SELECT 1 FROM RDB$DATABASE") : QStringLiteral("SELECT 1")) && q.next();
}

} // namespace kdr::ServerDatabase
