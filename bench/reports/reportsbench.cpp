// A large report to CSV and to PDF against the bare query on the same database, in one run,
// reported as rows per second and as ratios. Goals: the run plus CSV within 1.5 times the
// bare query; the PDF in at most a quarter of the time LibreOffice takes to turn the same
// CSV into a PDF, when libreoffice is on PATH.

#include "core/exception.h"
#include "db/database.h"
#include "db/dialect.h"
#include "reports/reportdefinition.h"
#include "reports/reportoutput.h"
#include "reports/reportrunner.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr double kCsvGoal = 1.5;
constexpr double kPdfGoal = 0.25;

using Params = QList<QPair<QString, QVariant>>;

volatile qint64 g_sink = 0; // keeps the bare reads from being optimised away

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "bench_reports: %s\n", qPrintable(message));
    std::exit(1);
}

// Every schedule: all branches, companies, schedules, situations, and a period wider than
// any demonstration data.
Params everything()
{
    return {
        {QStringLiteral("P_CDFILIAL"), QVariant(QMetaType::fromType<QString>())},
        {QStringLiteral("P_CDCIA"), QString()},
        {QStringLiteral("P_TCIA"), QStringLiteral("T")},
        {QStringLiteral("P_PROGR"), QString()},
        {QStringLiteral("P_TPROGR"), QStringLiteral("T")},
        {QStringLiteral("P_INI"), QDate(1900, 1, 1)},
        {QStringLiteral("P_FIM"), QDate(2999, 12, 31)},
        {QStringLiteral("P_LISTASIT"), QStringLiteral("_P_C_G_")},
    };
}

// The statement alone: prepared, bound, read forward only, every value fetched.
qint64 bareQuery(QSqlDatabase &db, const kdr::ReportDefinition &def, const Params &params)
{
    const QString sql = def.sqlFor(kdr::Dialect::engineOf(db));
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(query.lastError().text());
    for (const QString &name : kdr::ReportDefinition::parameterNames(sql)) {
        const auto found = std::find_if(params.cbegin(), params.cend(),
                                        [&](const auto &p) { return p.first == name; });
        query.bindValue(QLatin1Char(':') + name, found == params.cend() ? QVariant() : found->second);
    }
    if (!query.exec())
        fail(query.lastError().text());
    const int columns = query.record().count();
    qint64 rows = 0;
    qint64 nonNull = 0;
    while (query.next()) {
        for (int i = 0; i < columns; ++i)
            nonNull += query.value(i).isNull() ? 0 : 1;
        ++rows;
    }
    g_sink = nonNull;
    return rows;
}

double bestOf(int runs, const std::function<void()> &step)
{
    double best = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        const double seconds = timer.nsecsElapsed() / 1e9;
        best = i == 0 ? seconds : std::min(best, seconds);
    }
    return best;
}

QString libreOffice()
{
    for (const char *name : {"libreoffice", "soffice"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

// One conversion with its own profile folder; -1 when it fails.
double convertWithLibreOffice(const QString &program, const QString &profile, const QString &csv,
                              const QString &outDir)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList args{
        QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
        QStringLiteral("--headless"),
        QStringLiteral("--infilter=CSV:44,34,76,1"),
        QStringLiteral("--convert-to"), QStringLiteral("pdf"),
        QStringLiteral("--outdir"), outDir, csv};
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    if (!process.waitForFinished(60 * 60 * 1000) || process.exitCode() != 0) {
        std::fprintf(stderr, "bench_reports: libreoffice failed: %s\n",
                     process.readAll().constData());
        return -1;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const QString pdf = QDir(outDir).filePath(QFileInfo(csv).completeBaseName() + QStringLiteral(".pdf"));
    return QFileInfo::exists(pdf) ? seconds : -1;
}

void line(const char *step, double seconds, qint64 rows, const QString &ratio)
{
    std::printf("  %-34s %9.3f %12.0f   %s\n", step, seconds, seconds > 0 ? rows / seconds : 0.0,
                qPrintable(ratio));
}

QString verdict(double ratio, double goal)
{
    return QStringLiteral("%1 (goal <= %2: %3)")
        .arg(ratio, 0, 'f', 2)
        .arg(goal, 0, 'f', 2)
        .arg(ratio <= goal ? QStringLiteral("met") : QStringLiteral("NOT met"));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Report CSV and PDF against the bare query."));
    parser.addHelpOption();
    const QCommandLineOption databaseOption(QStringLiteral("database"), QStringLiteral("SQLite database."),
                                            QStringLiteral("PATH"));
    const QCommandLineOption reportOption(QStringLiteral("report"), QStringLiteral("Report code."),
                                          QStringLiteral("CODE"), QStringLiteral("KDR31501"));
    const QCommandLineOption dirOption(QStringLiteral("reports"), QStringLiteral("Definitions folder."),
                                       QStringLiteral("DIR"), QStringLiteral(KDR_REPORTS_DIR));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs of the quick steps; the best counts."),
                                        QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption noOfficeOption(QStringLiteral("no-libreoffice"),
                                            QStringLiteral("Skip the LibreOffice comparison."));
    const QCommandLineOption noPdfOption(QStringLiteral("no-pdf"), QStringLiteral("Time the CSV only."));
    const QCommandLineOption keepOption(QStringLiteral("keep"), QStringLiteral("Leave the CSV and PDF in this folder."),
                                        QStringLiteral("DIR"));
    parser.addOptions({databaseOption, reportOption, dirOption, runsOption, noOfficeOption, noPdfOption, keepOption});
    parser.process(app);
    if (!parser.isSet(databaseOption))
        fail(QStringLiteral("--database PATH is required (make one with kdr-mkdb --schedules 100000)"));
    if (!QFileInfo::exists(parser.value(databaseOption)))
        fail(QStringLiteral("no database at %1").arg(parser.value(databaseOption)));
    const int runs = std::max(1, parser.value(runsOption).toInt());

    QTemporaryDir scratch;
    const QString outDir = parser.isSet(keepOption) ? parser.value(keepOption) : scratch.path();
    QDir().mkpath(outDir);
    try {
        kdr::DbSettings settings;
        settings.path = parser.value(databaseOption);
        QSqlDatabase db = kdr::Database::open(settings, QStringLiteral("bench"));
        const kdr::ReportDefinition def = kdr::ReportDefinition::load(
            QDir(parser.value(dirOption)).filePath(parser.value(reportOption) + QStringLiteral(".json")));
        const Params params = everything();
        const QString csvPath = QDir(outDir).filePath(def.code() + QStringLiteral(".csv"));
        const QString pdfPath = QDir(outDir).filePath(def.code() + QStringLiteral(".pdf"));

        bareQuery(db, def, params); // warm the page cache before anything is timed
        qint64 rows = 0;
        const double bare = bestOf(runs, [&] { rows = bareQuery(db, def, params); });
        const double run = bestOf(runs, [&] { kdr::ReportRunner::run(db, def, params); });
        const double csv = bestOf(runs, [&] {
            kdr::ReportOutput::writeCsv(def, kdr::ReportRunner::run(db, def, params), csvPath);
        });
        int pages = 0;
        const bool withPdf = !parser.isSet(noPdfOption);
        const double pdf = !withPdf ? 0 : bestOf(1, [&] {
            kdr::ReportOutput::writePdf(def, kdr::ReportRunner::run(db, def, params), {}, pdfPath,
                                        [&](int, int count) { pages = count; return true; });
        });

        std::printf("bench_reports: %s over %lld rows, %d pages (%s), best of %d\n", qPrintable(def.code()),
                    rows, pages, qPrintable(settings.path), runs);
        std::printf("  %-34s %9s %12s   %s\n", "step", "seconds", "rows/s", "ratio");
        line("bare query", bare, rows, QStringLiteral("1.00"));
        line("report run", run, rows, QStringLiteral("%1 x bare").arg(run / bare, 0, 'f', 2));
        line("report run + CSV", csv, rows, verdict(csv / bare, kCsvGoal) + QStringLiteral(" x bare"));
        if (!withPdf)
            return 0;
        line("report run + PDF", pdf, rows, QStringLiteral("%1 x bare").arg(pdf / bare, 0, 'f', 2));

        const QString office = parser.isSet(noOfficeOption) ? QString() : libreOffice();
        if (office.isEmpty()) {
            std::printf("  LibreOffice comparison skipped (no libreoffice on PATH, or --no-libreoffice)\n");
            return 0;
        }
        const QString profile = QDir(scratch.path()).filePath(QStringLiteral("office-profile"));
        const QString warmCsv = QDir(scratch.path()).filePath(QStringLiteral("warm.csv"));
        QFile warm(warmCsv);
        if (warm.open(QIODevice::WriteOnly))
            warm.write("a,b\r\n1,2\r\n");
        warm.close();
        const QString officeOut = QDir(scratch.path()).filePath(QStringLiteral("office"));
        QDir().mkpath(officeOut);
        convertWithLibreOffice(office, profile, warmCsv, officeOut); // first start builds the profile
        const double lo = convertWithLibreOffice(office, profile, csvPath, officeOut);
        if (lo < 0) {
            std::printf("  LibreOffice comparison failed\n");
            return 0;
        }
        line("LibreOffice CSV -> PDF", lo, rows, QStringLiteral("%1 x bare").arg(lo / bare, 0, 'f', 2));
        line("report run + PDF vs LibreOffice", pdf, rows, verdict(pdf / lo, kPdfGoal));
    } catch (const kdr::Exception &e) {
        fail(e.message());
    }
    return 0;
}
