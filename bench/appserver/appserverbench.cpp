// GetProgramacao answering many rows end to end (server query, packet, transfer, client
// decode into the data packet a data set holds) against the bare query on the same database, in one run. Reports
// the ratio; the goal is at most 1.5.
//
// With --memory, the peak memory (VmHWM) of the server and of a client process that makes
// one call and decodes the rows, against the packet's decoded size (the values' texts as
// the client holds them, two bytes a character). The goal is at most 2 on each side. Also
// what the decoded packet holds in the client once the answer is gone.
// With --database, the rows come from an existing database (e.g. kdr-mkdb --years 8) for
// --branch over --first..--last, and a second baseline joins in: a hand-written range query on
// the (CDFILIAL, DTINICIO) index for the same rows, whose plan is checked. Ratios are given
// as min/median/max over the runs. The server gets --server-settings when given.

#include "core/automationdate.h"
#include "core/exception.h"
#include "db/database.h"
#include "db/dialect.h"
#include "net/rpcclient.h"
#include "programacaosql.h"

#include "../common/peakmemory.h"
#include "../common/serverstart.h"
#include "common/indexrange.h"
#include "common/programacaorange.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <malloc.h>
#include <cstdio>

namespace {

// The branch and the two days are shared by the generated rows and by every query, so both sides
// ask for the same thing. main() replaces them for --database before the first query runs.
QString benchBranch = QStringLiteral("BN01");
QDate firstDay(2026, 1, 1);
QDate lastDay(2026, 12, 31);
// Holds the three letters addSchedules() writes as situations, so this filter drops none of the
// generated rows.
const QString situations = QStringLiteral("_P_C_G_");
constexpr double goal = 1.5;
constexpr double memoryGoal = 2;

using Rows = QList<QStringList>;

// Ends the process with status 1 and does not return, so callers go on without an else or a return
// after a failed check.
void fail(const QString &message)
{
    std::fprintf(stderr, "bench_appserver: %s\n", qPrintable(message));
    std::exit(1);
}

// The message comes from the query's last error, so ok must be the result of the latest operation
// on that same query.
void check(QSqlQuery &query, bool ok)
{
    if (!ok)
        fail(query.lastError().text());
}

// Every row lands on one branch inside one year, so the filter keeps all of them.
void addSchedules(QSqlDatabase &db, int rows)
{
    QSqlQuery query(db);
    // The fixed order makes the company given to row i the same on each run over the same
    // companies.
    check(query, query.exec(QStringLiteral("SELECT CDCIA FROM COMPANHIA ORDER BY CDCIA")));
    QStringList companies;
    while (query.next())
        companies.append(query.value(0).toString());
    // The row loop takes a remainder by the number of companies, which must not be zero.
    if (companies.isEmpty())
        fail(QStringLiteral("the database has no companies"));

    // One transaction for all the rows; otherwise SQLite would commit, and sync to disk, after
    // each insert.
    db.transaction();
    check(query, query.prepare(QStringLiteral("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES (?, ?)")));
    query.addBindValue(benchBranch);
    query.addBindValue(QStringLiteral("Filial de medição"));
    check(query, query.exec());
    // Values are bound by position, so the addBindValue() calls in the loop must keep the order of
    // this column list.
    check(query, query.prepare(QStringLiteral(
                     "INSERT INTO PROGSERV (NRPROGSERV, CDCIA, CDFILIAL, DTINICIO, IDSITUACAO, DSSERVICO, "
                     "NMCLIENTE, QTHORAS, VLSERVICO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")));
    const char situation[] = {'P', 'C', 'G'};
    // Both ends count: 1 January to 31 December 2026 is 364 days apart, so 365 days.
    const int days = int(firstDay.daysTo(lastDay)) + 1;
    for (int i = 0; i < rows; ++i) {
        // Spreads the rows over the days, between 07:00 and 18:59. Row 400 falls on day 400 % 365
        // = 35, hour 7 + 4 and minute 2800 % 60 = 40: 2026-02-05 11:40.
        const QDateTime start(firstDay.addDays(i % days), QTime(7 + i % 12, (i * 7) % 60));
        // Three rows in a row share a number: rows 0 to 2 get 0900000000 and row 3 starts
        // 0900000001. Within each three, i % 3 gives the situations P, C and G.
        query.addBindValue(QStringLiteral("%1").arg(900000000 + i / 3, 10, 10, QLatin1Char('0')));
        query.addBindValue(companies.at((i * 7) % companies.size()));
        query.addBindValue(benchBranch);
        query.addBindValue(start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        query.addBindValue(QString(QLatin1Char(situation[i % 3])));
        query.addBindValue(QStringLiteral("Serviço medido %1").arg(i));
        query.addBindValue(QStringLiteral("Cliente %1").arg(i % 997));
        query.addBindValue(2.5);
        query.addBindValue(1234.56);
        if (!query.exec()) {
            db.rollback();
            fail(query.lastError().text());
        }
    }
    // The server reads the file from a process of its own and sees the rows only once they are
    // committed.
    db.commit();
}

// The baseline for the goal: runs the statement in this process, with no server or transfer. The
// first four columns are copied out as text, so the time includes fetching and converting each
// row, and the result can be compared with rowsOf().
Rows bareQuery(QSqlDatabase &db)
{
    QSqlQuery query(db);
    // Has to be set before the query runs; it lets the driver hand rows over without keeping those
    // already read.
    query.setForwardOnly(true);
    check(query, query.prepare(kdr::Dialect::pick(kdr::Dialect::engineOf(db), kdr::ProgramacaoSql::allCompanies())));
    query.bindValue(QStringLiteral(":P_CDFILIAL"), benchBranch);
    query.bindValue(QStringLiteral(":P_INI"), firstDay);
    query.bindValue(QStringLiteral(":P_FIM"), lastDay);
    query.bindValue(QStringLiteral(":P_LISTASIT"), situations);
    check(query, query.exec());
    Rows rows;
    while (query.next())
        rows.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                     query.value(3).toString()});
    return rows;
}

// The second baseline. The bounds are bound by position, so they must come in the order of the
// placeholders in programacaoRangeText(). Returns the same four text columns as bareQuery(), so
// the two lists can be compared directly.
Rows rangeQuery(QSqlDatabase &db, const QVariantList &bounds)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    check(query, query.prepare(kdr::bench::programacaoRangeText()));
    for (const QVariant &v : bounds)
        query.addBindValue(v);
    check(query, query.exec());
    Rows rows;
    while (query.next())
        rows.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                     query.value(3).toString()});
    return rows;
}

// Works on its own copy, so sorting leaves the caller's run order alone. The list must not be
// empty. Ratios 1.4, 1.2 and 1.9 give "1.20 / 1.40 / 1.90"; with an even number of runs the upper
// of the two middle values is shown.
QString spread(QList<double> ratios)
{
    std::sort(ratios.begin(), ratios.end());
    return QStringLiteral("%1 / %2 / %3")
        .arg(ratios.first(), 0, 'f', 2)
        .arg(ratios.at(ratios.size() / 2), 0, 'f', 2)
        .arg(ratios.last(), 0, 'f', 2);
}

// GetProgramacao as the screen makes it: the packet decoded as it arrives into what the
// data set holds.
kdr::DataPacket serverPacket(kdr::RpcClient &client)
{
    // Branch, days and situations are the ones bareQuery() binds; a change to one side must be
    // made to the other or the row comparison in main() fails.
    const QJsonArray params{benchBranch, kdr::AutomationDate::fromDate(firstDay),
                            kdr::AutomationDate::fromDate(lastDay), situations, QStringLiteral("T"), QString()};
    kdr::DataPacket packet;
    // The answer comes in two parts: the JSON result tells how the call went, and the rows are
    // decoded into packet.
    const QJsonObject result = client.call(QStringLiteral("GetProgramacao"), params, 120000, &packet);
    // A missing "return" or "ok" reads as an empty object or false, so a malformed answer ends as
    // a failure too.
    const QJsonObject serverResult = result.value(QStringLiteral("return")).toObject();
    if (!serverResult.value(QStringLiteral("ok")).toBool())
        fail(serverResult.value(QStringLiteral("message")).toString());
    // The server can report success and the rows still fail to decode, so the packet's own error
    // is checked separately.
    if (!packet.error().isEmpty())
        fail(packet.error());
    return packet;
}

// Turns the packet into the shape bareQuery() returns. It serves the comparison before the timed
// runs and stays out of the timings, which cover only serverPacket().
Rows rowsOf(const kdr::DataPacket &packet)
{
    Rows rows;
    rows.reserve(packet.rowCount());
    for (qsizetype r = 0; r < packet.rowCount(); ++r)
        rows.append({packet.value(r, 0).toString(), packet.value(r, 1).toString(), packet.value(r, 2).toString(),
                     packet.value(r, 3).toString()});
    return rows;
}

// Returns the port to connect to and ends the process with the server's log when there is none.
// The caller owns the QProcess and must keep it alive while the server is needed, as destroying it
// kills the server.
quint16 startServer(QProcess &server, const QString &dbPath, const QString &settingsPath, const QString &logPath)
{
    QStringList args{QStringLiteral("--database"), dbPath};
    if (!settingsPath.isEmpty())
        args << QStringLiteral("--settings") << settingsPath;
    QString log;
    // The KDR_APPSERVER environment variable, when set, replaces the server path built into the
    // program.
    const quint16 port = kdrbench::startServer(
        server, qEnvironmentVariable("KDR_APPSERVER", QStringLiteral(KDR_APPSERVER_PATH)), args, logPath, &log);
    if (port == 0)
        fail(QStringLiteral("the server did not start:\n") + log);
    return port;
}

// The client side of --memory, in a process of its own: one call; prints "rows decodedMiB peakMiB".
int clientStep(quint16 port)
{
    kdr::RpcClient client;
    client.connectTo(QStringLiteral("127.0.0.1"), port, 5000);
    client.open(QStringLiteral("KDR31570.RdmPrgrServ"));
    // Gives freed heap pages back first; otherwise the baseline would include them and the packet
    // could fill them unseen, making held too small.
    malloc_trim(0);
    // Taken after connecting and opening, so the cost of the session itself is not counted as held
    // by the rows.
    const double before = kdrbench::residentMiB();
    const kdr::DataPacket packet = serverPacket(client);
    const double peak = kdrbench::peakMiB();
    // What the decoded rows hold once the answer is gone.
    malloc_trim(0);
    // The packet is still in scope here, so what remains above the baseline is mostly its rows.
    const double held = kdrbench::residentMiB() - before;
    // Four fields separated by single spaces, which memoryRun() splits and counts; both must
    // change together. Characters take two bytes, so 5242880 of them print as 10.0 MiB.
    std::printf("%lld %.1f %.1f %.1f\n", qint64(packet.rowCount()), packet.textCharacters() * 2 / (1024.0 * 1024.0),
                peak, held);
    return 0;
}

// Measures one call from a fresh client process, since this one has already opened the database
// and perhaps filled it, which would raise its own peak. The server's figures are read from
// outside by process id. The decoded size printed by the child divides all the peaks.
int memoryRun(QProcess &server, quint16 port, int rowCount)
{
    const double serverBefore = kdrbench::peakMiB(server.processId());
    // The kernel keeps no peak of the private part, so it is sampled while the call runs.
    std::atomic<bool> sampling{true};
    // Starts from the idle value. From here until join() only the sampler thread touches this
    // variable, so it needs no lock.
    double serverPrivatePeak = kdrbench::anonymousMiB(server.processId());
    std::thread sampler([&] {
        while (sampling.load()) {
            serverPrivatePeak = std::max(serverPrivatePeak, kdrbench::anonymousMiB(server.processId()));
            // Looks about once a millisecond, so a shorter spike can be missed and the figure is a
            // lower bound.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    QProcess child;
    // The child's error text goes straight to this program's stderr, while its stdout stays
    // readable here for the figures.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts this same program again with the hidden option, which main() sends to clientStep().
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--client-step"), QString::number(port)});
    const bool finished = child.waitForFinished(30 * 60 * 1000);
    sampling = false;
    // After the join the sampled peak is final and may be read here.
    sampler.join();
    if (!finished || child.exitCode() != 0)
        fail(QStringLiteral("the client step failed"));
    const double serverPeak = kdrbench::peakMiB(server.processId());
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    // The row count guards against judging the memory of an answer that is not the expected one.
    if (fields.size() != 4 || fields[0].toInt() != rowCount)
        fail(QStringLiteral("the client step returned the wrong rows"));
    const double decoded = fields[1].toDouble();
    const double clientPeak = fields[2].toDouble();
    const double held = fields[3].toDouble();
    // A ratio of exactly 2 still passes. With 25 MiB decoded, a peak of 45 MiB gives 1.80 and
    // "ok", and 55 MiB gives 2.20 and "OVER GOAL".
    const auto verdict = [](double ratio) { return ratio <= memoryGoal ? "ok" : "OVER GOAL"; };
    std::printf("rows: %d, peak memory\n", rowCount);
    std::printf("decoded size of the packet:        %8.1f MiB\n", decoded);
    std::printf("client, one call (VmHWM):          %8.1f MiB  ratio %.2f (goal at most %.0f) %s\n", clientPeak,
                clientPeak / decoded, memoryGoal, verdict(clientPeak / decoded));
    std::printf("server, private (RssAnon, sampled): %7.1f MiB  ratio %.2f (goal at most %.0f) %s\n",
                serverPrivatePeak, serverPrivatePeak / decoded, memoryGoal, verdict(serverPrivatePeak / decoded));
    // Given without a verdict: the resident peak also counts pages of mapped files, such as a
    // memory-mapped database, which are not the cost of the answer.
    std::printf("server, resident with mapped file pages (VmHWM, %.1f MiB before): %.1f MiB  ratio %.2f\n",
                serverBefore, serverPeak, serverPeak / decoded);
    std::printf("the client's decoded rows hold     %8.1f MiB  (client peak %.2f x that)\n", held, clientPeak / held);
    return 0;
}

// Sorts a copy and needs at least one value. For an even count it takes the upper middle one: 5,
// 1, 9, 3 gives 5.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

// Prepares or opens the database, checks the range query's plan, starts the server and then
// measures either memory or time. The timed path first proves that all three sides return the same
// rows, as ratios between different answers would mean nothing.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption rowsOption(QStringLiteral("rows"), QStringLiteral("Rows in the answer."),
                                        QStringLiteral("N"), QStringLiteral("100000"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Timed runs of each side."),
                                        QStringLiteral("R"), QStringLiteral("5"));
    const QCommandLineOption logOption(QStringLiteral("server-log"), QStringLiteral("Keep the server's log here."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption memoryOption(QStringLiteral("memory"),
                                          QStringLiteral("Peak memory of the client and the server instead of time."));
    QCommandLineOption clientStepOption(QStringLiteral("client-step"), QStringLiteral("The client of --memory."),
                                        QStringLiteral("PORT"));
    // Kept out of the help because memoryRun() passes it, not a user.
    clientStepOption.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption databaseOption(QStringLiteral("database"),
                                            QStringLiteral("An existing SQLite database to read instead."),
                                            QStringLiteral("PATH"));
    const QCommandLineOption branchOption(QStringLiteral("branch"), QStringLiteral("Branch (with --database)."),
                                          QStringLiteral("CODE"), QStringLiteral("0001"));
    const QCommandLineOption firstOption(QStringLiteral("first"), QStringLiteral("First day (with --database)."),
                                         QStringLiteral("YYYY-MM-DD"), QStringLiteral("2026-11-01"));
    const QCommandLineOption lastOption(QStringLiteral("last"), QStringLiteral("Last day (with --database)."),
                                        QStringLiteral("YYYY-MM-DD"), QStringLiteral("2026-11-30"));
    const QCommandLineOption serverSettingsOption(QStringLiteral("server-settings"),
                                                  QStringLiteral("Settings file for the server (e.g. [database] "
                                                                 "cacheKiB, mmapMiB)."),
                                                  QStringLiteral("FILE"));
    parser.addOptions({rowsOption, runsOption, logOption, memoryOption, clientStepOption, databaseOption, branchOption,
                       firstOption, lastOption, serverSettingsOption});
    parser.process(app);
    // Handled before any database is opened or created, so the child's memory holds little besides
    // the client.
    if (parser.isSet(clientStepOption)) {
        try {
            return clientStep(quint16(parser.value(clientStepOption).toUInt()));
        } catch (const kdr::Exception &e) {
            fail(e.message());
        }
    }
    const bool existing = parser.isSet(databaseOption);
    if (existing) {
        // Has to come before the bounds are computed and the queries run, as they read these
        // globals.
        benchBranch = parser.value(branchOption);
        firstDay = QDate::fromString(parser.value(firstOption), Qt::ISODate);
        lastDay = QDate::fromString(parser.value(lastOption), Qt::ISODate);
        // Text that is not an ISO date gives an invalid QDate, not an error of its own.
        if (!firstDay.isValid() || !lastDay.isValid())
            fail(QStringLiteral("--first and --last take YYYY-MM-DD"));
    }
    // Text that is not a number reads as 0, so it becomes 1 here, as do negative values; the same
    // goes for the runs, which keeps the medians from an empty list.
    int rowCount = qMax(1, parser.value(rowsOption).toInt());
    const int runs = qMax(1, parser.value(runsOption).toInt());

    QTemporaryDir dir;
    const QString dbPath = existing ? parser.value(databaseOption) : dir.filePath(QStringLiteral("bench.db"));
    kdr::DbSettings settings;
    settings.path = dbPath;
    try {
        QSqlDatabase db = kdr::Database::open(settings, QStringLiteral("bench"));
        if (!existing)
            addSchedules(db, rowCount);
        const QVariantList bounds = kdr::bench::rangeBounds(db, benchBranch, firstDay, lastDay);
        // Done before the server starts, so a baseline that does not use the index ends the run
        // early.
        kdr::bench::requireIndexRange("bench_appserver", db, kdr::bench::programacaoRangeText(), bounds);

        QProcess server;
        const QString logPath = parser.isSet(logOption) ? parser.value(logOption)
                                                        : dir.filePath(QStringLiteral("server.log"));
        // Started only after the rows are committed, so the server finds them all from its first
        // query.
        const quint16 port = startServer(server, dbPath, parser.value(serverSettingsOption), logPath);
        if (parser.isSet(memoryOption)) {
            const int result = memoryRun(server, port, rowCount);
            // Asks the server to stop and gives it up to ten seconds to end on its own.
            server.terminate();
            server.waitForFinished(10000);
            return result;
        }
        // One connection serves all the rounds, so connecting and opening the server object are
        // not part of any timing.
        kdr::RpcClient client;
        client.connectTo(QStringLiteral("127.0.0.1"), port, 5000);
        client.open(QStringLiteral("KDR31570.RdmPrgrServ"));

        // One untimed round each warms the caches; then the sides alternate.
        const Rows expected = bareQuery(db);
        // With an existing database the answer decides the count, and --rows has no effect on the
        // timed runs.
        if (existing)
            rowCount = int(expected.size());
        // Compares the lists row by row in order, so the server must also return the rows in the
        // same sequence. The count catches generated rows that the filter lost.
        if (rowsOf(serverPacket(client)) != expected || expected.size() != rowCount)
            fail(QStringLiteral("the server's rows differ from the bare query's"));
        if (rangeQuery(db, bounds) != expected)
            fail(QStringLiteral("the range query's rows differ from the bare query's"));
        QList<double> bare, endToEnd, range, vsRange, vsBare;
        for (int run = 0; run < runs; ++run) {
            // Each round times all three sides one after another, so a slowdown of the machine
            // tends to touch them together and the ratios of one round stay comparable.
            QElapsedTimer timer;
            timer.start();
            const Rows indexed = rangeQuery(db, bounds);
            // Nanoseconds divided by 1e6 give milliseconds with their fraction, which matters when
            // a query takes only a few.
            range.append(timer.nsecsElapsed() / 1e6);
            timer.restart();
            const Rows direct = bareQuery(db);
            bare.append(timer.nsecsElapsed() / 1e6);
            timer.restart();
            const kdr::DataPacket served = serverPacket(client);
            endToEnd.append(timer.nsecsElapsed() / 1e6);
            // Checked after the last timer is read, so it adds nothing to the measurements.
            if (direct.size() != rowCount || served.rowCount() != rowCount || indexed.size() != rowCount)
                fail(QStringLiteral("a run returned the wrong number of rows"));
            // Uses the values just appended, so each ratio pairs times from the same round.
            vsRange.append(endToEnd.last() / range.last());
            vsBare.append(endToEnd.last() / bare.last());
        }
        client.close();
        server.terminate();
        server.waitForFinished(10000);

        // Divides the two medians, which can differ from the middle of vsBare. Times of 10, 30, 20
        // against 10, 10, 20 give 20 / 10 = 2.0 here, while the ratios 1, 3, 1 have the median
        // 1.0.
        const double ratio = median(endToEnd) / median(bare);
        std::printf("rows: %d, runs: %d, branch %s, %s to %s\n", rowCount, runs, qPrintable(benchBranch),
                    qPrintable(firstDay.toString(Qt::ISODate)), qPrintable(lastDay.toString(Qt::ISODate)));
        std::printf("range query, index (median):    %8.1f ms\n", median(range));
        std::printf("bare query (median):            %8.1f ms\n", median(bare));
        std::printf("GetProgramacao end to end:      %8.1f ms\n", median(endToEnd));
        // Missing the goal changes the printed word but not the exit status, which stays 0.
        std::printf("ratio: %.2f (goal at most %.1f) %s\n", ratio, goal, ratio <= goal ? "ok" : "OVER GOAL");
        std::printf("end to end vs range query, min / median / max: %s\n", qPrintable(spread(vsRange)));
        std::printf("end to end vs bare query, min / median / max:  %s\n", qPrintable(spread(vsBare)));
    } catch (const kdr::Exception &e) {
        fail(e.message());
    }
    // Closed out here because the db handle lives inside the try block; Qt wants no handle left
    // when a connection is removed.
    kdr::Database::close(QStringLiteral("bench"));
    return 0;
}
