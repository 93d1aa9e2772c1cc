// The real kdr-host on each engine in KDR_TEST_ENGINES, writing a report of one picked schedule
// through the local server it starts: the schedule list the server offers and the report must
// come from the host's own database. A default SQLite file that lacks the schedule waits where
// a server that missed the host's settings would look.

#include "core/exception.h"
#include "db/database.h"
#include "db/sqlitefile.h"
#include "support/testengines.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int runTimeoutMs = 60000;
const QString connectionName = QStringLiteral("tst_hostengines");

struct Schedule
{
    QString branch;
    QString number;
    QString company;
    QString day; // yyyy-MM-dd
    QString situation;
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The first schedule of the database, by number and company; an empty number when none or
// when the query fails (error says why).
Schedule firstSchedule(const kdr::DbSettings &settings, QString *error)
{
    Schedule s;
    try {
        QSqlDatabase db = kdr::Database::open(settings, connectionName);
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT CDFILIAL, NRPROGSERV, CDCIA, DTINICIO, IDSITUACAO FROM PROGSERV "
                                   "WHERE CDFILIAL IS NOT NULL AND DTINICIO IS NOT NULL ORDER BY NRPROGSERV, CDCIA")))
            *error = q.lastError().text();
        else if (q.next())
            s = {q.value(0).toString().trimmed(), q.value(1).toString().trimmed(), q.value(2).toString().trimmed(),
                 q.value(3).toString().left(10), q.value(4).toString().trimmed()};
        else
            *error = QStringLiteral("no schedule in the database");
    } catch (const kdr::Exception &e) {
        *error = e.message();
    }
    kdr::Database::close(connectionName);
    return s;
}

// The demonstration database without the schedule.
QString decoyWithout(const QString &path, const Schedule &schedule)
{
    QString error;
    try {
        QDir().mkpath(QFileInfo(path).absolutePath());
        kdr::SqliteFile::create(path, testsupport::demoOptions());
        kdr::DbSettings settings;
        settings.path = path;
        QSqlDatabase db = kdr::Database::open(settings, connectionName);
        QSqlQuery q(db);
        q.prepare(QStringLiteral("DELETE FROM PROGSERV WHERE NRPROGSERV = ? AND CDCIA = ?"));
        q.addBindValue(schedule.number);
        q.addBindValue(schedule.company);
        if (!q.exec())
            error = q.lastError().text();
        else if (q.numRowsAffected() != 1)
            error = QStringLiteral("the decoy held %1 rows of the schedule").arg(q.numRowsAffected());
    } catch (const kdr::Exception &e) {
        error = e.message();
    }
    kdr::Database::close(connectionName);
    return error;
}

// What the host said (its messages start "kdr-host: "), or the run's last lines; a whole log
// is cut short in a failure message.
QString hostSays(const QString &log)
{
    const QStringList lines = log.trimmed().split(QLatin1Char('\n'));
    const QStringList messages = lines.filter(QRegularExpression(QStringLiteral("^kdr-host: ")));
    return (messages.isEmpty() ? lines.mid(qMax(0, int(lines.size()) - 5)) : messages).join(QLatin1Char('\n'));
}

// The engine's test database: a new demonstration file in dir for SQLite, the server's
// test database otherwise; no driver when the file could not be made.
kdr::DbSettings testDatabase(const QString &engine, const QTemporaryDir &dir)
{
    if (engine != QLatin1String("sqlite"))
        return testsupport::serverSettings(engine);
    kdr::DbSettings database;
    database.path = dir.filePath(QStringLiteral("host.sqlite"));
    if (!kdr::SqliteFile::create(database.path, testsupport::demoOptions()))
        database.driver.clear();
    return database;
}

QString databaseGroup(const kdr::DbSettings &s)
{
    if (s.driver == QLatin1String("sqlite"))
        return QStringLiteral("driver=sqlite\npath=%1\n").arg(s.path);
    return QStringLiteral("driver=%1\nhost=%2\nport=%3\nname=%4\nuser=%5\npasswordEnv=%6\n")
        .arg(s.driver, s.host)
        .arg(s.port)
        .arg(s.database, s.user, s.passwordEnv);
}

} // namespace

class TestHostEngines : public QObject
{
    Q_OBJECT

private slots:
    void localServerReadsTheHostsDatabase_data();
    void localServerReadsTheHostsDatabase();
    void serverStopsCleanly_data();
    void serverStopsCleanly();
};

void TestHostEngines::localServerReadsTheHostsDatabase_data()
{
    QTest::addColumn<QString>("engine");
    for (const QString &engine : testsupport::engines())
        QTest::newRow(qPrintable(engine)) << engine;
}

void TestHostEngines::localServerReadsTheHostsDatabase()
{
    QFETCH(QString, engine);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const kdr::DbSettings database = testDatabase(engine, dir);
    QVERIFY2(!database.driver.isEmpty(), "the SQLite test database could not be made");
    QString error;
    const Schedule schedule = firstSchedule(database, &error);
    QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("%1 listed in KDR_TEST_ENGINES: %2").arg(engine, error)));

    // The host's default database, where a server given only that path would read.
    const QString dataHome = dir.filePath(QStringLiteral("data"));
    error = decoyWithout(dataHome + QStringLiteral("/kdr/demo.sqlite"), schedule);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const QString settings = dir.filePath(QStringLiteral("kdr-host.ini"));
    QVERIFY(writeFile(settings, QStringLiteral("[database]\n%1[reports]\ndir=%2\n[modules]\nlist=%3\n")
                                    .arg(databaseGroup(database), QStringLiteral(KDR_REPORTS_DIR),
                                         QStringLiteral(KDR31570_LIBRARY))
                                    .toUtf8()));
    const QString filters = dir.filePath(QStringLiteral("filters.json"));
    QVERIFY(writeFile(filters, QStringLiteral(R"({"filial": "%1", "de": "%2", "ate": "%2", "companhias": "todas",
 "situacoes": ["%3"], "programacoes": ["%4%5"]})")
                                   .arg(schedule.branch, schedule.day, schedule.situation, schedule.number,
                                        schedule.company)
                                   .toUtf8()));

    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.setStandardOutputFile(dir.filePath(QStringLiteral("run.log")));
    const QString out = dir.filePath(QStringLiteral("report.csv"));
    host.start(QStringLiteral(KDR_HOST_PATH),
               {QStringLiteral("--settings"), settings, QStringLiteral("--report"), QStringLiteral("KDR31501"),
                QStringLiteral("--filters"), filters, QStringLiteral("--out"), out, QStringLiteral("--verbose")});
    QVERIFY2(host.waitForFinished(runTimeoutMs), "the host still runs");
    QFile logFile(dir.filePath(QStringLiteral("run.log")));
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QString log = QString::fromLocal8Bit(logFile.readAll());
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, qPrintable(hostSays(log)));
    QVERIFY2(log.contains(QLatin1String("local application server started on port")), qPrintable(hostSays(log)));
    QFile csv(out);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QVERIFY2(csv.readAll().contains(schedule.number.toUtf8()), qPrintable(hostSays(log)));
}

void TestHostEngines::serverStopsCleanly_data()
{
    localServerReadsTheHostsDatabase_data();
}

// A server that answered on the engine ends with status 0 on SIGTERM, as its unit and the host
// expect. The Firebird client's own stop handler used to shut it down under the workers, and
// the server crashed as it ended about one time in three, so each engine gets a few stops.
void TestHostEngines::serverStopsCleanly()
{
    QFETCH(QString, engine);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const kdr::DbSettings database = testDatabase(engine, dir);
    QVERIFY2(!database.driver.isEmpty(), "the SQLite test database could not be made");
    const QString settings = dir.filePath(QStringLiteral("database.ini"));
    QVERIFY(writeFile(settings, (QStringLiteral("[database]\n") + databaseGroup(database)).toUtf8()));
    for (int run = 0; run < 4; ++run) {
        QProcess server;
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(QStringLiteral(KDR_APPSERVER_PATH),
                     {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--database-settings"),
                      settings});
        QByteArray said;
        const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        QRegularExpressionMatch found;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         said += server.readAll();
                         found = listening.match(QString::fromUtf8(said));
                         return found.hasMatch() || server.state() == QProcess::NotRunning;
                     },
                     runTimeoutMs),
                 "no listening line");
        QVERIFY2(found.hasMatch(), said.constData());
        QTcpSocket client;
        client.connectToHost(QStringLiteral("127.0.0.1"), found.captured(1).toUShort());
        QVERIFY(client.waitForConnected(10000));
        client.write(R"({"jsonrpc":"2.0","id":1,"method":"open","params":{"server":"KDR31570.RdmPrgrServ"}})" "\n"
                     R"({"jsonrpc":"2.0","id":2,"method":"GetProgramacao","params":["0001",46000,46400,"_P_","T",""]})" "\n");
        QByteArray answers;
        QVERIFY(QTest::qWaitFor(
            [&] {
                client.waitForReadyRead(100);
                answers += client.readAll();
                return answers.count('\n') >= 2;
            },
            runTimeoutMs));
        QVERIFY2(answers.contains(R"("ok":true)"), answers.left(400).constData());
        client.disconnectFromHost();
        server.terminate();
        QVERIFY(server.waitForFinished(runTimeoutMs));
        said += server.readAll();
        QVERIFY2(server.exitStatus() == QProcess::NormalExit && server.exitCode() == 0,
                 qPrintable(QStringLiteral("run %1 ended with %2: %3")
                                .arg(run)
                                .arg(server.exitStatus() == QProcess::NormalExit ? server.exitCode() : -1)
                                .arg(QString::fromUtf8(said.right(400)))));
    }
}

QTEST_GUILESS_MAIN(TestHostEngines)
#include "tst_hostengines.moc"
