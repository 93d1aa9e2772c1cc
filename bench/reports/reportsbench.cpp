// A large report to CSV and to PDF against the bare query on the same database, in one run,
// reported as rows per second and as ratios. Goals: the run plus CSV within 1.5 times the
// bare query; the PDF in at most a quarter of the time LibreOffice takes to turn the same
// CSV into a PDF, when libreoffice is on PATH.
//
// With --memory, the peak memory (VmHWM) instead: each step in a process of its own, the
// rows read into memory first (as the report dialog's preview does) and streamed straight
// from the query (as its files are), against the bare forward-only read. Goals: the
// streamed CSV within 1.5 times the bare read, the streamed PDF within 4 times plus
// kPdfFixedMiB.
// With --branch, the report covers one branch over --first..--last instead, and a second
// baseline joins in: a hand-written range query on the (CDFILIAL, DTINICIO) index for the
// same rows, whose plan is checked. Ratios are then given as min/median/max over the runs.

#include "core/exception.h"
#include "db/database.h"
#include "db/dialect.h"
#include "reports/reportdefinition.h"
#include "reports/reportoutput.h"
#include "reports/reportrunner.h"

#include "../common/peakmemory.h"
#include "common/indexrange.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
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
// Compared with PDF time over LibreOffice time: 10 s against 40 s is 0.25 and just meets it.
constexpr double kPdfGoal = 0.25;
constexpr double kCsvMemoryGoal = 1.5;
// Applied to what remains of the peak after kPdfFixedMiB is taken off, not to the whole peak.
constexpr double kPdfMemoryGoal = 4;
// What a PDF holds whatever its length: the pages waiting for the painting threads (at most
// 256 per thread, 8 threads), each thread's writer and fonts.
constexpr double kPdfFixedMiB = 96;
constexpr double kXlsxMemoryGoal = 4;
// What a spreadsheet holds whatever its length: the workbook's zip writer and its buffers,
// one row of each sheet, the formats and the open groups.
constexpr double kXlsxFixedMiB = 16;

using Params = QList<QPair<QString, QVariant>>;

volatile qint64 g_sink = 0; // keeps the bare reads from being optimised away

// Being noreturn, it can end a function that must return a value, as in rangeText. In a child
// started by runMemory, the exit code 1 is what tells the parent that the step failed.
[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "bench_reports: %s\n", qPrintable(message));
    std::exit(1);
}

// Every schedule: all branches, companies, schedules, situations, and a period wider than
// any demonstration data.
Params everything()
{
    // Values are looked up by name, so their order here is free. main overwrites P_CDFILIAL, P_INI
    // and P_FIM for --branch and finds them by these same names.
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

// Runs a bound query and touches every value, so the timing includes reading the rows.
qint64 readEvery(QSqlQuery &query)
{
    if (!query.exec())
        fail(query.lastError().text());
    // Counted from the executed query, so the loop fits any statement: a report's own SQL or the
    // range text.
    const int columns = query.record().count();
    qint64 rows = 0;
    qint64 nonNull = 0;
    while (query.next()) {
        // value() is what fetches the column. Counting the non-null ones gives the loop a result
        // that depends on each fetch, and the store into g_sink below keeps that result in use.
        for (int i = 0; i < columns; ++i)
            nonNull += query.value(i).isNull() ? 0 : 1;
        ++rows;
    }
    g_sink = nonNull;
    return rows;
}

// The statement alone: prepared, bound, read forward only, every value fetched.
qint64 bareQuery(QSqlDatabase &db, const kdr::ReportDefinition &def, const Params &params)
{
    const QString sql = def.sqlFor(kdr::Dialect::engineOf(db));
    QSqlQuery query(db);
    // Forward only, so Qt need not keep rows already read. Without it the memory of the bare read
    // could grow with the row count and make the ratios of --memory look better than they are.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(query.lastError().text());
    // Driven by the names found in the SQL, so a parameter the statement does not use is never
    // bound. One with no value in params is bound as an invalid QVariant, which means NULL.
    for (const QString &name : kdr::ReportDefinition::parameterNames(sql)) {
        const auto found = std::find_if(params.cbegin(), params.cend(),
                                        [&](const auto &p) { return p.first == name; });
        query.bindValue(QLatin1Char(':') + name, found == params.cend() ? QVariant() : found->second);
    }
    return readEvery(query);
}

QString verdict(double ratio, double goal)
{
    // The comparison uses the exact ratio and the text the rounded one: 1.504 against 1.5 prints
    // "1.50 (goal <= 1.50: NOT met)".
    return QStringLiteral("%1 (goal <= %2: %3)")
        .arg(ratio, 0, 'f', 2)
        .arg(goal, 0, 'f', 2)
        .arg(ratio <= goal ? QStringLiteral("met") : QStringLiteral("NOT met"));
}

const QStringList &memorySteps()
{
    // The order here is both the order of running and the order of printing. Each name needs its
    // branch in runMemoryStep, or the child stops with "unknown step", and "bare" has to stay
    // because runMemory divides by its peak.
    static const QStringList steps{QStringLiteral("bare"), QStringLiteral("csv-in-memory"), QStringLiteral("csv"),
                                   QStringLiteral("csv-spreadsheet"), QStringLiteral("xlsx"), QStringLiteral("pdf-in-memory"), QStringLiteral("pdf")};
    return steps;
}

// One step of --memory, in this process: prints "rows seconds peakMiB".
int runMemoryStep(const QString &step, QSqlDatabase &db, const kdr::ReportDefinition &def, const Params &params,
                  const QString &outDir)
{
    const QString csvPath = QDir(outDir).filePath(def.code() + QStringLiteral(".csv"));
    const QString pdfPath = QDir(outDir).filePath(def.code() + QStringLiteral(".pdf"));
    // Started before the branches, so the seconds cover the whole step: the query, the reading and
    // the writing of the file.
    QElapsedTimer timer;
    timer.start();
    qint64 rows = 0;
    if (step == QLatin1String("bare")) {
        rows = bareQuery(db, def, params);
    } else if (step == QLatin1String("csv-in-memory")) {
        // The whole result stays in data while the file is written, so the peak covers the rows
        // and the writer together. The streamed steps hand over the database instead of a
        // ReportData.
        const kdr::ReportData data = kdr::ReportRunner::run(db, def, params);
        rows = data.rows.size();
        kdr::ReportOutput::writeCsv(def, data, csvPath);
    } else if (step == QLatin1String("csv")) {
        // The callback overwrites rows with each count it is given, so the last one stays.
        // runMemory compares it with the count of the bare step.
        kdr::ReportOutput::writeCsv(db, def, params, csvPath, [&](qint64 n) { rows = n; return true; });
    } else if (step == QLatin1String("csv-spreadsheet")) {
        kdr::ReportOutput::writeCsv(db, def, params, csvPath, [&](qint64 n) { rows = n; return true; },
                                    kdr::ReportFormat::CsvStyle::local(QStringLiteral("pt_BR")));
    } else if (step == QLatin1String("xlsx")) {
        kdr::ReportOutput::writeXlsx(db, def, params, {}, QDir(outDir).filePath(def.code() + QStringLiteral(".xlsx")),
                                     [&](qint64 n) { rows = n; return true; });
    } else if (step == QLatin1String("pdf-in-memory")) {
        const kdr::ReportData data = kdr::ReportRunner::run(db, def, params);
        rows = data.rows.size();
        kdr::ReportOutput::writePdf(def, data, {}, pdfPath);
    } else if (step == QLatin1String("pdf")) {
        kdr::ReportOutput::writePdf(db, def, params, {}, pdfPath, {}, [&](qint64 n) { rows = n; return true; });
    } else {
        fail(QStringLiteral("unknown step %1").arg(step));
    }
    // The format is a contract with runMemory, which takes the last line of output and splits it
    // at single spaces into exactly three fields, as in "100000 1.234 45.6". Nothing may be
    // printed to standard output after it.
    std::printf("%lld %.3f %.1f\n", rows, timer.nsecsElapsed() / 1e9, kdrbench::peakMiB());
    return 0;
}

// Every step of --memory in a child process of its own, so each peak is its own.
int runMemory(const QStringList &arguments)
{
    // The members stand in the order of the printed fields, because the insert below fills them by
    // position. The peak is in MiB.
    struct Result
    {
        qint64 rows = 0;
        double seconds = 0;
        double peak = 0;
    };
    QHash<QString, Result> results;
    for (const QString &step : memorySteps()) {
        QProcess child;
        // Error messages of the child go straight to this process's standard error, so the
        // captured output holds only what the step printed to standard output.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The same program with the same options plus --step. With --step set, main goes past its
        // call to runMemory, so a child does not start children of its own.
        child.start(QCoreApplication::applicationFilePath(), QStringList(arguments) << QStringLiteral("--step") << step);
        // Waits up to two hours (7 200 000 ms) and blocks meanwhile, so the steps run one after
        // another and do not compete for memory or disk.
        if (!child.waitForFinished(2 * 60 * 60 * 1000) || child.exitCode() != 0)
            fail(QStringLiteral("step %1 failed").arg(step));
        // trimmed() removes the final line break; otherwise the last piece of the split would be
        // empty. A child that printed nothing yields a single empty field and is caught by the
        // size check.
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        if (fields.size() != 3)
            fail(QStringLiteral("step %1 printed no figures").arg(step));
        results.insert(step, {fields[0].toLongLong(), fields[1].toDouble(), fields[2].toDouble()});
    }
    const Result bare = results.value(QStringLiteral("bare"));
    std::printf("bench_reports --memory: %lld rows, peak memory (VmHWM) of each step in its own process\n", bare.rows);
    std::printf("  %-20s %9s %10s   %s\n", "step", "seconds", "peak MiB", "ratio to the bare read");
    for (const QString &step : memorySteps()) {
        const Result r = results.value(step);
        // This plain ratio stays for the steps without a goal: the bare read and the two that hold
        // all rows in memory.
        QString ratio = QStringLiteral("%1 x bare").arg(r.peak / bare.peak, 0, 'f', 2);
        // The CSV steps are judged on their whole peak; XLSX and PDF first lose the part that does
        // not grow with the rows. With a bare peak of 40 MiB, a PDF peak of 216 MiB is 5.40 x
        // bare, but (216 - 96) / 40 = 3.00 meets the goal of 4. An XLSX peak of 96 MiB gives (96 -
        // 16) / 40 = 2.00.
        if (step == QLatin1String("csv") || step == QLatin1String("csv-spreadsheet"))
            ratio = verdict(r.peak / bare.peak, kCsvMemoryGoal) + QStringLiteral(" x bare");
        else if (step == QLatin1String("xlsx"))
            ratio = QStringLiteral("%1 x bare; (peak - %2 MiB) / bare = %3")
                        .arg(r.peak / bare.peak, 0, 'f', 2)
                        .arg(kXlsxFixedMiB, 0, 'f', 0)
                        .arg(verdict((r.peak - kXlsxFixedMiB) / bare.peak, kXlsxMemoryGoal));
        else if (step == QLatin1String("pdf"))
            ratio = QStringLiteral("%1 x bare; (peak - %2 MiB) / bare = %3")
                        .arg(r.peak / bare.peak, 0, 'f', 2)
                        .arg(kPdfFixedMiB, 0, 'f', 0)
                        .arg(verdict((r.peak - kPdfFixedMiB) / bare.peak, kPdfMemoryGoal));
        // A differing row count means the step did not do the same work as the bare read, so its
        // ratio is marked; the run still goes on and ends normally.
        if (r.rows != bare.rows)
            ratio += QStringLiteral(" (%1 rows!)").arg(r.rows);
        std::printf("  %-20s %9.3f %10.1f   %s\n", qPrintable(step), r.seconds, r.peak, qPrintable(ratio));
    }
    return 0;
}

// The hand-written range query for the same answer as the report, per report code.
QString rangeText(const QString &code)
{
    // Shared by both statements below, so that the database does the same translation of the
    // situation code in each. A code outside P, C and G comes through unchanged.
    static const QString situation = QStringLiteral("CASE P.IDSITUACAO WHEN 'P' THEN 'Pendente' WHEN 'C' THEN "
                                                    "'Cancelado' WHEN 'G' THEN 'Mapa Gerado' ELSE P.IDSITUACAO "
                                                    "END AS DSSITUACAO");
    // Three positional values, bound in this order: branch, start, end. The end is exclusive, so a
    // bound of 2026-12-01 takes in the times of 2026-11-30 and leaves out the first of December.
    static const QString range = QStringLiteral(" WHERE P.CDFILIAL = ? AND P.DTINICIO >= ? AND P.DTINICIO < ?");
    // One row for each schedule, with the branch and company names joined in and sorted. periodRun
    // stops unless the number of rows equals the report's, so a change in the report's joins or
    // conditions has to be repeated here.
    if (code == QLatin1String("KDR31501"))
        return QStringLiteral("SELECT P.CDFILIAL, F.NMFILIAL, P.CDCIA, C.SGCIA, C.NMCIA, P.NRPROGSERV, P.DTINICIO, "
                              "P.IDSITUACAO, ")
            + situation
            + QStringLiteral(", P.DSSERVICO, P.NMCLIENTE, P.QTHORAS, P.VLSERVICO FROM PROGSERV P "
                             "JOIN FILIAL F ON F.CDFILIAL = P.CDFILIAL JOIN COMPANHIA C ON C.CDCIA = P.CDCIA")
            + range + QStringLiteral(" ORDER BY P.CDFILIAL, P.CDCIA, P.DTINICIO, P.NRPROGSERV");
    // One row for each company and situation, with the schedules counted and summed. The range is
    // read in full although few rows come back, so the row count says little about the work done.
    if (code == QLatin1String("KDR31502"))
        return QStringLiteral("SELECT P.CDCIA, C.SGCIA, C.NMCIA, P.IDSITUACAO, ") + situation
            + QStringLiteral(", COUNT(*) AS QTPROGSERV, SUM(P.QTHORAS) AS QTHORAS, SUM(P.VLSERVICO) AS VLSERVICO "
                             "FROM PROGSERV P JOIN COMPANHIA C ON C.CDCIA = P.CDCIA")
            + range + QStringLiteral(" GROUP BY P.CDCIA, C.SGCIA, C.NMCIA, P.IDSITUACAO ORDER BY P.CDCIA, P.IDSITUACAO");
    fail(QStringLiteral("no range baseline for report %1 (KDR31501 and KDR31502 have one)").arg(code));
}

qint64 rangeQuery(QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(db);
    // Same reading mode and same readEvery as bareQuery, so the two timings differ by their
    // statements and how they are bound, not by how the rows are read.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(query.lastError().text());
    for (const QVariant &v : values)
        query.addBindValue(v);
    return readEvery(query);
}

double secondsOf(const std::function<void()> &step)
{
    // Times one call and keeps no best or median, because periodRun needs each single time to
    // divide it by the others of its round.
    QElapsedTimer timer;
    timer.start();
    step();
    return timer.nsecsElapsed() / 1e9;
}

QString spread(QList<double> ratios)
{
    // Sorts its own copy, so the caller's list keeps its order. The list must not be empty. 1.2,
    // 1.5 and 1.1 give "1.10 / 1.20 / 1.50"; with an even number of values the upper of the two
    // middle ones is shown.
    std::sort(ratios.begin(), ratios.end());
    return QStringLiteral("%1 / %2 / %3")
        .arg(ratios.first(), 0, 'f', 2)
        .arg(ratios.at(ratios.size() / 2), 0, 'f', 2)
        .arg(ratios.last(), 0, 'f', 2);
}

// One branch over a period: the report to CSV against the bare report query and against
// the range query, the three taking turns in each run.
int periodRun(QSqlDatabase &db, const kdr::ReportDefinition &def, const Params &params, const QString &branch,
              QDate first, QDate last, int runs, const QString &csvPath)
{
    const QString range = rangeText(def.code());
    const QVariantList bounds = kdr::bench::rangeBounds(db, branch, first, last);
    // Done before anything is timed, since the range query is only a fair floor while it is
    // answered through the index.
    kdr::bench::requireIndexRange("bench_reports", db, range, bounds);
    QVariantList reportValues;
    const QString sql = def.sqlFor(kdr::Dialect::engineOf(db));
    // A copy with question marks in place of the names, used only for asking the plan. The timed
    // queries keep the named text.
    QString positional = sql;
    // The report's own plan, for the record: whether it reads the index too.
    for (const QString &name : kdr::ReportDefinition::parameterNames(sql)) {
        const auto found = std::find_if(params.cbegin(), params.cend(), [&](const auto &p) { return p.first == name; });
        reportValues.append(found == params.cend() ? QVariant() : found->second);
        // The \b ends the match at the end of the name, so replacing :P_INI would leave a longer
        // name such as :P_INICIO alone.
        positional.replace(QRegularExpression(QStringLiteral(":%1\\b").arg(name)), QStringLiteral("?"));
    }
    const QStringList reportPlan = kdr::bench::planOf(db, positional, reportValues);

    const qint64 rows = bareQuery(db, def, params); // warms the page cache
    // Compares the number of rows, not their contents. It also reads the range once before the
    // timed rounds begin.
    if (rangeQuery(db, range, bounds) != rows)
        fail(QStringLiteral("the range query and the report disagree on the number of rows"));
    QList<double> csvVsRange, csvVsBare, bareVsRange;
    QList<double> rangeSeconds, bareSeconds, csvSeconds;
    for (int i = 0; i < runs; ++i) {
        // The three run back to back in each round and the ratios are formed within it, so a slow
        // spell of the machine tends to hit both sides of a ratio. With r = 0.25 s and c = 0.30 s
        // the round adds 1.20 to csvVsRange.
        const double r = secondsOf([&] { rangeQuery(db, range, bounds); });
        const double b = secondsOf([&] { bareQuery(db, def, params); });
        // As the report dialog writes it: straight from the query.
        const double c = secondsOf([&] { kdr::ReportOutput::writeCsv(db, def, params, csvPath); });
        rangeSeconds.append(r);
        bareSeconds.append(b);
        csvSeconds.append(c);
        csvVsRange.append(c / r);
        csvVsBare.append(c / b);
        bareVsRange.append(b / r);
    }
    // Only now may the times be sorted: each list is ordered on its own, so the same index no
    // longer means the same round. The ratios were taken before.
    std::sort(rangeSeconds.begin(), rangeSeconds.end());
    std::sort(bareSeconds.begin(), bareSeconds.end());
    std::sort(csvSeconds.begin(), csvSeconds.end());
    std::printf("bench_reports: %s, branch %s, %s to %s: %lld rows, %d runs\n", qPrintable(def.code()),
                qPrintable(branch), qPrintable(first.toString(Qt::ISODate)), qPrintable(last.toString(Qt::ISODate)),
                rows, runs);
    std::printf("  report SQL plan: %s\n", qPrintable(reportPlan.join(QStringLiteral(" | "))));
    std::printf("  range query (index), median     %9.4f s\n", rangeSeconds.at(runs / 2));
    std::printf("  bare report query, median       %9.4f s\n", bareSeconds.at(runs / 2));
    std::printf("  report run + CSV, median        %9.4f s\n", csvSeconds.at(runs / 2));
    std::printf("  ratios min / median / max:\n");
    // The verdict needs the median as a number, while spread returns text. Both take index runs /
    // 2 of the sorted ratios, so the verdict is about the middle figure printed beside it.
    QList<double> sorted = csvVsRange;
    std::sort(sorted.begin(), sorted.end());
    std::printf("    CSV vs range query            %s   (goal median <= %.1f: %s)\n", qPrintable(spread(csvVsRange)),
                kCsvGoal, sorted.at(runs / 2) <= kCsvGoal ? "met" : "NOT met");
    std::printf("    CSV vs bare report query      %s\n", qPrintable(spread(csvVsBare)));
    std::printf("    bare report query vs range    %s\n", qPrintable(spread(bareVsRange)));
    // A missed goal shows only in the printed text; the exit code stays 0.
    return 0;
}

double bestOf(int runs, const std::function<void()> &step)
{
    // The fastest run counts, as the one least disturbed by other work: 1.3, 1.1 and 1.2 s give
    // 1.1. Runs must be at least 1, or the result is 0, which callers would divide by. What the
    // step stores in captured variables is that of its last run.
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
    // Tries both program names in this order. An empty result means neither is on PATH, and main
    // then skips the comparison.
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
    // Both output channels are read as one, so the message on failure shows whatever the program
    // printed, wherever it went.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The profile option takes a URL, hence fromLocalFile. A folder of its own keeps the
    // conversion apart from the user's profile and from a LibreOffice already open on it.
    const QStringList args{
        QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
        QStringLiteral("--headless"),
        QStringLiteral("--infilter=CSV:44,34,76,1"),
        QStringLiteral("--convert-to"), QStringLiteral("pdf"),
        QStringLiteral("--outdir"), outDir, csv};
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    // Also true when the program could not be started or is still running after an hour (3 600 000
    // ms).
    if (!process.waitForFinished(60 * 60 * 1000) || process.exitCode() != 0) {
        std::fprintf(stderr, "bench_reports: libreoffice failed: %s\n",
                     process.readAll().constData());
        return -1;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    // LibreOffice names its output after the input, so KDR31501.csv becomes KDR31501.pdf in
    // outDir. An exit code of 0 alone does not prove that a file was written, so its presence is
    // checked too.
    const QString pdf = QDir(outDir).filePath(QFileInfo(csv).completeBaseName() + QStringLiteral(".pdf"));
    return QFileInfo::exists(pdf) ? seconds : -1;
}

void line(const char *step, double seconds, qint64 rows, const QString &ratio)
{
    // A time of 0 prints 0 rows per second instead of dividing by it. 100000 rows in 0.5 s print
    // as 200000.
    std::printf("  %-34s %9.3f %12.0f   %s\n", step, seconds, seconds > 0 ? rows / seconds : 0.0,
                qPrintable(ratio));
}


} // namespace

int main(int argc, char **argv)
{
    // Must come before QGuiApplication, which picks the platform plugin as it is constructed. A
    // variable that is set but empty counts as not set here.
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
    const QCommandLineOption memoryOption(QStringLiteral("memory"),
                                          QStringLiteral("Peak memory of each step instead of its time."));
    // Not const like its neighbours, because setFlags below changes it. It is kept out of the help
    // as runMemory is what passes it.
    QCommandLineOption stepOption(QStringLiteral("step"), QStringLiteral("One step of --memory, in this process."),
                                  QStringLiteral("STEP"));
    stepOption.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption branchOption(QStringLiteral("branch"),
                                          QStringLiteral("One branch over --first..--last, with the range baseline."),
                                          QStringLiteral("CODE"));
    const QCommandLineOption firstOption(QStringLiteral("first"), QStringLiteral("First day (with --branch)."),
                                         QStringLiteral("YYYY-MM-DD"), QStringLiteral("2026-11-01"));
    const QCommandLineOption lastOption(QStringLiteral("last"), QStringLiteral("Last day (with --branch)."),
                                        QStringLiteral("YYYY-MM-DD"), QStringLiteral("2026-11-30"));
    // The defaults of this and the next option are read from a fresh DbSettings, so the benchmark
    // follows the program's own settings when they change.
    const QCommandLineOption cacheOption(QStringLiteral("cache-kib"), QStringLiteral("SQLite page cache, KiB."),
                                         QStringLiteral("N"), QString::number(kdr::DbSettings{}.cacheKiB));
    const QCommandLineOption mmapOption(QStringLiteral("mmap-mib"), QStringLiteral("SQLite memory map, MiB."),
                                        QStringLiteral("N"), QString::number(kdr::DbSettings{}.mmapMiB));
    parser.addOptions({databaseOption, reportOption, dirOption, runsOption, noOfficeOption, noPdfOption, keepOption,
                       memoryOption, stepOption, branchOption, firstOption, lastOption, cacheOption, mmapOption});
    parser.process(app);
    if (!parser.isSet(databaseOption))
        fail(QStringLiteral("--database PATH is required (make one with kdr-mkdb --schedules 100000)"));
    // Checked before opening, because SQLite by default creates a database that does not exist,
    // and the failure would then show up later as a query on an absent table.
    if (!QFileInfo::exists(parser.value(databaseOption)))
        fail(QStringLiteral("no database at %1").arg(parser.value(databaseOption)));
    // Never below 1, even for text that is not a number; bestOf, spread and the medians in
    // periodRun rely on having at least one value.
    const int runs = std::max(1, parser.value(runsOption).toInt());

    // The parent only starts the children and prints their figures; it does not open the database
    // itself.
    if (parser.isSet(memoryOption) && !parser.isSet(stepOption)) {
        // mid(1) drops the program's own name, which QProcess supplies again for the child. The
        // other options, such as the database and the cache size, pass through unchanged.
        QStringList arguments = app.arguments().mid(1);
        arguments.removeAll(QStringLiteral("--memory"));
        return runMemory(arguments);
    }

    // Deleted with everything in it when main returns. With --keep the reports go to the given
    // folder, but the LibreOffice profile and its output still land here.
    QTemporaryDir scratch;
    const QString outDir = parser.isSet(keepOption) ? parser.value(keepOption) : scratch.path();
    QDir().mkpath(outDir);
    try {
        kdr::DbSettings settings;
        settings.path = parser.value(databaseOption);
        settings.cacheKiB = parser.value(cacheOption).toInt();
        settings.mmapMiB = parser.value(mmapOption).toInt();
        QSqlDatabase db = kdr::Database::open(settings, QStringLiteral("bench"));
        const kdr::ReportDefinition def = kdr::ReportDefinition::load(
            QDir(parser.value(dirOption)).filePath(parser.value(reportOption) + QStringLiteral(".json")));
        if (parser.isSet(branchOption)) {
            const QDate first = QDate::fromString(parser.value(firstOption), Qt::ISODate);
            const QDate last = QDate::fromString(parser.value(lastOption), Qt::ISODate);
            if (!first.isValid() || !last.isValid())
                fail(QStringLiteral("--first and --last take YYYY-MM-DD"));
            Params params = everything();
            // Only the branch and the two days are narrowed; companies, schedules and situations
            // stay as wide as everything() sets them.
            for (auto &p : params) {
                if (p.first == QLatin1String("P_CDFILIAL"))
                    p.second = parser.value(branchOption);
                else if (p.first == QLatin1String("P_INI"))
                    p.second = first;
                else if (p.first == QLatin1String("P_FIM"))
                    p.second = last;
            }
            return periodRun(db, def, params, parser.value(branchOption), first, last, runs,
                             QDir(outDir).filePath(def.code() + QStringLiteral(".csv")));
        }
        const Params params = everything();
        const QString csvPath = QDir(outDir).filePath(def.code() + QStringLiteral(".csv"));
        const QString pdfPath = QDir(outDir).filePath(def.code() + QStringLiteral(".pdf"));

        // Placed after the opening of the database but before the warming read, so the peak of a
        // step holds no reading other than its own.
        if (parser.isSet(stepOption))
            return runMemoryStep(parser.value(stepOption), db, def, params, outDir);

        bareQuery(db, def, params); // warm the page cache before anything is timed
        qint64 rows = 0;
        // Divisor of the "x bare" figures below. Its lambda also sets rows, the count that every
        // line uses for rows per second.
        const double bare = bestOf(runs, [&] { rows = bareQuery(db, def, params); });
        // The query run into memory with no file written. The result is dropped at the end of each
        // call.
        const double run = bestOf(runs, [&] { kdr::ReportRunner::run(db, def, params); });
        // The files as the report dialog writes them: straight from the query.
        const double csv = bestOf(runs, [&] { kdr::ReportOutput::writeCsv(db, def, params, csvPath); });
        const double localCsv = bestOf(runs, [&] {
            kdr::ReportOutput::writeCsv(db, def, params, csvPath, {}, kdr::ReportFormat::CsvStyle::local(QStringLiteral("pt_BR")));
        });
        const QString xlsxPath = QDir(outDir).filePath(def.code() + QStringLiteral(".xlsx"));
        const double xlsx = bestOf(runs, [&] { kdr::ReportOutput::writeXlsx(db, def, params, {}, xlsxPath); });
        // Stays 0 with --no-pdf; otherwise the progress callback below leaves the last page count
        // it was given.
        int pages = 0;
        const bool withPdf = !parser.isSet(noPdfOption);
        // Timed once whatever --runs says, as is the LibreOffice conversion it is compared with.
        const double pdf = !withPdf ? 0 : bestOf(1, [&] {
            kdr::ReportOutput::writePdf(db, def, params, {}, pdfPath, [&](int, int count) {
                pages = count;
                return true;
            });
        });

        std::printf("bench_reports: %s over %lld rows, %d pages (%s), best of %d\n", qPrintable(def.code()),
                    rows, pages, qPrintable(settings.path), runs);
        std::printf("  %-34s %9s %12s   %s\n", "step", "seconds", "rows/s", "ratio");
        line("bare query", bare, rows, QStringLiteral("1.00"));
        line("report run", run, rows, QStringLiteral("%1 x bare").arg(run / bare, 0, 'f', 2));
        line("CSV from the query", csv, rows, verdict(csv / bare, kCsvGoal) + QStringLiteral(" x bare"));
        // The second figure sets the spreadsheet style against the plain CSV: 0.66 s over 0.60 s
        // prints as 1.10 x CSV, the cost of the style by itself.
        line("CSV for a spreadsheet (pt_BR)", localCsv, rows,
             QStringLiteral("%1 x bare, %2 x CSV").arg(localCsv / bare, 0, 'f', 2).arg(localCsv / csv, 0, 'f', 2));
        line("XLSX from the query", xlsx, rows,
             QStringLiteral("%1 x bare, %2 x CSV").arg(xlsx / bare, 0, 'f', 2).arg(xlsx / csv, 0, 'f', 2));
        if (!withPdf)
            return 0;
        line("PDF from the query", pdf, rows, QStringLiteral("%1 x bare").arg(pdf / bare, 0, 'f', 2));

        const QString office = parser.isSet(noOfficeOption) ? QString() : libreOffice();
        // Empty both when the option turned the comparison off and when no program was found,
        // which is why the message names the two.
        if (office.isEmpty()) {
            std::printf("  LibreOffice comparison skipped (no libreoffice on PATH, or --no-libreoffice)\n");
            return 0;
        }
        // Both conversions use this one folder, so the timed one finds the profile that the
        // warming one has built.
        const QString profile = QDir(scratch.path()).filePath(QStringLiteral("office-profile"));
        const QString warmCsv = QDir(scratch.path()).filePath(QStringLiteral("warm.csv"));
        QFile warm(warmCsv);
        if (warm.open(QIODevice::WriteOnly))
            warm.write("a,b\r\n1,2\r\n");
        warm.close();
        const QString officeOut = QDir(scratch.path()).filePath(QStringLiteral("office"));
        QDir().mkpath(officeOut);
        // The result is ignored: if LibreOffice cannot convert at all, the timed call after it
        // fails too and is reported there.
        convertWithLibreOffice(office, profile, warmCsv, officeOut); // first start builds the profile
        const double lo = convertWithLibreOffice(office, profile, csvPath, officeOut);
        // A negative time is the failure mark of convertWithLibreOffice. The figures already
        // printed stand, so the program still ends with 0.
        if (lo < 0) {
            std::printf("  LibreOffice comparison failed\n");
            return 0;
        }
        line("LibreOffice CSV -> PDF", lo, rows, QStringLiteral("%1 x bare").arg(lo / bare, 0, 'f', 2));
        // Here the ratio is PDF time over LibreOffice time: 5 s against 25 s is 0.20 and meets the
        // goal.
        line("PDF from the query vs LibreOffice", pdf, rows, verdict(pdf / lo, kPdfGoal));
    } catch (const kdr::Exception &e) {
        fail(e.message());
    }
    return 0;
}
