// The kit's PostgreSQL roles (deploy/postgresql) on the test cluster of
// scripts/test.d/20-db-servers.sh, applied as a site applies them: roles.sql by the superuser,
// kdr-mkdb as kdr_writer into a database of its own, grants.sql by the superuser. Then every
// way to write that a reading role still had is tried as the servers' and the desktops' role.
// The superuser is reached as the hook reaches it: the local "postgres" account, by peer.
#include "support/testengines.h"

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace {

struct Psql {
    int exitCode = -1;
    QString output; // standard output and error
};

QString randomPassword()
{
    QString text;
    for (int i = 0; i < 24; ++i)
        text += QLatin1Char("abcdefghijklmnopqrstuvwxyz0123456789"[QRandomGenerator::system()->bounded(36)]);
    return text;
}

} // namespace

class TestDbRoles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writeRefused_data();
    void writeRefused();
    void readsStillWork();
    void limitsSet_data();
    void limitsSet();
    void cleanupTestCase();

private:
    // psql with each statement in a transaction of its own (-c each), as the superuser in
    // `database`, or as `role` over TCP with its password from the environment.
    Psql superuser(const QString &database, const QStringList &arguments);
    Psql as(const QString &role, const QStringList &statements);
    Psql run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env);

    QString m_port;
    QString m_database;
    QHash<QString, QString> m_passwords; // role -> password, for this run only
    std::unique_ptr<QLockFile> m_lock;
};

Psql TestDbRoles::run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Psql result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        result.output = QStringLiteral("%1 did not finish in 60 s").arg(program);
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

Psql TestDbRoles::superuser(const QString &database, const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = m_passwords.cbegin(); it != m_passwords.cend(); ++it)
        env.insert(QStringLiteral("KDR_%1_PASSWORD").arg(it.key().mid(4).toUpper()), it.value());
    const QStringList psql = QStringList{"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-p", m_port, "-d", database}
        + arguments;
    if (geteuid() == 0)
        return run(QStringLiteral("runuser"), QStringList{"-u", "postgres", "--preserve-environment", "--"} + psql, env);
    return run(QStringLiteral("sudo"), QStringList{"-n", "-E", "-u", "postgres", "--"} + psql, env);
}

Psql TestDbRoles::as(const QString &role, const QStringList &statements)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), m_passwords.value(role));
    QStringList arguments{"-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p", m_port,
                          "-U", role, "-d", m_database};
    for (const QString &statement : statements)
        arguments << QStringLiteral("-c") << statement;
    return run(QStringLiteral("psql"), arguments, env);
}

void TestDbRoles::initTestCase()
{
    if (!testsupport::engines().contains(QLatin1String("postgres")))
        QSKIP("KDR_TEST_ENGINES does not list postgres (scripts/test.d/20-db-servers.sh)");
    const kdr::DbSettings server = testsupport::serverSettings(QStringLiteral("postgres"));
    m_port = QString::number(server.port);
    m_database = server.database + QStringLiteral("_roles");
    // The roles belong to the whole cluster: one run at a time sets their passwords.
    m_lock = std::make_unique<QLockFile>(QDir::temp().filePath(QStringLiteral("kdr-test-dbroles.lock")));
    m_lock->setStaleLockTime(0);
    QVERIFY2(m_lock->tryLock(300000), "another run of tst_dbroles held the roles for 5 minutes");
    for (const char *role : {"kdr_writer", "kdr_server", "kdr_desktop"})
        m_passwords.insert(QLatin1String(role), randomPassword());

    const QString kit = QStringLiteral(KDR_SOURCE_DIR "/deploy/postgresql/");
    Psql step = superuser(QStringLiteral("postgres"), {"-f", kit + "roles.sql"});
    QVERIFY2(step.exitCode == 0, qPrintable(QStringLiteral("roles.sql: ") + step.output));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KDR_TEST_WRITER_PASSWORD"), m_passwords.value(QStringLiteral("kdr_writer")));
    step = run(QCoreApplication::applicationDirPath() + QStringLiteral("/kdr-mkdb"),
               {"--driver", "postgres", "--host", "127.0.0.1", "--port", m_port, "--dbname", m_database, "--user",
                "kdr_writer", "--password-env", "KDR_TEST_WRITER_PASSWORD", "--schedules", "50", "--today",
                "2026-12-18", "--force"},
               env);
    QVERIFY2(step.exitCode == 0, qPrintable(QStringLiteral("kdr-mkdb as kdr_writer: ") + step.output));

    step = superuser(m_database, {"-f", kit + "grants.sql"});
    QVERIFY2(step.exitCode == 0, qPrintable(QStringLiteral("grants.sql: ") + step.output));
}

void TestDbRoles::cleanupTestCase()
{
    if (!m_database.isEmpty())
        superuser(QStringLiteral("postgres"), {"-c", QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_database)});
}

// Each row is one session: its statements run one transaction each, and the last must fail
// with the message given. SET default_transaction_read_only = off first is what any client
// may do, so the grants alone must refuse.
void TestDbRoles::writeRefused_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("refusal");
    const QString off = QStringLiteral("SET default_transaction_read_only = off");
    const QString denied = QStringLiteral("permission denied");
    const auto row = [](const char *name, const QStringList &statements, const QString &refusal) {
        QTest::newRow(name) << statements << refusal;
    };
    // 50 MB a call, outside every table's grants, read-only transaction or not.
    row("lo_from_bytea", {"SELECT lo_from_bytea(0, convert_to(repeat('z', 1024), 'UTF8'))"}, denied);
    row("lo_create", {"SELECT lo_create(0)"}, denied);
    row("lo_creat", {"SELECT lo_creat(-1)"}, denied);
    row("lo_import from the server's files", {"SELECT lo_import('/etc/hostname')"}, denied);
    row("lo_create, read-only default off", {off, "SELECT lo_create(0)"}, denied);
    row("lowrite", {"SELECT lowrite(lo_open(0, 131072), 'x')"}, denied);
    // Into the WAL and the notification queue, both on disk.
    row("pg_logical_emit_message", {"SELECT pg_logical_emit_message(false, 'kdr', repeat('z', 1024))"}, denied);
    row("pg_notify", {"SELECT pg_notify('kdr', 'x')"}, denied);
    // The shared lock table, and the sessions of other desktops under the same role.
    row("pg_advisory_lock", {"SELECT pg_advisory_lock(1)"}, denied);
    row("pg_try_advisory_xact_lock", {"SELECT pg_try_advisory_xact_lock(1)"}, denied);
    row("pg_terminate_backend", {"SELECT pg_terminate_backend(pg_backend_pid())"}, denied);
    row("pg_cancel_backend", {"SELECT pg_cancel_backend(pg_backend_pid())"}, denied);
    // Read-write transactions, which any session may ask for.
    row("insert, read-only default off", {off, "INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('ZZZZ', 'x')"},
        denied);
    row("update in a read-write transaction", {"BEGIN READ WRITE; UPDATE PROGSERV SET QTHORAS = QTHORAS; COMMIT"},
        denied);
    row("create table", {off, "CREATE TABLE public.x (a integer)"}, denied);
    row("create temporary table", {off, "CREATE TEMPORARY TABLE x (a integer)"}, denied);
    row("create temporary function", {off, "CREATE FUNCTION pg_temp.f() RETURNS integer LANGUAGE sql AS 'SELECT 1'"},
        denied);
    row("create schema", {off, "CREATE SCHEMA x"}, denied);
    const QString superuserOnly = QStringLiteral("must be superuser");
    row("copy to a program", {off, "COPY (SELECT 1) TO PROGRAM 'true'"}, superuserOnly);
    row("copy to a file", {off, "COPY (SELECT 1) TO '/tmp/kdr-dbroles-copy'"}, superuserOnly);
    row("lift temp_file_limit", {"SET temp_file_limit = -1"}, denied);
}

void TestDbRoles::writeRefused()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, refusal);
    for (const QString &role : {QStringLiteral("kdr_server"), QStringLiteral("kdr_desktop")}) {
        const Psql got = as(role, statements);
        QVERIFY2(got.exitCode != 0, qPrintable(role + QStringLiteral(" was let through: ") + got.output));
        QVERIFY2(got.output.contains(refusal), qPrintable(role + QStringLiteral(": ") + got.output));
    }
}

// The refusals above are the grants' and nothing broader: both roles still read.
void TestDbRoles::readsStillWork()
{
    for (const QString &role : {QStringLiteral("kdr_server"), QStringLiteral("kdr_desktop")}) {
        const Psql got = as(role, {"SELECT COUNT(*) > 0 FROM PROGSERV JOIN FILIAL USING (CDFILIAL)"});
        QVERIFY2(got.exitCode == 0 && got.output.trimmed() == QLatin1String("t"), qPrintable(role + ": " + got.output));
    }
}

void TestDbRoles::limitsSet_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");
    const QString settings = QStringLiteral(
        "SELECT current_setting('statement_timeout') || ' ' || current_setting('idle_in_transaction_session_timeout')"
        " || ' ' || current_setting('temp_file_limit') || ' ' || current_setting('default_transaction_read_only')");
    const QString connections = QStringLiteral("SELECT rolconnlimit FROM pg_roles WHERE rolname = current_user");
    QTest::newRow("server's timeouts") << "kdr_server" << settings << "1min 1min 1GB on";
    QTest::newRow("desktop's timeouts") << "kdr_desktop" << settings << "2min 1min 1GB on";
    QTest::newRow("server's connections") << "kdr_server" << connections << "64";
    QTest::newRow("desktop's connections") << "kdr_desktop" << connections << "1000";
}

void TestDbRoles::limitsSet()
{
    QFETCH(QString, role);
    QFETCH(QString, query);
    QFETCH(QString, expected);
    const Psql got = as(role, {query});
    QVERIFY2(got.exitCode == 0, qPrintable(got.output));
    QCOMPARE(got.output.trimmed(), expected);
}

QTEST_GUILESS_MAIN(TestDbRoles)
#include "tst_dbroles.moc"
