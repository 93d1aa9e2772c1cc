#include "core/exception.h"
#include "localserver.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using kdr::LocalServer;

// Fake servers are small shell scripts; @DIR@ is the case's folder, where they leave marks.
namespace {

const QString announce = QStringLiteral(
    "#!/bin/sh\n"
    "echo ran > @DIR@/ran\n"
    "echo \"$@\" > @DIR@/args\n"
    "trap 'echo term > @DIR@/stopped; exit 0' TERM\n"
    "echo 'preparing the database' >&2\n"
    "echo \"listening on $2\" >&2\n"
    "while :; do sleep 0.05; done\n");

const QString ignoresTerm = QStringLiteral(
    "#!/bin/sh\n"
    "trap '' TERM\n"
    "echo \"listening on $2\" >&2\n"
    "while :; do sleep 0.05; done\n");

const QString failsToListen = QStringLiteral(
    "#!/bin/sh\n"
    "echo ran > @DIR@/ran\n"
    "echo 'kdr-appserver: Não foi possível escutar em 127.0.0.1' >&2\n"
    "exit 1\n");

const QString silent = QStringLiteral(
    "#!/bin/sh\n"
    "echo ran > @DIR@/ran\n"
    "while :; do sleep 0.05; done\n");

// Far more than a pipe holds, written after the announcement.
const QString chatty = QStringLiteral(
    "#!/bin/sh\n"
    "echo \"listening on $2\" >&2\n"
    "yes 'kdr.server debug: request handled' | head -n 40000 >&2\n"
    "echo done > @DIR@/done\n"
    "while :; do sleep 0.05; done\n");

int freePort()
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
    void stop_data();
    void stop();
    void keepsReadingAChattyServer();

private:
    QString program(const QTemporaryDir &dir, const QString &script) const;
};

void TestLocalServer::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("kdr.host.debug=false"));
}

QString TestLocalServer::program(const QTemporaryDir &dir, const QString &script) const
{
    const QString path = dir.filePath(QStringLiteral("kdr-appserver"));
    if (script.isEmpty())
        return path;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(QString(script).replace(QLatin1String("@DIR@"), dir.path()).toUtf8());
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void TestLocalServer::start_data()
{
    QTest::addColumn<QString>("script"); // empty: no program there
    QTest::addColumn<bool>("portTaken");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("outcome"); // "started", "already", or a part of the error
    QTest::addColumn<bool>("ran");

    QTest::newRow("announces itself") << announce << false << 5000 << "started" << true;
    QTest::newRow("port already served") << announce << true << 5000 << "already" << false;
    QTest::newRow("exits with a message") << failsToListen << false << 5000
                                          << "terminou ao iniciar (kdr-appserver: Não foi possível escutar" << true;
    QTest::newRow("never announces") << silent << false << 400 << "não ficou pronto em 0.4 s" << true;
    QTest::newRow("program missing") << QString() << false << 5000 << "não foi encontrado" << false;
}

void TestLocalServer::start()
{
    QFETCH(QString, script);
    QFETCH(bool, portTaken);
    QFETCH(int, timeoutMs);
    QFETCH(QString, outcome);
    QFETCH(bool, ran);
    QTemporaryDir dir;
    QTcpServer other;
    int port = freePort();
    if (portTaken) {
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        port = other.serverPort();
    }
    const QString database = dir.filePath(QStringLiteral("demo.sqlite"));

    LocalServer server(program(dir, script));
    QString result;
    try {
        const auto o = server.start(QStringLiteral("127.0.0.1"), port, database, timeoutMs);
        result = o == LocalServer::Outcome::Started ? QStringLiteral("started") : QStringLiteral("already");
    } catch (const kdr::Exception &e) {
        result = e.message();
    }
    QVERIFY2(result.contains(outcome), qPrintable(result));
    QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("ran"))), ran);
    QCOMPARE(server.isRunning(), outcome == QLatin1String("started"));
    if (outcome == QLatin1String("started")) {
        QFile args(dir.filePath(QStringLiteral("args")));
        QVERIFY(args.open(QIODevice::ReadOnly));
        QCOMPARE(args.readAll().trimmed(), QStringLiteral("--listen 127.0.0.1:%1 --database %2")
                                               .arg(port)
                                               .arg(database)
                                               .toUtf8());
    }
    server.stop(2000);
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
    QCOMPARE(server.start(QStringLiteral("127.0.0.1"), freePort(), dir.filePath(QStringLiteral("d.sqlite"))),
             LocalServer::Outcome::Started);

    server.stop(300);
    QVERIFY(!server.isRunning());
    QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("stopped"))), byTerm);
}

void TestLocalServer::keepsReadingAChattyServer()
{
    QTemporaryDir dir;
    LocalServer server(program(dir, chatty));
    QCOMPARE(server.start(QStringLiteral("127.0.0.1"), freePort(), dir.filePath(QStringLiteral("d.sqlite"))),
             LocalServer::Outcome::Started);
    // Only a reader that keeps draining its standard error lets the server get this far.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(QStringLiteral("done"))), 20000);
    server.stop(2000);
}

QTEST_GUILESS_MAIN(TestLocalServer)
#include "tst_localserver.moc"
