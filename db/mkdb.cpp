// kdr-mkdb: creates a database with the schema and demonstration data, for a new
// installation, for tests and for benchmarks with large volumes: a SQLite file, a PostgreSQL
// database (made on the server) or an empty Firebird database (filled).

#include "core/exception.h"
#include "db/database.h"
#include "db/demodata.h"
#include "db/serverdatabase.h"
#include "db/sqlitefile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <optional>

namespace {

// One run's choices as parse() leaves them. With driver "sqlite" path names the file and the rest
// of server is not filled in; with a server driver it is the other way round, and path is not used
// even when --database was given.
struct Request
{
    kdr::DbSettings server; // driver "sqlite" for a file
    QString path;
    kdr::DemoData::Options options;
    // Permission to replace what exists. Without it run() and runServer() stop with a message;
    // together with the Firebird driver parse() refuses it.
    bool force = false;
};

// One stream shared by the whole program, built on first use. QTextStream buffers and "\n" does
// not flush it, so a short message reaches stderr when the static object is destroyed at normal
// exit; leaving through abort() would lose it.
QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// Turns the command line into a Request, or prints one message and returns nullopt at the first
// value it rejects, which main() turns into exit code 2. The driver is settled first because it
// decides which other options are required; the data options come last since they apply to every
// driver.
std::optional<Request> parse(QCoreApplication &app, QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Cria um banco de dados (arquivo SQLite, ou banco num servidor PostgreSQL ou Firebird) com "
                       "as tabelas do sistema e dados de demonstração."));
    parser.addHelpOption();
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Arquivo do banco a criar."),
                                      QStringLiteral("PATH"));
    const QCommandLineOption schedules(QStringLiteral("schedules"),
                                       QStringLiteral("Número de programações de serviço (padrão 6000)."),
                                       QStringLiteral("N"), QStringLiteral("6000"));
    const QCommandLineOption years(QStringLiteral("years"),
                                   QStringLiteral("Anos de histórico em que as programações se espalham, terminando "
                                                  "seis meses depois do dia de referência (padrão 1, de 1 a 100)."),
                                   QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Semente dos dados; a mesma semente dá os mesmos dados (padrão 31570)."),
                                  QStringLiteral("N"), QStringLiteral("31570"));
    const QCommandLineOption today(QStringLiteral("today"),
                                   QStringLiteral("Dia de referência, AAAA-MM-DD (padrão hoje); as programações "
                                                  "terminam seis meses depois dele (veja --years)."),
                                   QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("Substitui um arquivo ou banco PostgreSQL existente."));
    const QCommandLineOption driver(QStringLiteral("driver"),
                                    QStringLiteral("sqlite (padrão), postgres ou firebird."), QStringLiteral("DRIVER"),
                                    QStringLiteral("sqlite"));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Servidor do banco (padrão localhost)."),
                                  QStringLiteral("HOST"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Porta do servidor (padrão 5432 no PostgreSQL, 3050 no Firebird)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption dbname(QStringLiteral("dbname"),
                                    QStringLiteral("Banco no servidor: o nome no PostgreSQL (letras, algarismos e _), "
                                                   "o caminho do arquivo no servidor Firebird."),
                                    QStringLiteral("NAME"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Usuário no servidor."),
                                  QStringLiteral("USER"));
    const QCommandLineOption passwordEnv(QStringLiteral("password-env"),
                                         QStringLiteral("Variável de ambiente com a senha."), QStringLiteral("VAR"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
                                          QStringLiteral("Arquivo com a senha, legível só pelo dono."),
                                          QStringLiteral("FILE"));
    parser.addOptions({database, schedules, years, seed, today, force, driver, host, port, dbname, user, passwordEnv,
                       passwordFile});
    // process() ends the program itself for --help and for unknown options, so the code below sees
    // only a command line that parsed.
    parser.process(app);

    Request r;
    r.path = parser.value(database);
    r.force = parser.isSet(force);
    r.server.driver = parser.value(driver).trimmed().toLower();
    const bool sqlite = r.server.driver == QLatin1String("sqlite");
    // engineFor() gives an empty string for a driver it does not know. Trimming and lowering come
    // first, so " SQLite " is taken as sqlite, while the message quotes the text as typed.
    if (!sqlite && kdr::ServerDatabase::engineFor(r.server.driver).isEmpty()) {
        err() << "kdr-mkdb: --driver espera sqlite, postgres ou firebird, não \"" << parser.value(driver) << "\".\n";
        return std::nullopt;
    }
    if (sqlite && r.path.isEmpty()) {
        err() << "kdr-mkdb: informe o arquivo do banco com --database PATH.\n";
        return std::nullopt;
    }
    if (!sqlite) {
        // From here on driver holds the engine name instead of the user's spelling. The
        // comparisons with "postgres" and "firebird" below and in runServer() rely on this having
        // run.
        r.server.driver = kdr::ServerDatabase::engineFor(r.server.driver);
        r.server.host = parser.value(host);
        r.server.database = parser.value(dbname);
        r.server.user = parser.value(user);
        r.server.passwordEnv = parser.value(passwordEnv);
        r.server.passwordFile = parser.value(passwordFile);
        bool portOk = false;
        r.server.port = parser.value(port).toInt(&portOk);
        // portOk is needed because toInt() also gives 0 for text such as "abc", and 0 is the value
        // when --port is left out. That is why 0 passes here.
        if (!portOk || r.server.port < 0 || r.server.port > 65535) {
            err() << "kdr-mkdb: --port espera um número de 1 a 65535, não \"" << parser.value(port) << "\".\n";
            return std::nullopt;
        }
        if (r.server.database.isEmpty() || r.server.user.isEmpty()) {
            err() << "kdr-mkdb: informe o banco com --dbname e o usuário com --user.\n";
            return std::nullopt;
        }
        // The name goes into CREATE DATABASE, where no value can be bound: only plain names pass.
        static const QRegularExpression plainName(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
        // One leading letter or _ plus up to 62 more characters makes the limit of 63. "demo_1"
        // passes; "1demo", "Demo" and "my-db" do not. createPostgresDatabase() builds its
        // statements from this name, so loosening the pattern means changing the quoting there
        // too. For Firebird the value is a path and is not matched.
        if (r.server.driver == QLatin1String("postgres") && !plainName.match(r.server.database).hasMatch()) {
            err() << "kdr-mkdb: o nome do banco PostgreSQL deve ter só letras minúsculas, algarismos e _, começando "
                     "por letra ou _, com até 63 caracteres; \""
                  << r.server.database << "\" não serve.\n";
            return std::nullopt;
        }
        // A Firebird database is only filled here, not dropped or created, so there is nothing
        // that --force could replace.
        if (r.server.driver == QLatin1String("firebird") && r.force) {
            err() << "kdr-mkdb: --force não vale para o Firebird; crie um banco vazio (CREATE DATABASE) e "
                     "informe-o em --dbname.\n";
            return std::nullopt;
        }
    }
    bool ok = false;
    r.options.schedules = parser.value(schedules).toInt(&ok);
    // Zero is accepted: it asks for a database without schedules. ok tells a typed "0" from text
    // that is not a number, for which toInt() also returns 0.
    if (!ok || r.options.schedules < 0) {
        err() << "kdr-mkdb: --schedules espera um número inteiro não negativo, não \"" << parser.value(schedules)
              << "\".\n";
        return std::nullopt;
    }
    r.options.years = parser.value(years).toInt(&ok);
    if (!ok || r.options.years < 1 || r.options.years > 100) {
        err() << "kdr-mkdb: --years espera um número inteiro de 1 a 100, não \"" << parser.value(years) << "\".\n";
        return std::nullopt;
    }
    // toUInt() fails for a negative number and for anything above 4294967295, so ok covers the
    // whole range and no separate comparison is needed.
    r.options.seed = parser.value(seed).toUInt(&ok);
    if (!ok) {
        err() << "kdr-mkdb: --seed espera um número inteiro entre 0 e 4294967295, não \"" << parser.value(seed)
              << "\".\n";
        return std::nullopt;
    }
    // Without --today the default held by DemoData::Options stays in place. An impossible day such
    // as 2023-02-30 gives an invalid QDate and is refused.
    if (parser.isSet(today)) {
        r.options.today = QDate::fromString(parser.value(today), Qt::ISODate);
        if (!r.options.today.isValid()) {
            err() << "kdr-mkdb: --today espera uma data AAAA-MM-DD, não \"" << parser.value(today) << "\".\n";
            return std::nullopt;
        }
    }
    return r;
}

// COUNT(*) gives one row even for an empty table, so next() is false only when the statement
// itself failed; that case is reported as 0 as well.
int count(QSqlDatabase &db, const QString &table)
{
    QSqlQuery q(db);
    // The table names are the program's own constants, never input.
    q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    return q.next() ? q.value(0).toInt() : 0;
}

void printCounts(QSqlDatabase &db, const Request &r, const QString &what, qint64 elapsedMs);

// Opens the finished SQLite file again under its own connection name, since SqliteFile::create()
// hands back no connection. The numbers printed are therefore read from the file itself.
void report(const Request &r, qint64 elapsedMs)
{
    const QString connection = QStringLiteral("kdr-mkdb");
    kdr::DbSettings settings;
    settings.path = r.path;
    {
        QSqlDatabase db = kdr::Database::open(settings, connection);
        printCounts(db, r, QDir::toNativeSeparators(QFileInfo(r.path).absoluteFilePath()), elapsedMs);
    }
    kdr::Database::close(connection);
}

// Shared by the file and the server route; what is the text that names the database. The local
// stream is flushed to stdout when the function returns.
void printCounts(QSqlDatabase &db, const Request &r, const QString &what, qint64 elapsedMs)
{
    QTextStream out(stdout);
    // The range ends six months after the reference day and starts the given number of years
    // before that end. For 2024-03-15 and 1 year it reads 2023-09-15 to 2024-09-15; with 3 years
    // it starts at 2021-09-15.
    out << "Banco de dados criado: " << what << "\n"
        << "  " << count(db, QStringLiteral("FILIAL")) << " filiais, " << count(db, QStringLiteral("COMPANHIA"))
        << " companhias, " << count(db, QStringLiteral("PROGSERV")) << " programações de serviço\n"
        << "  semente " << r.options.seed << ", dia de referência " << r.options.today.toString(Qt::ISODate)
        << " (programações de " << r.options.today.addMonths(6).addYears(-r.options.years).toString(Qt::ISODate) << " a "
        << r.options.today.addMonths(6).toString(Qt::ISODate) << ")\n"
        << "  feito em " << elapsedMs << " ms\n";
}

// Closes the named connection on every way out.
struct ConnectionGuard
{
    QString name;
    ~ConnectionGuard() { kdr::Database::close(name); }
};

// The condition 1 = 0 selects no rows, so the answer depends on whether the statement runs, not on
// the data: an existing but empty FILIAL still counts as having the tables.
bool hasTables(QSqlDatabase &db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT CDFILIAL FROM FILIAL WHERE 1 = 0"));
}

// Makes the PostgreSQL database through the server's maintenance database. Returns false
// when it exists and is to be kept.
bool createPostgresDatabase(const Request &r)
{
    // A database cannot be created or dropped from a connection to itself, so a copy of the
    // settings points at "postgres" with the same host, user and password source.
    kdr::DbSettings maintenance = r.server;
    maintenance.database = QStringLiteral("postgres");
    // Declared before db and q on purpose. Locals are destroyed in reverse order, so the query and
    // the handle are gone when the guard closes the connection, also when an exception leaves the
    // function.
    const ConnectionGuard guard{QStringLiteral("kdr-mkdb-maintenance")};
    QSqlDatabase db;
    try {
        db = kdr::ServerDatabase::connect(maintenance, guard.name);
    } catch (const kdr::Exception &e) {
        // The user asked for another database, so an error that speaks of "postgres" would puzzle
        // them; the added text says why it was contacted.
        throw kdr::Exception(QStringLiteral("%1 (o banco \"postgres\" do servidor é usado para criar %2.)")
                                 .arg(e.message(), kdr::ServerDatabase::describe(r.server)));
    }
    QSqlQuery q(db);
    // Here the name is an ordinary value compared with a column, so it can be bound, unlike in the
    // DROP and CREATE statements below.
    q.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
    q.addBindValue(r.server.database);
    // A failed lookup counts as "not there". CREATE DATABASE then fails on its own if the name is
    // taken, and its error is thrown.
    const bool exists = q.exec() && q.next();
    if (exists && !r.force)
        return false;
    // The name passed the plain-name check, so quoting it is enough.
    const QString name = QLatin1Char('"') + r.server.database + QLatin1Char('"');
    // Reached with exists true only under --force. WITH (FORCE) makes the server end other
    // sessions on that database, which would otherwise block the drop.
    if (exists && !q.exec(QStringLiteral("DROP DATABASE ") + name + QStringLiteral(" WITH (FORCE)")))
        throw kdr::Exception(QStringLiteral("Não foi possível apagar o banco existente %1: %2")
                                 .arg(kdr::ServerDatabase::describe(r.server), q.lastError().text()));
    // template0 is named because PostgreSQL accepts an encoding different from the template's only
    // when copying from it; the default template could refuse UTF8.
    if (!q.exec(QStringLiteral("CREATE DATABASE ") + name + QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0")))
        throw kdr::Exception(QStringLiteral("Não foi possível criar o banco %1: %2. Verifique se o usuário pode "
                                            "criar bancos (CREATEDB).")
                                 .arg(kdr::ServerDatabase::describe(r.server), q.lastError().text()));
    return true;
}

// The server route: make the database if it is PostgreSQL, connect, check that it holds no system
// tables, fill it, print the counts. Returns the exit code for refusals; failures travel as
// kdr::Exception to main().
int runServer(const Request &r)
{
    QElapsedTimer timer;
    timer.start();
    const QString where = kdr::ServerDatabase::describe(r.server);
    if (r.server.driver == QLatin1String("postgres") && !createPostgresDatabase(r)) {
        err() << "kdr-mkdb: o banco " << where << " já existe e foi mantido. Use --force para substituí-lo.\n";
        return 1;
    }
    // The maintenance connection is already closed by now. As there, the guard comes before the
    // handle so that it is destroyed after it.
    const ConnectionGuard guard{QStringLiteral("kdr-mkdb")};
    QSqlDatabase db = kdr::ServerDatabase::connect(r.server, guard.name);
    // A PostgreSQL database has just been made from template0, so this matters chiefly for
    // Firebird, whose database existed before the run and may already be in use.
    if (hasTables(db)) {
        err() << "kdr-mkdb: o banco " << where << " já tem as tabelas do sistema e foi mantido.\n";
        return 1;
    }
    kdr::DemoData::create(db, r.options);
    // elapsed() is evaluated before printCounts() starts, so the time covers creating and filling
    // but not the counting queries.
    printCounts(db, r, where, timer.elapsed());
    return 0;
}

// Sends server drivers to runServer() and handles the SQLite file here. Returns 0 on success and 1
// when the target is refused.
int run(const Request &r)
{
    if (r.server.driver != QLatin1String("sqlite"))
        return runServer(r);
    const QFileInfo target(r.path);
    // Tested before exists(), which is also true for a folder: otherwise the user would be told to
    // use --force on it.
    if (target.isDir()) {
        err() << "kdr-mkdb: \"" << QDir::toNativeSeparators(r.path) << "\" é uma pasta; informe um arquivo.\n";
        return 1;
    }
    if (target.exists() && !r.force) {
        err() << "kdr-mkdb: o arquivo \"" << QDir::toNativeSeparators(r.path)
              << "\" já existe e foi mantido. Use --force para substituí-lo.\n";
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    // The choice is passed on although exists() was tested above, because the file can appear
    // between that test and the creation. With Keep, create() then returns false and the message
    // below is printed.
    const auto existing = r.force ? kdr::SqliteFile::Existing::Replace : kdr::SqliteFile::Existing::Keep;
    if (!kdr::SqliteFile::create(r.path, r.options, existing)) {
        err() << "kdr-mkdb: o arquivo \"" << QDir::toNativeSeparators(r.path)
              << "\" foi criado por outro programa enquanto este trabalhava e foi mantido.\n";
        return 1;
    }
    report(r, timer.elapsed());
    return 0;
}

} // namespace

// Exit codes: 0 for a database made, 1 for a refusal or error while working, 2 for option values
// that parse() rejected.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kdr-mkdb"));
    // The tool prints its own report and errors; QT_LOGGING_RULES still turns the notes back on.
    QLoggingCategory::setFilterRules(QStringLiteral("kdr.db.info=false\nkdr.db.warning=false"));
    QCommandLineParser parser;
    const std::optional<Request> request = parse(app, parser);
    if (!request)
        return 2;
    try {
        return run(*request);
    } catch (const kdr::Exception &e) {
        err() << "kdr-mkdb: " << e.message() << "\n";
        return 1;
    }
}
