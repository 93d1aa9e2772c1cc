// kdr-mkdb: creates a SQLite database with the schema and demonstration data, for a new
// installation, for tests and for benchmarks with large volumes.

#include "core/exception.h"
#include "db/database.h"
#include "db/demodata.h"
#include "db/sqlitefile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlQuery>
#include <QTextStream>

#include <optional>

namespace {

struct Request
{
    QString path;
    kdr::DemoData::Options options;
    bool force = false;
};

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

std::optional<Request> parse(QCoreApplication &app, QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Cria um banco de dados SQLite com as tabelas do sistema e dados de demonstração."));
    parser.addHelpOption();
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Arquivo do banco a criar."),
                                      QStringLiteral("PATH"));
    const QCommandLineOption schedules(QStringLiteral("schedules"),
                                       QStringLiteral("Número de programações de serviço (padrão 6000)."),
                                       QStringLiteral("N"), QStringLiteral("6000"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Semente dos dados; a mesma semente dá os mesmos dados (padrão 31570)."),
                                  QStringLiteral("N"), QStringLiteral("31570"));
    const QCommandLineOption today(QStringLiteral("today"),
                                   QStringLiteral("Dia de referência, AAAA-MM-DD (padrão hoje); as programações "
                                                  "vão de seis meses antes a seis meses depois."),
                                   QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Substitui um arquivo existente."));
    parser.addOptions({database, schedules, seed, today, force});
    parser.process(app);

    Request r;
    r.path = parser.value(database);
    r.force = parser.isSet(force);
    if (r.path.isEmpty()) {
        err() << "kdr-mkdb: informe o arquivo do banco com --database PATH.\n";
        return std::nullopt;
    }
    bool ok = false;
    r.options.schedules = parser.value(schedules).toInt(&ok);
    if (!ok || r.options.schedules < 0) {
        err() << "kdr-mkdb: --schedules espera um número inteiro não negativo, não \"" << parser.value(schedules)
              << "\".\n";
        return std::nullopt;
    }
    r.options.seed = parser.value(seed).toUInt(&ok);
    if (!ok) {
        err() << "kdr-mkdb: --seed espera um número inteiro entre 0 e 4294967295, não \"" << parser.value(seed)
              << "\".\n";
        return std::nullopt;
    }
    if (parser.isSet(today)) {
        r.options.today = QDate::fromString(parser.value(today), Qt::ISODate);
        if (!r.options.today.isValid()) {
            err() << "kdr-mkdb: --today espera uma data AAAA-MM-DD, não \"" << parser.value(today) << "\".\n";
            return std::nullopt;
        }
    }
    return r;
}

int count(QSqlDatabase &db, const QString &table)
{
    QSqlQuery q(db);
    // The table names are the program's own constants, never input.
    q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    return q.next() ? q.value(0).toInt() : 0;
}

void report(const Request &r, qint64 elapsedMs)
{
    const QString connection = QStringLiteral("kdr-mkdb");
    kdr::DbSettings settings;
    settings.path = r.path;
    {
        QSqlDatabase db = kdr::Database::open(settings, connection);
        QTextStream out(stdout);
        out << "Banco de dados criado: " << QDir::toNativeSeparators(QFileInfo(r.path).absoluteFilePath()) << "\n"
            << "  " << count(db, QStringLiteral("FILIAL")) << " filiais, " << count(db, QStringLiteral("COMPANHIA"))
            << " companhias, " << count(db, QStringLiteral("PROGSERV")) << " programações de serviço\n"
            << "  semente " << r.options.seed << ", dia de referência " << r.options.today.toString(Qt::ISODate)
            << " (programações de " << r.options.today.addMonths(-6).toString(Qt::ISODate) << " a "
            << r.options.today.addMonths(6).toString(Qt::ISODate) << ")\n"
            << "  feito em " << elapsedMs << " ms\n";
    }
    kdr::Database::close(connection);
}

int run(const Request &r)
{
    const QFileInfo target(r.path);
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

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kdr-mkdb"));
    // The tool prints its own report; QT_LOGGING_RULES still turns the notes back on.
    QLoggingCategory::setFilterRules(QStringLiteral("kdr.db.info=false"));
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
