#include "loadclients.h"

#include "appserver/serverprocess.h"
#include "core/automationdate.h"
#include "db/database.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// VmHWM (peak) and VmRSS (now) of a process, in KiB, from /proc.
struct Memory
{
    qint64 peakKiB = 0;
    qint64 nowKiB = 0;
};

Memory memoryOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    Memory m;
    if (!file.open(QIODevice::ReadOnly))
        return m;
    static const QRegularExpression field(QStringLiteral("^(VmHWM|VmRSS):\\s+(\\d+) kB"),
                                          QRegularExpression::MultilineOption);
    auto it = field.globalMatch(QString::fromLatin1(file.readAll()));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        (match.captured(1) == QLatin1String("VmHWM") ? m.peakKiB : m.nowKiB) = match.captured(2).toLongLong();
    }
    return m;
}

// CPU time a process has used, user and system, in seconds.
double cpuSecondsOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QByteArray text = file.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// Far above anything the server needs, far below what would hurt the machine.
constexpr qint64 memoryBoundKiB = 1024 * 1024;

QByteArray pingRequest(qint64 id)
{
    return QByteArrayLiteral(R"({"jsonrpc":"2.0","id":)") + QByteArray::number(id) + R"(,"method":"ping"})";
}

bool pingAnswered(qint64 id, const QByteArray &answer)
{
    return answer == QByteArrayLiteral(R"({"jsonrpc":"2.0","id":)") + QByteArray::number(id) + R"(,"result":{}})";
}

// A ping sent and its answer read, on a connection of its own.
bool pinged(LineClient &client, qint64 id, int timeoutMs = 10000)
{
    return client.send(pingRequest(id) + '\n') && pingAnswered(id, client.readLine(timeoutMs));
}

QByteArray lookupRequest(qint64 id, const QString &branch, const QDate &first, const QDate &last)
{
    const QJsonObject request{{"jsonrpc", "2.0"},
                              {"id", id},
                              {"method", "GetProgramacao"},
                              {"params", QJsonArray{branch, kdr::AutomationDate::fromDate(first),
                                                    kdr::AutomationDate::fromDate(last), "_P_C_G_", "T", ""}}};
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

// The rows of a successful lookup answering id, or -1.
qsizetype lookupRows(qint64 id, const QByteArray &answer)
{
    const QJsonObject object = QJsonDocument::fromJson(answer).object();
    const QJsonObject result = object.value("result").toObject().value("return").toObject();
    if (object.value("id").toInteger() != id || !result.value("ok").toBool())
        return -1;
    return result.value("packet").toObject().value("rows").toArray().size();
}

// A plain socket held open, with or without a request begun on it.
struct HeldConnection
{
    QTcpSocket socket;
};

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace

class TestServerLoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void manyClients_data();
    void manyClients();
    void stalledClientsDoNotDelayOthers();
    void vanishingClientsCostNothing();
    void requestBudgetCutsTheLargestLines();
    void backlogWaitsForOthersAndGoesWithItsClient();
    void outOfDescriptorsPausesAccepting();
    void connectionsBoundPerPeer();

private:
    bool startServer(ServerProcess &server, const QString &name, const QString &settings = {});
    // Every worker still answers: twice as many fresh connections as workers, each served.
    void everyWorkerAnswers(quint16 port);

    QTemporaryDir m_dir;
    QString m_dbPath;
};

void TestServerLoad::initTestCase()
{
    // Five hundred clients and the server's side of them: make sure the test may hold them.
    struct rlimit limit = {};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &limit) == 0);
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &limit) == 0);
    }
    if (limit.rlim_cur < 1200)
        QSKIP("the open file limit of this machine is below 1200; raise it to run the load tests");

    m_dbPath = m_dir.filePath(QStringLiteral("load.sqlite"));
    kdr::DbSettings db;
    db.path = m_dbPath;
    kdr::Database::open(db, QStringLiteral("load.setup"));
    kdr::Database::close(QStringLiteral("load.setup"));
}

bool TestServerLoad::startServer(ServerProcess &server, const QString &name, const QString &settings)
{
    QStringList extra;
    if (!settings.isEmpty()) {
        const QString path = m_dir.filePath(name + QStringLiteral(".ini"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(settings.toUtf8()) < 0)
            return false;
        extra << QStringLiteral("--settings") << path;
    }
    QString failure;
    const bool started = server.start(m_dbPath, m_dir.filePath(name + QStringLiteral(".log")), extra, &failure);
    if (!started)
        qWarning().noquote() << failure;
    return started;
}

void TestServerLoad::everyWorkerAnswers(quint16 port)
{
    std::vector<std::unique_ptr<LineClient>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<LineClient>());
        QVERIFY(clients.back()->connectTo(port));
    }
    const QDate today = QDate::currentDate();
    for (const auto &client : clients) {
        QVERIFY(client->openServer());
        QVERIFY(client->send(lookupRequest(7, QStringLiteral("0001"), today, today.addDays(7)) + '\n'));
        QVERIFY(lookupRows(7, client->readLine(15000)) >= 0);
    }
}

void TestServerLoad::manyClients_data()
{
    QTest::addColumn<int>("connections");
    QTest::addColumn<int>("callsEach");
    QTest::addColumn<bool>("lookup");
    QTest::newRow("ping") << 500 << 200 << false;
    QTest::newRow("lookup of a day without schedules") << 500 << 20 << true;
}

void TestServerLoad::manyClients()
{
    QFETCH(int, connections);
    QFETCH(int, callsEach);
    QFETCH(bool, lookup);
    ServerProcess server;
    // All of them come from one address: above the default bound for one peer.
    QVERIFY(startServer(server, QStringLiteral("many"), QStringLiteral("[server]\nmaxConnectionsPerPeer=1000\n")));
    const qint64 pid = server.process().processId();

    // Branch 0230 has no schedules: the query runs in full and answers an empty packet.
    const QDate day = QDate::currentDate();
    LoadClients::Plan plan;
    plan.connections = connections;
    plan.callsEach = callsEach;
    plan.openFirst = lookup;
    if (lookup) {
        plan.request = [day](qint64 id) { return lookupRequest(id, QStringLiteral("0230"), day, day); };
        plan.check = [](qint64 id, const QByteArray &answer) { return lookupRows(id, answer) == 0; };
    } else {
        plan.request = pingRequest;
        plan.check = pingAnswered;
    }
    LoadClients clients(server.port(), plan);
    Memory peak;
    const LoadClients::Figures figures = clients.run(55000, [&] { peak.peakKiB = memoryOf(pid).peakKiB; });
    const Memory after = memoryOf(pid);
    peak.peakKiB = qMax(peak.peakKiB, after.peakKiB);

    qInfo().noquote() << QStringLiteral("%1 connections, %2 calls answered (%3 wrong), %4 connection errors, %5 "
                                        "unfinished, %6 ms; server memory peak %7 MiB, now %8 MiB")
                             .arg(figures.connected)
                             .arg(figures.answered)
                             .arg(figures.wrong)
                             .arg(figures.connectionErrors)
                             .arg(figures.unfinished)
                             .arg(figures.elapsedMs)
                             .arg(peak.peakKiB / 1024)
                             .arg(after.nowKiB / 1024);
    QVERIFY2(figures.firstProblem.isEmpty(), qPrintable(figures.firstProblem));
    QCOMPARE(figures.connected, connections);
    QCOMPARE(figures.answered, qint64(connections) * callsEach);
    QCOMPARE(figures.unfinished, 0);
    QVERIFY2(peak.peakKiB > 0 && peak.peakKiB < memoryBoundKiB, qPrintable(QString::number(peak.peakKiB)));
    QCOMPARE(server.log().count(QStringLiteral(" failed")), 0);
    everyWorkerAnswers(server.port());
}

void TestServerLoad::stalledClientsDoNotDelayOthers()
{
    ServerProcess server;
    QVERIFY(startServer(server, QStringLiteral("stalled"),
                        QStringLiteral("[server]\nidleTimeoutSeconds=4\nlineTimeoutSeconds=2\n")));
    // A hundred clients that connect and say nothing, a hundred that stop half-way
    // through a request.
    std::vector<std::unique_ptr<HeldConnection>> idle, halfSent;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(std::make_unique<HeldConnection>());
        idle.back()->socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        halfSent.push_back(std::make_unique<HeldConnection>());
        halfSent.back()->socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    }
    const auto allConnected = [](const auto &list) {
        return std::all_of(list.begin(), list.end(), [](const auto &h) {
            return h->socket.state() == QAbstractSocket::ConnectedState;
        });
    };
    QVERIFY(waitFor([&] { return allConnected(idle) && allConnected(halfSent); }, 10000));
    for (const auto &h : halfSent)
        h->socket.write(R"({"jsonrpc":"2.0","id":1,"method":"GetProg)");
    QVERIFY(waitFor([&] { return server.log().count(QStringLiteral(" opened")) >= 200; }, 10000));

    // A new client is served while they all hang on.
    QElapsedTimer clock;
    clock.start();
    LineClient client;
    QVERIFY(client.connectTo(server.port()));
    QVERIFY(client.openServer());
    const QDate today = QDate::currentDate();
    QVERIFY(client.send(lookupRequest(2, QStringLiteral("0001"), today, today.addDays(30)) + '\n'));
    QVERIFY(lookupRows(2, client.readLine(10000)) > 0);
    qInfo() << "new client answered in" << clock.elapsed() << "ms beside 100 idle and 100 half-sent connections";
    QVERIFY(allConnected(idle) && allConnected(halfSent));

    // Then the server lets each of them go, for its own reason; the active one stays.
    const auto allClosed = [](const auto &list) {
        return std::none_of(list.begin(), list.end(), [](const auto &h) {
            return h->socket.state() == QAbstractSocket::ConnectedState;
        });
    };
    QVERIFY(waitFor([&] { return allClosed(halfSent); }, 15000));
    QVERIFY(waitFor([&] { return allClosed(idle); }, 15000));
    const QString log = server.log();
    QCOMPARE(log.count(QStringLiteral("(request line not finished in time)")), 100);
    QVERIFY(log.count(QStringLiteral("(idle timeout)")) >= 100);
    QVERIFY(server.process().state() == QProcess::Running);
}

void TestServerLoad::vanishingClientsCostNothing()
{
    ServerProcess server;
    QVERIFY(startServer(server, QStringLiteral("vanishing")));
    const qint64 pid = server.process().processId();
    // Each asks for a year of the busiest branch many times over without reading, takes a
    // little of the answers and disappears with the rest unread (the kernel resets the
    // connection). Some go before reading anything.
    const QDate today = QDate::currentDate();
    const QByteArray year = lookupRequest(1, QStringLiteral("0001"), today.addMonths(-6), today.addMonths(6)) + '\n';
    QByteArray burst;
    for (int i = 0; i < 10; ++i)
        burst += year;
    for (int round = 0; round < 2; ++round) {
        std::vector<std::unique_ptr<LineClient>> clients;
        for (int i = 0; i < 12; ++i) {
            clients.push_back(std::make_unique<LineClient>());
            QVERIFY(clients.back()->connectTo(server.port()));
            QVERIFY(clients.back()->openServer());
            QVERIFY(clients.back()->send(burst));
        }
        for (std::size_t i = 0; i < clients.size(); ++i) {
            if (i % 2 == 0)
                QVERIFY(!clients[i]->readLine(15000).isEmpty());
            clients[i]->socket().abort();
        }
        everyWorkerAnswers(server.port());
    }
    QVERIFY(waitFor([&] { return server.log().count(QStringLiteral(" closed (")) >= 2 * 12 + 2 * 8; }, 15000));
    const Memory memory = memoryOf(pid);
    qInfo() << "after 24 vanished clients: server memory peak" << memory.peakKiB / 1024 << "MiB, now"
            << memory.nowKiB / 1024 << "MiB";
    QVERIFY(memory.peakKiB < memoryBoundKiB);
    QVERIFY(server.process().state() == QProcess::Running);
    server.stop();
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.process().exitCode(), 0);
}

void TestServerLoad::requestBudgetCutsTheLargestLines()
{
    ServerProcess server;
    QVERIFY(startServer(server, QStringLiteral("budget"),
                        QStringLiteral("[server]\nrequestBudgetBytes=4194304\nmaxConnectionsPerPeer=0\n")));
    // A small line begun first, then many large ones that together pass the budget.
    LineClient small;
    QVERIFY(small.connectTo(server.port()));
    QVERIFY(small.send(R"({"jsonrpc":"2.0","id":9,"method":"pi)"));
    constexpr int large = 24;
    constexpr qsizetype lineBytes = 600 * 1000;
    std::vector<std::unique_ptr<LineClient>> clients;
    for (int i = 0; i < large; ++i) {
        clients.push_back(std::make_unique<LineClient>());
        QVERIFY(clients.back()->connectTo(server.port()));
        clients.back()->send(R"({"jsonrpc":"2.0","id":1,"method":"GetProgramacao","params":[")"
                             + QByteArray(lineBytes, 'x'));
    }
    // What stays must fit in the budget, so most are cut, each told why.
    const int mustCut = large - int(4194304 / lineBytes);
    // Closed by the client after the error, or by the server a moment later.
    QVERIFY(waitFor([&] { return server.log().count(QStringLiteral("refused request)")) >= mustCut; }, 15000));
    int cut = 0;
    for (const auto &client : clients) {
        const QByteArray answer = client->readLine(100);
        if (!answer.isEmpty()) {
            QCOMPARE(QJsonDocument::fromJson(answer).object().value("error").toObject().value("code").toInt(), -32005);
            ++cut;
        }
    }
    QVERIFY2(cut >= mustCut, qPrintable(QString::number(cut)));
    QCOMPARE(server.log().count(QStringLiteral("over the budget")), 1);
    // The smallest unfinished line was not cut: it ends and is answered.
    QVERIFY(small.send("ng\"}\n"));
    QVERIFY(pingAnswered(9, small.readLine(10000)));
    everyWorkerAnswers(server.port());
}

void TestServerLoad::backlogWaitsForOthersAndGoesWithItsClient()
{
    ServerProcess server;
    // One worker, so that every connection shares it.
    QVERIFY(startServer(server, QStringLiteral("backlog"), QStringLiteral("[server]\nworkers=1\n")));
    const qint64 pid = server.process().processId();
    // Each sends many wide calls at once and reads nothing; after each, a call of an unknown
    // method, which the log shows as it is answered.
    const QDate today = QDate::currentDate();
    const QByteArray wide = lookupRequest(1, QStringLiteral("0001"), today.addYears(-5), today.addYears(5)) + '\n';
    const QByteArray marker = R"({"jsonrpc":"2.0","id":2,"method":"GetNada"})" "\n";
    QByteArray burst;
    for (int i = 0; i < 100; ++i)
        burst += wide + marker;
    constexpr int pipelining = 4;
    LineClient good;
    QVERIFY(good.connectTo(server.port()));
    QVERIFY(good.openServer());
    std::vector<std::unique_ptr<LineClient>> clients;
    for (int i = 0; i < pipelining; ++i) {
        clients.push_back(std::make_unique<LineClient>());
        QVERIFY(clients.back()->connectTo(server.port()));
        clients.back()->socket().setReadBufferSize(4096);
        QVERIFY(clients.back()->openServer());
        QVERIFY(clients.back()->send(burst));
    }
    QVERIFY(waitFor([&] { return server.log().count(QStringLiteral("-32601 GetNada")) >= 1; }, 10000));

    // The good client's call waits for the call running, not for the backlogs.
    const QJsonObject answer = good.request(R"({"jsonrpc":"2.0","id":3,"method":"GetBom"})", 15000);
    QCOMPARE(answer.value("error").toObject().value("code").toInt(), -32601);
    const QString log = server.log();
    const qsizetype before = log.left(log.indexOf(QStringLiteral("-32601 GetBom"))).count(QStringLiteral("GetNada"));
    qInfo() << "backlog calls answered before the good one:" << before << "of" << 100 * pipelining;
    QVERIFY2(before < 100, qPrintable(QString::number(before)));

    // Once they leave, what they asked for is dropped.
    for (const auto &client : clients)
        client->socket().abort();
    QVERIFY(waitFor([&] { return server.log().count(QStringLiteral("(closed by peer)")) >= pipelining
                                 || server.log().count(QStringLiteral("closed (")) >= pipelining; },
                    10000));
    const double cpu = cpuSecondsOf(pid);
    QTest::qWait(1500);
    const double busy = cpuSecondsOf(pid) - cpu;
    const qsizetype answered = server.log().count(QStringLiteral("GetNada"));
    qInfo() << "server CPU in 1.5 s after they left:" << busy << "s;" << answered << "backlog calls answered";
    QVERIFY2(busy < 0.5, qPrintable(QString::number(busy)));
    QVERIFY(answered < 100 * pipelining);
    QVERIFY(pinged(good, 4));
}

void TestServerLoad::outOfDescriptorsPausesAccepting()
{
    ServerProcess server;
    // Few descriptors: the server's own need some, clients take the rest.
    server.process().setChildProcessModifier([] {
        const struct rlimit limit = {64, 64};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    QVERIFY(startServer(server, QStringLiteral("descriptors")));
    const qint64 pid = server.process().processId();
    std::vector<std::unique_ptr<HeldConnection>> held;
    for (int i = 0; i < 80; ++i) {
        held.push_back(std::make_unique<HeldConnection>());
        held.back()->socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    }
    QVERIFY(waitFor([&] { return server.log().contains(QStringLiteral("cannot accept connections")); }, 10000));
    // It waits rather than trying again and again.
    const double cpu = cpuSecondsOf(pid);
    QTest::qWait(1000);
    const double busy = cpuSecondsOf(pid) - cpu;
    QVERIFY2(busy < 0.5, qPrintable(QString::number(busy)));

    // Once descriptors free, a new client is served. Each episode was said once: a slow
    // server may free and run out again while the clients come in, which is a new episode,
    // but a retry that finds none free says nothing.
    held.resize(5);
    LineClient client;
    QVERIFY(client.connectTo(server.port()));
    QVERIFY(pinged(client, 1));
    const QString log = server.log();
    const qsizetype episodes = log.count(QStringLiteral("cannot accept connections"));
    QVERIFY(episodes >= 1);
    QCOMPARE(log.count(QStringLiteral("accepting connections again")), episodes);
    QVERIFY(server.process().state() == QProcess::Running);
}

void TestServerLoad::connectionsBoundPerPeer()
{
    ServerProcess server;
    QVERIFY(startServer(server, QStringLiteral("perpeer"), QStringLiteral("[server]\nmaxConnectionsPerPeer=3\n")));
    std::vector<std::unique_ptr<LineClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<LineClient>());
        QVERIFY(clients.back()->connectTo(server.port()));
        QVERIFY(pinged(*clients.back(), 1));
    }
    // Beyond the bound each is told why and closed; the log says it once.
    for (int i = 0; i < 3; ++i) {
        LineClient refused;
        QVERIFY(refused.connectTo(server.port()));
        const QJsonObject answer = QJsonDocument::fromJson(refused.readLine(5000)).object();
        QCOMPARE(answer.value("error").toObject().value("code").toInt(), -32005);
        QVERIFY(refused.waitClosed());
    }
    QCOMPARE(server.log().count(QStringLiteral("refused: it already has 3 open")), 1);
    // One gone, one more may come.
    clients.front()->socket().disconnectFromHost();
    QVERIFY(waitFor([&] { return server.log().contains(QStringLiteral("accepted again")); }, 5000));
    LineClient next;
    QVERIFY(next.connectTo(server.port()));
    QVERIFY(pinged(next, 2));
}

QTEST_MAIN(TestServerLoad)
#include "tst_serverload.moc"
