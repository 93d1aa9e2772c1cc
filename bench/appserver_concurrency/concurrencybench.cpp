// Many clients at once: GetProgramacao on a running kdr-appserver against the same
// statement run by as many direct database connections, on the same database in one run.
// Reports throughput and the 99th-percentile latency of each side and the ratio of their
// throughputs; the goal is that the server reaches at least 0.7 of the direct side. A third
// side runs a hand-written range query on the (CDFILIAL, DTINICIO) index for the same rows
// (its plan checked first), the real limit the server is held to; ratios per round are given
// as min/median/max.
//
// bench/appserver_concurrency/run.sh prepares the database and the server and calls this.

#include "core/automationdate.h"
#include "core/exception.h"
#include "db/database.h"
#include "db/dialect.h"
#include "net/rpcclient.h"
#include "programacaosql.h"

#include "common/indexrange.h"
#include "common/programacaorange.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <latch>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Rows = QList<QStringList>;
// Applies to the server / direct throughput ratio only; the range query's targets are written out
// where they are printed. Missing it changes the printed verdict, not the exit code.
constexpr double goal = 0.7;
const QString serverObject = QStringLiteral("KDR31570.RdmPrgrServ");

// One Filter is built in main and handed to all three sides, which is what makes their rows
// comparable at the end.
struct Filter
{
    QString branch;
    QDate first;
    QDate last;
    // Bound by the direct statement and sent to the server, but the range query has no condition
    // for it. That is why main accepts only the full list.
    QString situations;
};

// Ends the process without unwinding the stack, so it is called from the main thread only: in
// main, and in runSide once the client threads have finished. A client thread stores its message
// in ClientResult::error instead.
[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "bench_appserver_concurrency: %s\n", qPrintable(message));
    std::exit(1);
}

// One client's way of asking for the rows: set up in its own thread, then called in a loop.
class Caller
{
public:
    virtual ~Caller() = default;
    // One call, its answer read as far as its client needs it (timed).
    virtual void call() = 0;
    // The last answer as rows, for comparing the sides (not timed).
    virtual Rows rows() const = 0;
};

// What an efficient direct client does: one connection, the statement prepared once,
// executed again with the same bound values for each call.
class DirectCaller : public Caller
{
public:
    DirectCaller(const kdr::DbSettings &settings, int index, const Filter &filter, bool range)
        : m_name(QStringLiteral("bench.%1%2").arg(range ? QStringLiteral("range") : QStringLiteral("direct")).arg(index))
    {
        QSqlDatabase db = kdr::Database::open(settings, m_name);
        m_query = std::make_unique<QSqlQuery>(db);
        m_query->setForwardOnly(true);
        if (range) {
            if (!m_query->prepare(kdr::bench::programacaoRangeText()))
                throw kdr::Exception(m_query->lastError().text());
            for (const QVariant &v : kdr::bench::rangeBounds(db, filter.branch, filter.first, filter.last))
                m_query->addBindValue(v);
            return;
        }
        if (!m_query->prepare(kdr::Dialect::pick(kdr::Dialect::engineOf(db), kdr::ProgramacaoSql::allCompanies())))
            throw kdr::Exception(m_query->lastError().text());
        m_query->bindValue(QStringLiteral(":P_CDFILIAL"), filter.branch);
        m_query->bindValue(QStringLiteral(":P_INI"), filter.first);
        m_query->bindValue(QStringLiteral(":P_FIM"), filter.last);
        m_query->bindValue(QStringLiteral(":P_LISTASIT"), filter.situations);
    }

    ~DirectCaller() override
    {
        // The query holds on to the connection, so it has to go before the connection is closed.
        // Left to member destruction, it would go only after close.
        m_query.reset();
        kdr::Database::close(m_name);
    }

    void call() override
    {
        if (!m_query->exec())
            throw kdr::Exception(m_query->lastError().text());
        m_rows.clear();
        while (m_query->next())
            m_rows.append({m_query->value(0).toString(), m_query->value(1).toString(), m_query->value(2).toString(),
                         m_query->value(3).toString()});
        if (m_query->lastError().isValid())
            throw kdr::Exception(m_query->lastError().text());
    }

    Rows rows() const override { return m_rows; }

private:
    QString m_name;
    std::unique_ptr<QSqlQuery> m_query;
    Rows m_rows;
};

// A host's connection: open once, then GetProgramacao, decoded as the screen does: into the
// data packet its data set holds (as bench_appserver times it); the rows the direct side
// makes are made from it only for the comparison.
class ServerCaller : public Caller
{
public:
    // The parameters are positional and the same for every call, so they are built once and kept
    // out of the timed loop.
    ServerCaller(const QString &host, quint16 port, const Filter &filter)
        : m_params{filter.branch, kdr::AutomationDate::fromDate(filter.first),
                   kdr::AutomationDate::fromDate(filter.last), filter.situations, QStringLiteral("T"), QString()}
    {
        // Connecting and opening the object happen once here, as the direct side connects and
        // prepares in its constructor; the loop then measures calls alone.
        m_client.connectTo(host, port, 10000);
        m_client.open(serverObject);
    }

    void call() override
    {
        m_packet = kdr::DataPacket();
        const QJsonObject result = m_client.call(QStringLiteral("GetProgramacao"), m_params, 60000, &m_packet);
        const QJsonObject answer = result.value(QStringLiteral("return")).toObject();
        if (!answer.value(QStringLiteral("ok")).toBool())
            throw kdr::Exception(answer.value(QStringLiteral("message")).toString());
        if (!m_packet.error().isEmpty())
            throw kdr::Exception(m_packet.error());
    }

    Rows rows() const override
    {
        Rows rows;
        rows.reserve(m_packet.rowCount());
        for (qsizetype r = 0; r < m_packet.rowCount(); ++r)
            rows.append({m_packet.value(r, 0).toString(), m_packet.value(r, 1).toString(),
                         m_packet.value(r, 2).toString(), m_packet.value(r, 3).toString()});
        return rows;
    }

private:
    kdr::RpcClient m_client;
    QJsonArray m_params;
    kdr::DataPacket m_packet;
};

using CallerFactory = std::function<std::unique_ptr<Caller>(int index)>;

// Each client thread writes only its own element, and the main thread reads it only after waiting
// for that thread, so no lock is needed.
struct ClientResult
{
    std::vector<double> latenciesMs;
    // Stays at the clock's epoch if no call was recorded, so it cannot move the side's latest
    // finish forward.
    Clock::time_point lastFinish;
    // Answer of the untimed first call, kept for checking that all clients and all sides see the
    // same rows.
    Rows firstRows;
    QString error;
};

// Holds either one round of a side or, through add(), the total of its rounds.
struct SideResult
{
    std::vector<double> latenciesMs;
    // Time from the start of the measured window to the last recorded finish, not the nominal
    // length of the window.
    double seconds = 0;
    Rows sample;

    qint64 calls() const { return qint64(latenciesMs.size()); }
    double callsPerSecond() const { return seconds > 0 ? double(calls()) / seconds : 0; }

    // Pools calls and time instead of averaging rates: 100 calls in 5 s plus 300 calls in 5 s give
    // 400 / 10 = 40 calls/s. The sample is replaced, so the total ends with the last round's rows.
    void add(const SideResult &round)
    {
        latenciesMs.insert(latenciesMs.end(), round.latenciesMs.begin(), round.latenciesMs.end());
        seconds += round.seconds;
        sample = round.sample;
    }
};

// Takes a copy because it sorts. The index is rounded down and capped at the last element: for 250
// values and 0.99, 247.5 becomes index 247, the third largest. With few values, such as 50, the
// 99th percentile is simply the maximum (49.5 becomes 49).
double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[index];
}

// Every client connects first; then all start together, run the warm-up unrecorded and
// record every call that starts inside the measured window.
SideResult runSide(const CallerFactory &factory, int clients, double warmupSeconds, double seconds)
{
    std::vector<ClientResult> results(size_t(clients), ClientResult{});
    std::latch ready(clients + 1);
    std::latch go(1);
    Clock::time_point measureFrom, measureUntil;

    std::vector<std::unique_ptr<QThread>> threads;
    for (int index = 0; index < clients; ++index) {
        ClientResult *result = &results[size_t(index)];
        threads.emplace_back(QThread::create([&, index, result] {
            std::unique_ptr<Caller> caller;
            try {
                caller = factory(index);
                caller->call();
                result->firstRows = caller->rows();
            } catch (const kdr::Exception &e) {
                result->error = e.message();
            }
            ready.count_down();
            go.wait();
            if (!caller || !result->error.isEmpty())
                return;
            try {
                while (Clock::now() < measureFrom)
                    caller->call();
                for (Clock::time_point start = Clock::now(); start < measureUntil; start = Clock::now()) {
                    caller->call();
                    result->lastFinish = Clock::now();
                    result->latenciesMs.push_back(
                        std::chrono::duration<double, std::milli>(result->lastFinish - start).count());
                }
            } catch (const kdr::Exception &e) {
                result->error = e.message();
            }
        }));
        threads.back()->start();
    }
    ready.arrive_and_wait();
    const auto now = Clock::now();
    measureFrom = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(warmupSeconds));
    measureUntil =
        measureFrom + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    go.count_down();
    for (auto &thread : threads)
        thread->wait();

    SideResult side;
    Clock::time_point lastFinish = measureFrom;
    for (const ClientResult &result : results) {
        if (!result.error.isEmpty())
            fail(result.error);
        if (result.firstRows.isEmpty())
            fail(QStringLiteral("a client got no rows: check the filter"));
        if (!side.sample.isEmpty() && result.firstRows != side.sample)
            fail(QStringLiteral("two clients got different rows"));
        side.sample = result.firstRows;
        side.latenciesMs.insert(side.latenciesMs.end(), result.latenciesMs.begin(), result.latenciesMs.end());
        lastFinish = std::max(lastFinish, result.lastFinish);
    }
    side.seconds = std::chrono::duration<double>(lastFinish - measureFrom).count();
    return side;
}

void print(const char *label, const SideResult &side)
{
    std::printf("%-22s %8lld calls in %5.1f s  %8.1f calls/s  median %7.2f ms  p99 %7.2f ms\n", label,
                static_cast<long long>(side.calls()), side.seconds, side.callsPerSecond(),
                percentile(side.latenciesMs, 0.5), percentile(side.latenciesMs, 0.99));
}

QDate dateOption(const QCommandLineParser &parser, const QCommandLineOption &option)
{
    const QDate date = QDate::fromString(parser.value(option), Qt::ISODate);
    // An option left out or not in ISO form gives an invalid date, so both stop here.
    if (!date.isValid())
        fail(QStringLiteral("--%1 needs a date as YYYY-MM-DD").arg(option.names().constFirst()));
    return date;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A line per call on every client would time the log, not the calls.
    QLoggingCategory::setFilterRules(QStringLiteral("kdr.net.debug=false\nkdr.db.debug=false"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "GetProgramacao from many clients on kdr-appserver against direct PostgreSQL connections."));
    parser.addHelpOption();
    const QCommandLineOption serverOption(QStringLiteral("server"), QStringLiteral("kdr-appserver's address."),
                                          QStringLiteral("HOST:PORT"));
    const QCommandLineOption pgHostOption(QStringLiteral("pg-host"), QStringLiteral("PostgreSQL host."),
                                          QStringLiteral("HOST"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption pgPortOption(QStringLiteral("pg-port"), QStringLiteral("PostgreSQL port."),
                                          QStringLiteral("N"), QStringLiteral("5432"));
    const QCommandLineOption dbnameOption(QStringLiteral("dbname"), QStringLiteral("Database the server uses."),
                                          QStringLiteral("NAME"));
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("Database user."),
                                        QStringLiteral("USER"));
    const QCommandLineOption passwordEnvOption(QStringLiteral("password-env"),
                                               QStringLiteral("Variable holding the database password."),
                                               QStringLiteral("VAR"));
    const QCommandLineOption clientsOption(QStringLiteral("clients"), QStringLiteral("Concurrent clients per side."),
                                           QStringLiteral("N"), QStringLiteral("64"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Measured time per side."),
                                           QStringLiteral("S"), QStringLiteral("20"));
    const QCommandLineOption warmupOption(QStringLiteral("warmup"), QStringLiteral("Unrecorded time per side."),
                                          QStringLiteral("S"), QStringLiteral("3"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"),
                                          QStringLiteral("Rounds the measured time is split into, the sides "
                                                         "alternating, so a change in the machine's load "
                                                         "falls on both."),
                                          QStringLiteral("N"), QStringLiteral("4"));
    const QCommandLineOption branchOption(QStringLiteral("branch"), QStringLiteral("Branch code."),
                                          QStringLiteral("CODE"), QStringLiteral("0001"));
    const QCommandLineOption firstOption(QStringLiteral("first"), QStringLiteral("First day of the period."),
                                         QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption lastOption(QStringLiteral("last"), QStringLiteral("Last day of the period."),
                                        QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption situationsOption(QStringLiteral("situations"), QStringLiteral("Situation list."),
                                              QStringLiteral("LIST"), QStringLiteral("_P_C_G_"));
    parser.addOptions({serverOption, pgHostOption, pgPortOption, dbnameOption, userOption, passwordEnvOption,
                       clientsOption, secondsOption, warmupOption, roundsOption, branchOption, firstOption, lastOption,
                       situationsOption});
    parser.process(app);
    for (const QCommandLineOption &required : {serverOption, dbnameOption, userOption, firstOption, lastOption})
        if (!parser.isSet(required))
            fail(QStringLiteral("--%1 is required (see --help)").arg(required.names().constFirst()));

    const QString server = parser.value(serverOption);
    const qsizetype colon = server.lastIndexOf(QLatin1Char(':'));
    const QString serverHost = server.left(colon);
    const quint16 serverPort = quint16(server.mid(colon + 1).toUInt());
    if (colon <= 0 || serverPort == 0)
        fail(QStringLiteral("--server needs HOST:PORT"));

    kdr::DbSettings settings;
    settings.driver = QStringLiteral("postgres");
    settings.host = parser.value(pgHostOption);
    settings.port = parser.value(pgPortOption).toInt();
    settings.database = parser.value(dbnameOption);
    settings.user = parser.value(userOption);
    settings.passwordEnv = parser.value(passwordEnvOption);

    const Filter filter{parser.value(branchOption), dateOption(parser, firstOption), dateOption(parser, lastOption),
                        parser.value(situationsOption)};
    const int clients = std::clamp(parser.value(clientsOption).toInt(), 1, 1024);
    const double seconds = std::clamp(parser.value(secondsOption).toDouble(), 1.0, 600.0);
    const double warmup = std::clamp(parser.value(warmupOption).toDouble(), 0.0, 600.0);
    const int rounds = std::clamp(parser.value(roundsOption).toInt(), 1, 100);

    std::printf("%d clients per side, %.0f s measured in %d rounds, each after %.0f s of warm-up; branch %s, %s to "
                "%s, %s\n",
                clients, seconds, rounds, warmup, qPrintable(filter.branch), qPrintable(filter.first.toString(Qt::ISODate)),
                qPrintable(filter.last.toString(Qt::ISODate)), qPrintable(filter.situations));
    std::fflush(stdout);

    if (filter.situations != QLatin1String("_P_C_G_"))
        fail(QStringLiteral("the range baseline reads every situation: use --situations _P_C_G_"));
    {
        QSqlDatabase db = kdr::Database::open(settings, QStringLiteral("bench.plan"));
        kdr::bench::requireIndexRange("bench_appserver_concurrency", db, kdr::bench::programacaoRangeText(),
                                      kdr::bench::rangeBounds(db, filter.branch, filter.first, filter.last));
    }
    kdr::Database::close(QStringLiteral("bench.plan"));
    const CallerFactory directCaller = [&](int index) {
        return std::make_unique<DirectCaller>(settings, index, filter, false);
    };
    const CallerFactory rangeCaller = [&](int index) {
        return std::make_unique<DirectCaller>(settings, index, filter, true);
    };
    const CallerFactory serverCaller = [&](int) {
        return std::make_unique<ServerCaller>(serverHost, serverPort, filter);
    };
    SideResult direct, range, served;
    std::vector<double> vsDirect, vsRange, p99VsRange;
    for (int round = 0; round < rounds; ++round) {
        const SideResult d = runSide(directCaller, clients, warmup, seconds / rounds);
        const SideResult r = runSide(rangeCaller, clients, warmup, seconds / rounds);
        const SideResult s = runSide(serverCaller, clients, warmup, seconds / rounds);
        vsDirect.push_back(s.callsPerSecond() / std::max(d.callsPerSecond(), 1e-9));
        vsRange.push_back(s.callsPerSecond() / std::max(r.callsPerSecond(), 1e-9));
        p99VsRange.push_back(percentile(s.latenciesMs, 0.99) / std::max(percentile(r.latenciesMs, 0.99), 1e-9));
        direct.add(d);
        range.add(r);
        served.add(s);
    }
    if (served.sample != direct.sample)
        fail(QStringLiteral("the server's rows differ from the direct query's"));
    if (range.sample != direct.sample)
        fail(QStringLiteral("the range query's rows differ from the direct query's"));
    const auto spread = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return QStringLiteral("%1 / %2 / %3").arg(v.front(), 0, 'f', 2).arg(v[v.size() / 2], 0, 'f', 2).arg(v.back(), 0, 'f', 2);
    };

    const double ratio = direct.callsPerSecond() > 0 ? served.callsPerSecond() / direct.callsPerSecond() : 0;
    const double directP99 = percentile(direct.latenciesMs, 0.99);
    const double servedP99 = percentile(served.latenciesMs, 0.99);
    std::printf("rows per answer: %lld\n", static_cast<long long>(direct.sample.size()));
    print("direct connections:", direct);
    print("direct, range query:", range);
    print("kdr-appserver:", served);
    std::printf("throughput ratio (server / direct): %.2f (goal at least %.1f) %s\n", ratio, goal,
                ratio >= goal ? "ok" : "UNDER GOAL");
    std::printf("p99 latency ratio (server / direct): %.2f\n", directP99 > 0 ? servedP99 / directP99 : 0);
    const double rangeRatio = range.callsPerSecond() > 0 ? served.callsPerSecond() / range.callsPerSecond() : 0;
    const double rangeP99 = percentile(range.latenciesMs, 0.99);
    std::printf("throughput ratio (server / range query): %.2f (goal at least 0.75) %s\n", rangeRatio,
                rangeRatio >= 0.75 ? "ok" : "UNDER GOAL");
    std::printf("p99 latency ratio (server / range query): %.2f (goal at most 1.5)\n",
                rangeP99 > 0 ? servedP99 / rangeP99 : 0);
    std::printf("per round, min / median / max: server / direct %s; server / range %s; p99 server / range %s\n",
                qPrintable(spread(vsDirect)), qPrintable(spread(vsRange)), qPrintable(spread(p99VsRange)));
    return 0;
}
