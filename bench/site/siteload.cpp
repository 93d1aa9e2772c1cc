// Many simulated desktops on one client host of the site: each is a thread with its own
// TServerConnection, the host's connection to the server object, read from the desktop's
// kdr-host.ini (address, port, timeouts, TLS, key) and reconnecting the way a screen does.
// Each desktop opens KDR31570.RdmPrgrServ and then calls GetProgramacao with the screen's
// arguments every few seconds, for its own branch and periods. Every answer is compared with
// what the database itself gives for the same statement, read at start through the
// desktop's own read-only role: a different answer is a wrong answer.
//
// Prints one JSON object with the counts and latencies; bench/site/run.sh adds up the
// client hosts' objects per scenario.

#include "components/tserverconnection.h"
#include "components/tshareddb.h"
#include "core/automationdate.h"
#include "core/exception.h"
#include "core/inifile.h"
#include "services/hostcontext.h"
#include "programacaosql.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <random>

#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// The name the first call in desktop() connects to; it has to be set on the connection before
// setConnected(true).
const QString serverObject = QStringLiteral("KDR31570.RdmPrgrServ");

// The message goes to standard error and the status is 2, so standard output holds either the one
// JSON object or nothing.
[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "bench_site_load: %s\n", qPrintable(message));
    std::exit(2);
}

// One question a desktop can ask, with the answer it must get. The list is built once by
// expectedAnswers() and then read by all desktop threads without a lock, so it must not change
// after the first thread starts.
struct Filter
{
    QString branch;
    QDate first;
    QDate last;
    QString situations;
    // Comparing digests spares keeping the reference rows of each filter in memory for the whole
    // run.
    QByteArray expected; // digest of the rows the database gives
    qsizetype rows = 0;
};

// Field and row separators go into the hash so that moved text cannot collide: "ab","c" and
// "a","bc" would join to the same bytes without them. Row order counts as well. No rows at all
// still give a fixed digest, so an empty answer matches an empty reference.
QByteArray digestOf(const QList<QStringList> &rows)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QStringList &row : rows) {
        hash.addData(row.join(QChar(0x1f)).toUtf8());
        hash.addData(QByteArrayView("\x1e", 1));
    }
    return hash.result();
}

// The branches, periods and situation lists the desktops ask for, with the database's own
// answer to each.
std::vector<Filter> expectedAnswers(const kdr::DbSettings &db, const QDate &today, int months)
{
    // The shared connection serves only the reference reading and is closed again below, before
    // any desktop thread exists.
    kdr::TSharedDb::instance().open(db);
    QSqlQuery q(kdr::TSharedDb::instance().database());
    q.setForwardOnly(true);
    QStringList branches;
    if (!q.exec(QStringLiteral("SELECT CDFILIAL FROM FILIAL ORDER BY CDFILIAL")))
        fail(QStringLiteral("as filiais não puderam ser lidas: %1").arg(q.lastError().text()));
    while (q.next())
        branches << q.value(0).toString();
    // desktop() draws an index from 0 to size - 1, so an empty filter list must not leave this
    // function.
    if (branches.isEmpty())
        fail(QStringLiteral("o banco não tem filiais"));
    const QString text = kdr::ProgramacaoSql::allCompanies().value(QStringLiteral("SQL"));
    std::vector<Filter> filters;
    const QStringList situationLists{QStringLiteral("_P_"), QStringLiteral("_P_C_G_")};
    for (const QString &branch : branches) {
        for (int m = 0; m < months; ++m) {
            for (const QString &situations : situationLists) {
                // Whole months around today's, starting from day 1 so that addMonths() never has
                // to shorten a day. With 2026-12-18 and 4 months, m - 2 runs from -2 to 1:
                // October, November and December 2026 and January 2027.
                Filter f{branch, QDate(today.year(), today.month(), 1).addMonths(m - months / 2), {}, situations, {}, 0};
                // The last day of the same month, whatever its length: 2026-10-01 plus a month
                // less a day is 2026-10-31.
                f.last = f.first.addMonths(1).addDays(-1);
                if (!q.prepare(text))
                    fail(q.lastError().text());
                q.bindValue(QStringLiteral(":P_CDFILIAL"), f.branch);
                q.bindValue(QStringLiteral(":P_INI"), f.first);
                q.bindValue(QStringLiteral(":P_FIM"), f.last);
                q.bindValue(QStringLiteral(":P_LISTASIT"), f.situations);
                if (!q.exec())
                    fail(QStringLiteral("a consulta de referência falhou: %1").arg(q.lastError().text()));
                // The cells are taken as text, in the column order desktop() uses for the packet,
                // because both sides go through digestOf(). A null column becomes an empty text.
                QList<QStringList> rows;
                while (q.next())
                    rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                 q.value(3).toString()});
                f.rows = rows.size();
                f.expected = digestOf(rows);
                filters.push_back(std::move(f));
            }
        }
    }
    kdr::TSharedDb::instance().close();
    return filters;
}

// What the desktops add up together. Successful calls are kept in each thread and merged once at
// its end; failures are recorded here at once, under the mutex.
struct Totals
{
    std::mutex mutex;
    std::vector<double> latenciesMs;
    qint64 calls = 0, ok = 0, failed = 0, wrong = 0, reconnects = 0, dbDown = 0;
    std::map<QString, int> messages;

    // The caller must already hold the mutex, which is not recursive. Up to 20 different messages
    // are kept; after that a known message still counts up, while a new one shows only in the
    // failed total.
    void failure(const QString &message)
    {
        ++failed;
        if (messages.size() < 20 || messages.count(message))
            ++messages[message];
    }
};

// The checked command line values, shared by reference with the threads and not changed once they
// run.
struct Plan
{
    int desktops = 1;
    double seconds = 10;
    int intervalMs = 3000;
    int rampMs = 2000;
};

// One desktop: connects when its screen opens, then asks again and again, at random moments
// around the interval so the desktops do not march in step.
void desktop(int index, const Plan &plan, const std::vector<Filter> &filters, Clock::time_point start,
             std::atomic<bool> &stop, Totals &totals)
{
    // The seed depends on the index alone, so a desktop repeats its sequence of pauses and filters
    // from run to run. The multiplier is odd, so the 32-bit wrap-around still gives different
    // indexes different seeds.
    std::mt19937 random(quint32(index) * 2654435761u + 7u);
    // Half to one and a half times the interval: 3000 ms gives 1500 to 4500 ms. main() refuses
    // intervals below 2, which keeps the lower bound at 1 ms or more.
    std::uniform_int_distribution<int> pause(plan.intervalMs / 2, plan.intervalMs * 3 / 2);
    std::uniform_int_distribution<size_t> pick(0, filters.size() - 1);
    const Clock::time_point end = start + std::chrono::milliseconds(qint64(plan.seconds * 1000));
    // The opening moment, spread over the ramp: 2000 gives 0 to 1999 ms after the common start.
    // Zero is handled apart because the remainder by zero is undefined.
    Clock::time_point next = start + std::chrono::milliseconds(plan.rampMs > 0 ? qint64(random() % plan.rampMs) : 0);

    std::vector<double> latencies;
    qint64 calls = 0, ok = 0, wrong = 0;
    kdr::TServerConnection connection;
    connection.setProperty("ServerName", serverObject);
    connection.setHost(kdr::HostContext::current().serverAddress);
    connection.setPort(kdr::HostContext::current().serverPort);
    // Turns true only after setConnected() has returned, so a desktop whose opening failed tries
    // again at its next question.
    bool opened = false;
    while (!stop.load(std::memory_order_relaxed)) {
        const Clock::time_point now = Clock::now();
        // The planned moment is compared with the end, not the present one, so a thread leaves as
        // soon as its next question would come too late. A call already begun is allowed to
        // finish, which can carry the run past the planned seconds.
        if (next >= end)
            break;
        // Sleeps at most 200 ms at a time, so the stop flag is looked at regularly. The added
        // millisecond makes up for the cast rounding down: with 0.4 ms left it would give 0 and
        // the loop would spin.
        if (now < next) {
            QThread::msleep(ulong(std::min<qint64>(
                200, std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1)));
            continue;
        }
        // Counted from the planned moment, not from the end of the last call, so slow answers do
        // not lower the load. If 3000 ms is followed by 5500 ms but the answer arrives at 9000 ms,
        // the next question goes out at once.
        next += std::chrono::milliseconds(pause(random));
        const Filter &f = filters[pick(random)];
        // Fresh variables for the by-reference arguments, so that the filter shared by the threads
        // is never the thing passed.
        QString situations = f.situations, all = QStringLiteral("T"), companies;
        const Clock::time_point before = Clock::now();
        ++calls;
        try {
            // Opening lies inside the timed part and the try block: the first latency includes the
            // connection, and a refused connection counts as a failed call.
            if (!opened) {
                connection.setConnected(true);
                opened = true;
            }
            const QJsonObject answer =
                connection
                    .call(QStringLiteral("GetProgramacao"),
                          {kdr::ServerArg::val(f.branch), kdr::ServerArg::date(kdr::AutomationDate::fromDate(f.first)),
                           kdr::ServerArg::date(kdr::AutomationDate::fromDate(f.last)),
                           kdr::ServerArg::byRef(situations), kdr::ServerArg::byRef(all),
                           kdr::ServerArg::byRef(companies)})
                    .toObject();
            // Taken before the rows are unpacked and hashed, so the client's own checking is left
            // out of the latency.
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
            // An answer that reports an error is a failure and leaves no latency, so the
            // percentiles describe answered calls alone.
            if (!answer.value(QLatin1String("ok")).toBool()) {
                std::lock_guard lock(totals.mutex);
                totals.failure(answer.value(QLatin1String("message")).toString());
                continue;
            }
            QList<QStringList> rows;
            // A missing packet or rows member reads as an empty array. It is then compared like
            // any other answer and is wrong unless the reference has no rows either.
            const QJsonArray packetRows =
                answer.value(QLatin1String("packet")).toObject().value(QLatin1String("rows")).toArray();
            for (const QJsonValue &v : packetRows) {
                const QJsonArray row = v.toArray();
                rows.append({row.at(0).toString(), row.at(1).toString(), row.at(2).toString(), row.at(3).toString()});
            }
            latencies.push_back(ms);
            // Wrong answers are counted in ok too and keep their latency, so calls equals ok plus
            // failed, and wrong is a part of ok.
            ++ok;
            if (digestOf(rows) != f.expected)
                ++wrong;
        } catch (const kdr::Exception &e) {
            // Failed openings and failed calls both end here, and the loop goes on with the next
            // planned question.
            std::lock_guard lock(totals.mutex);
            totals.failure(e.message());
        }
    }
    // One merge per thread at its end, so the desktops do not wait for each other on successful
    // calls.
    std::lock_guard lock(totals.mutex);
    totals.calls += calls;
    totals.ok += ok;
    totals.wrong += wrong;
    // The first connection is the screen's own; every further one is a reconnect.
    totals.reconnects += std::max(0, connection.connectCount() - 1);
    totals.latenciesMs.insert(totals.latenciesMs.end(), latencies.begin(), latencies.end());
}

// Expects the values in ascending order and takes the one at the rounded-down position: 0.50 of 5
// values is index 2, the middle one, and 0.99 of 50 is index 49, the largest. The limit to size -
// 1 covers a fraction of 1; no values give 0.
double percentile(std::vector<double> &sorted, double fraction)
{
    if (sorted.empty())
        return 0;
    return sorted[std::min(sorted.size() - 1, size_t(fraction * double(sorted.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Desktops simulados de um posto cliente do site."));
    parser.addHelpOption();
    const QCommandLineOption settingsOption(QStringLiteral("settings"), QStringLiteral("kdr-host.ini do desktop."),
                                            QStringLiteral("FILE"));
    const QCommandLineOption desktopsOption(QStringLiteral("desktops"), QStringLiteral("Desktops simulados."),
                                            QStringLiteral("N"), QStringLiteral("50"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Duração em segundos."),
                                           QStringLiteral("S"), QStringLiteral("20"));
    const QCommandLineOption intervalOption(QStringLiteral("interval-ms"),
                                            QStringLiteral("Intervalo médio entre consultas de um desktop."),
                                            QStringLiteral("MS"), QStringLiteral("3000"));
    const QCommandLineOption rampOption(QStringLiteral("ramp-ms"),
                                        QStringLiteral("Os desktops abrem a tela ao longo deste tempo."),
                                        QStringLiteral("MS"), QStringLiteral("2000"));
    const QCommandLineOption todayOption(QStringLiteral("today"), QStringLiteral("Dia de referência dos dados."),
                                         QStringLiteral("YYYY-MM-DD"), QStringLiteral("2026-12-18"));
    const QCommandLineOption tagOption(QStringLiteral("tag"), QStringLiteral("Nome deste posto no resultado."),
                                       QStringLiteral("TEXT"), QStringLiteral("client"));
    const QCommandLineOption latenciesOption(QStringLiteral("latencies"),
                                             QStringLiteral("Grava a latência de cada resposta (ms), uma por linha."),
                                             QStringLiteral("FILE"));
    parser.addOptions({settingsOption, desktopsOption, secondsOption, intervalOption, rampOption, todayOption, tagOption,
                       latenciesOption});
    parser.process(app);
    if (!parser.isSet(settingsOption))
        fail(QStringLiteral("informe --settings com o kdr-host.ini do desktop"));
    Plan plan;
    plan.desktops = parser.value(desktopsOption).toInt();
    plan.seconds = parser.value(secondsOption).toDouble();
    plan.intervalMs = parser.value(intervalOption).toInt();
    plan.rampMs = parser.value(rampOption).toInt();
    const QDate today = QDate::fromString(parser.value(todayOption), Qt::ISODate);
    // Text that is not a number converts to 0, so the lower limits for desktops, seconds and
    // interval catch it as well. A ramp of 0 is allowed and opens all desktops at the start.
    if (plan.desktops < 1 || plan.seconds <= 0 || plan.intervalMs < 2 || plan.rampMs < 0 || !today.isValid())
        fail(QStringLiteral("valores inválidos nas opções"));
    // Connection failures are counted here; the framework's warning for each would drown
    // the output.
    QLoggingCategory::setFilterRules(QStringLiteral("kdr.net.warning=false"));

    const QString settingsPath = parser.value(settingsOption);
    // The desktops take their address and port from this context without a lock, so it has to be
    // complete before the first thread starts.
    kdr::HostContext &context = kdr::HostContext::current();
    kdr::DbSettings db;
    try {
        const kdr::IniFile ini(settingsPath);
        context.settingsPath = settingsPath;
        context.serverAddress = ini.text(QStringLiteral("server/address"), context.serverAddress);
        context.serverPort = ini.number(QStringLiteral("server/port"), context.serverPort, 1, 65535);
        context.connectTimeoutMs =
            ini.number(QStringLiteral("server/connectTimeoutMs"), context.connectTimeoutMs, 100, 600000);
        db.read(ini);
    } catch (const kdr::Exception &e) {
        fail(e.message());
    }

    // Read before the clock starts, so the reference queries do not count as load time. Four
    // months and two situation lists give 8 filters for each branch.
    std::vector<Filter> filters;
    try {
        filters = expectedAnswers(db, today, 4);
    } catch (const kdr::Exception &e) {
        fail(e.message());
    }
    qsizetype rows = 0;
    for (const Filter &f : filters)
        rows += f.rows;

    Totals totals;
    std::atomic<bool> stop{false};
    // One start for all desktops; ramp and end are counted from it, not from the moment a thread
    // gets going.
    const Clock::time_point start = Clock::now();
    std::vector<std::unique_ptr<QThread>> threads;
    threads.reserve(size_t(plan.desktops));
    for (int i = 0; i < plan.desktops; ++i) {
        // The index is captured by value because the loop changes it while the threads run.
        // Everything else is captured by reference and outlives them, since main() waits for each
        // thread below.
        std::unique_ptr<QThread> t(QThread::create([&, i] { desktop(i, plan, filters, start, stop, totals); }));
        // Many threads on one host: they need little stack.
        t->setStackSize(512 * 1024);
        t->start();
        threads.push_back(std::move(t));
    }
    for (auto &t : threads)
        t->wait();
    // Includes the answers that were still under way at the planned end, so a rate should use this
    // figure rather than the requested seconds.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // What this client host spent, so a run can tell whose processor time ran out.
    rusage usage = {};
    // Covers the threads of this process since it began, the reading of the reference answers
    // included.
    getrusage(RUSAGE_SELF, &usage);
    const double cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                              + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;

    // percentile() and the maximum below both rely on this order.
    std::sort(totals.latenciesMs.begin(), totals.latenciesMs.end());
    QJsonObject messages;
    for (const auto &[text, count] : totals.messages)
        messages.insert(text, count);
    const QJsonObject out{
        {QStringLiteral("tag"), parser.value(tagOption)},
        {QStringLiteral("desktops"), plan.desktops},
        {QStringLiteral("seconds"), elapsed},
        {QStringLiteral("cpuSeconds"), cpuSeconds},
        {QStringLiteral("calls"), totals.calls},
        {QStringLiteral("ok"), totals.ok},
        {QStringLiteral("failed"), totals.failed},
        {QStringLiteral("wrong"), totals.wrong},
        {QStringLiteral("reconnects"), totals.reconnects},
        {QStringLiteral("p50"), percentile(totals.latenciesMs, 0.50)},
        {QStringLiteral("p99"), percentile(totals.latenciesMs, 0.99)},
        {QStringLiteral("max"), totals.latenciesMs.empty() ? 0.0 : totals.latenciesMs.back()},
        {QStringLiteral("filters"), qint64(filters.size())},
        {QStringLiteral("expectedRows"), qint64(rows)},
        {QStringLiteral("messages"), messages},
    };
    // Written before the JSON is printed, so a file that cannot be opened ends the run without a
    // result line. The latencies come out in ascending order, not in the order of the answers.
    if (parser.isSet(latenciesOption)) {
        std::FILE *file = std::fopen(qPrintable(parser.value(latenciesOption)), "w");
        if (!file)
            fail(QStringLiteral("não foi possível gravar %1").arg(parser.value(latenciesOption)));
        for (double ms : totals.latenciesMs)
            std::fprintf(file, "%.3f\n", ms);
        std::fclose(file);
    }
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    // Failed and wrong answers do not change the status; whoever runs this has to look at the
    // counts.
    return 0;
}
