/*
 * Drives LocalServer against small shell scripts that pose as the server program, and checks
 * starting, the arguments passed on, stopping, and who holds a port. A case writes its script into
 * a fresh temporary folder, lets LocalServer launch it, and judges by what the call returned or
 * threw and by the mark files the script left behind. The port cases launch nothing: they open a
 * real socket and ask the static listenerOn about it.
 */
#include "core/exception.h"
#include "localserver.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using kdr::LocalServer;

// Lets the enum travel in a test data column, since addColumn and QFETCH go through Qt's meta-type
// system.
Q_DECLARE_METATYPE(LocalServer::Listener)

// Fake servers are small shell scripts; @DIR@ is the case's folder, where they leave marks.
// A real server given port 0 announces the port the system chose; these announce 4711.
namespace {

// The marks and the TERM trap come before the announcement, so once start() returns, args can be
// read and a stop finds the trap in place. The shell runs a trap only when its current command
// ends, so the short sleep keeps the reaction within about 50 ms.
const QString announce = QStringLiteral(
    "#!/bin/sh\n"
    "echo ran > @DIR@/ran\n"
    "echo \"$@\" > @DIR@/args\n"
    "trap 'echo term > @DIR@/stopped; exit 0' TERM\n"
    "echo 'preparing the database' >&2\n"
    "echo 'listening on 127.0.0.1:4711' >&2\n"
    "while :; do sleep 0.05; done\n");

const QString announcesNoPort = QStringLiteral(
    "#!/bin/sh\n"
    "echo ran > @DIR@/ran\n"
    "echo \"listening on $2\" >&2\n"
    "while :; do sleep 0.05; done\n");

// The empty trap makes the shell ignore SIGTERM, so only SIGKILL ends this one, and it never
// leaves a stopped mark.
const QString ignoresTerm = QStringLiteral(
    "#!/bin/sh\n"
    "trap '' TERM\n"
    "echo 'listening on 127.0.0.1:4711' >&2\n"
    "while :; do sleep 0.05; done\n");

// Ends before any announcement; its one line on standard error must turn up inside the message
// start() throws.
const QString failsToListen = QStringLiteral(
    "#!/bin/sh\n"
    "echo ran > @DIR@/ran\n"
    "echo 'kdr-appserver: Não foi possível escutar em 127.0.0.1' >&2\n"
    "exit 1\n");

// Stays alive without a word, so only the timeout can end the wait.
const QString silent = QStringLiteral(
    "#!/bin/sh\n"
    "echo ran > @DIR@/ran\n"
    "while :; do sleep 0.05; done\n");

// Far more than a pipe holds, written after the announcement.
const QString chatty = QStringLiteral(
    "#!/bin/sh\n"
    "echo 'listening on 127.0.0.1:4711' >&2\n"
    "yes 'kdr.server debug: request handled' | head -n 40000 >&2\n"
    "echo done > @DIR@/done\n"
    "while :; do sleep 0.05; done\n");

// Port 0 lets the system choose. The socket closes on return, which leaves the number of a port
// that was just released.
quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

} // namespace

class TestLocalServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void start_data();
    void start();
    void arguments_data();
    void arguments();
    void stop_data();
    void stop();
    void listenerOn_data();
    void listenerOn();
    void keepsReadingAChattyServer();

private:
    // Returns the path where the program belongs, whether or not a file was written there.
    QString program(const QTemporaryDir &dir, const QString &script) const;
};

void TestLocalServer::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("kdr.host.debug=false"));
}

QString TestLocalServer::program(const QTemporaryDir &dir, const QString &script) const
{
    const QString path = dir.filePath(QStringLiteral("kdr-appserver"));
    // An empty script leaves the folder without a program, which is the "program missing" row.
    if (script.isEmpty())
        return path;
    // Closed and flushed on return, before the script is launched: Linux refuses to execute a file
    // that is still open for writing.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(QString(script).replace(QLatin1String("@DIR@"), dir.path()).toUtf8());
    // A newly created file has no execute permission, so without this the launch would fail.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void TestLocalServer::start_data()
{
    QTest::addColumn<QString>("script"); // empty: no program there
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("outcome"); // "started", or a part of the error
    QTest::addColumn<bool>("ran");

    QTest::newRow("announces its port") << announce << 5000 << "started" << true;
    QTest::newRow("announces no port") << announcesNoPort << 5000 << "não informou em que porta" << true;
    QTest::newRow("exits with a message") << failsToListen << 5000
                                          << "terminou ao iniciar (kdr-appserver: Não foi possível escutar" << true;
    // The 400 ms must show as "0.4 s" in the message, yet still give the shell time to leave its
    // ran mark.
    QTest::newRow("never announces") << silent << 400 << "não ficou pronto em 0.4 s" << true;
    QTest::newRow("program missing") << QString() << 5000 << "não foi encontrado" << false;
}

void TestLocalServer::start()
{
    QFETCH(QString, script);
    QFETCH(int, timeoutMs);
    QFETCH(QString, outcome);
    QFETCH(bool, ran);
    // Declared before the server, so destroyed after it: the folder outlasts the process that
    // writes there.
    QTemporaryDir dir;
    kdr::DbSettings database;
    database.path = dir.filePath(QStringLiteral("demo.sqlite"));

    LocalServer server(program(dir, script));
    // Holds "started" or the error text, so one check against outcome serves both kinds of row.
    QString result;
    quint16 port = 0;
    try {
        port = server.start(QStringLiteral("127.0.0.1"), database, QString(), timeoutMs);
        result = QStringLiteral("started");
    } catch (const kdr::Exception &e) {
        result = e.message();
    }
    QVERIFY2(result.contains(outcome), qPrintable(result));
    QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("ran"))), ran);
    // The silent script would loop forever, so this also requires a start that timed out to leave
    // nothing running.
    QCOMPARE(server.isRunning(), outcome == QLatin1String("started"));
    if (outcome == QLatin1String("started")) {
        // 4711 appears only in the script's output, so the returned port must come from the
        // announcement and not from the request.
        QCOMPARE(port, quint16(4711));
        // Port 0: the system picks one nobody holds, whatever the settings name.
        QFile args(dir.filePath(QStringLiteral("args")));
        QVERIFY(args.open(QIODevice::ReadOnly));
        QCOMPARE(args.readAll().trimmed(),
                 QStringLiteral("--listen 127.0.0.1:0 --database %1").arg(database.path).toUtf8());
    }
    // Failed rows come here too, so stop() is also called with no process running.
    server.stop(2000);
}

void TestLocalServer::arguments_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<bool>("settingsFile");
    QTest::addColumn<QString>("expected"); // the arguments after --listen 127.0.0.1:0, or a part of the error

    // @DIR@: the case's folder.
    QTest::newRow("SQLite on the defaults") << "sqlite" << false << "--database @DIR@/demo.sqlite";
    // The file brings the rest of the group (cache, map); the path may be the command line's.
    QTest::newRow("SQLite from a settings file")
        << "sqlite" << true << "--database-settings @DIR@/kdr-host.ini --database @DIR@/demo.sqlite";
    QTest::newRow("PostgreSQL from a settings file") << "postgres" << true << "--database-settings @DIR@/kdr-host.ini";
    QTest::newRow("Firebird from a settings file") << "firebird" << true << "--database-settings @DIR@/kdr-host.ini";
    // Here expected is a piece of the error. If start() did not throw, the comparison of arguments
    // at the end would fail against it.
    QTest::newRow("server engine with no settings file") << "postgres" << false << "e não há um";
}

// The server reads the host's database from the host's own settings; what travels is where
// they are, never a password.
void TestLocalServer::arguments()
{
    QFETCH(QString, driver);
    QFETCH(bool, settingsFile);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    expected.replace(QLatin1String("@DIR@"), dir.path());
    kdr::DbSettings database;
    database.driver = driver;
    database.path = dir.filePath(QStringLiteral("demo.sqlite"));
    // Set for every driver, though no row expects host, user or passwordEnv among the arguments; a
    // leak of one would break the exact comparison.
    database.host = QStringLiteral("127.0.0.1");
    database.user = QStringLiteral("kdr");
    database.passwordEnv = QStringLiteral("KDR_DB_PASSWORD");

    LocalServer server(program(dir, announce));
    try {
        // Only the path is passed: nothing here creates kdr-host.ini, and the fake server never
        // opens it.
        server.start(QStringLiteral("127.0.0.1"), database,
                     settingsFile ? dir.filePath(QStringLiteral("kdr-host.ini")) : QString());
    } catch (const kdr::Exception &e) {
        QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        // The refusal has to come before the launch, so no mark may exist.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("ran"))));
        return;
    }
    server.stop(2000);
    QFile args(dir.filePath(QStringLiteral("args")));
    QVERIFY(args.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(args.readAll().trimmed()), QStringLiteral("--listen 127.0.0.1:0 ") + expected);
}

void TestLocalServer::stop_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("byTerm");

    QTest::newRow("ends on SIGTERM") << announce << true;
    QTest::newRow("killed when it ignores SIGTERM") << ignoresTerm << false;
}

void TestLocalServer::stop()
{
    QFETCH(QString, script);
    QFETCH(bool, byTerm);
    QTemporaryDir dir;
    LocalServer server(program(dir, script));
    kdr::DbSettings database;
    database.path = dir.filePath(QStringLiteral("d.sqlite"));
    // Both scripts set their trap before announcing, so from here on SIGTERM meets the behaviour
    // the row is about.
    QCOMPARE(server.start(QStringLiteral("127.0.0.1"), database, QString()), quint16(4711));

    // 300 ms is ample for the trap in announce, which reacts in about 50 ms, while ignoresTerm
    // outlasts it.
    server.stop(300);
    QVERIFY(!server.isRunning());
    // Only the TERM trap writes this mark, so it tells a script that ended by itself from one that
    // was killed.
    QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("stopped"))), byTerm);
}

void TestLocalServer::listenerOn_data()
{
    QTest::addColumn<QString>("listenOn"); // empty: nothing listens
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("otherUser");
    QTest::addColumn<LocalServer::Listener>("listener");

    const auto nobody = LocalServer::Listener::Nobody;
    const auto mine = LocalServer::Listener::ThisUser;
    const auto others = LocalServer::Listener::OtherUser;
    QTest::newRow("free port") << "" << "127.0.0.1" << false << nobody;
    QTest::newRow("this user on the address") << "127.0.0.1" << "127.0.0.1" << false << mine;
    QTest::newRow("this user on every address") << "0.0.0.0" << "127.0.0.1" << false << mine;
    QTest::newRow("this user on IPv6 loopback") << "::1" << "::1" << false << mine;
    QTest::newRow("this user on another address") << "127.0.0.2" << "127.0.0.1" << false << nobody;
    QTest::newRow("another user on the address") << "127.0.0.1" << "127.0.0.1" << true << others;
    QTest::newRow("another user on every address") << "0.0.0.0" << "127.0.0.1" << true << others;
}

void TestLocalServer::listenerOn()
{
    QFETCH(QString, listenOn);
    QFETCH(QString, asked);
    QFETCH(bool, otherUser);
    QFETCH(LocalServer::Listener, listener);
    // Lives until the function returns, so the socket is still listening when listenerOn looks for
    // it.
    QTcpServer other;
    quint16 port = freePort();
    if (!listenOn.isEmpty()) {
        // A socket belongs to the user that made it; only root can make one as somebody else.
        constexpr uid_t nobody = 65534;
        // Only the effective user changes; the real one stays root, which is what allows the way
        // back.
        if (otherUser && (::geteuid() != 0 || ::seteuid(nobody) != 0))
            QSKIP("making a socket as another user needs root");
        const bool listening = other.listen(QHostAddress(listenOn), 0);
        // Root is restored before the result of listen is looked at, so a skip cannot leave later
        // rows running as the other user.
        if (otherUser)
            QCOMPARE(::seteuid(0), 0);
        if (!listening)
            QSKIP(qPrintable(QStringLiteral("cannot listen on %1 here: %2").arg(listenOn, other.errorString())));
        port = other.serverPort();
    }
    QCOMPARE(LocalServer::listenerOn(asked, port), listener);
}

// The script writes 40000 lines of 34 bytes, about 1.36 MB, where a Linux pipe holds 64 KiB by
// default. If nobody read on after the announcement, it would block and never leave its done mark.
void TestLocalServer::keepsReadingAChattyServer()
{
    QTemporaryDir dir;
    LocalServer server(program(dir, chatty));
    kdr::DbSettings database;
    database.path = dir.filePath(QStringLiteral("d.sqlite"));
    QCOMPARE(server.start(QStringLiteral("127.0.0.1"), database, QString()), quint16(4711));
    // Only a reader that keeps draining its standard error lets the server get this far.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(QStringLiteral("done"))), 20000);
    server.stop(2000);
}

QTEST_GUILESS_MAIN(TestLocalServer)
#include "tst_localserver.moc"
