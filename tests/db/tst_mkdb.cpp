// kdr-mkdb as the benchmarks and an installer call it.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Result
{
    // Stays at -1 unless the tool ended by itself, so a crash, a timeout or a program that could
    // not be started cannot pass for one of the codes 0, 1 or 2 the rows expect.
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the kdr-mkdb that stands beside the test binary, so both have to be put in the same folder,
// and returns once it has ended. Both output streams are read after the end and taken as UTF-8,
// which the accented words in the expected messages need.
Result runTool(const QStringList &args)
{
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kdr-mkdb"), args);
    Result r;
    // False after 60 seconds and also when the program did not start; the result then keeps exit
    // code -1 and empty texts.
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Counts the rows of PROGSERV over a connection of its own. A file that does not open or a query
// that fails gives -1, which differs from the 0 of an empty table.
int schedules(const QString &path)
{
    int n = -1;
    {
        // The inner block ends the life of db and q before removeDatabase is called; Qt warns that
        // the connection is still in use when a handle outlives it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_mkdb"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM PROGSERV")) && q.next())
                n = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tst_mkdb"));
    return n;
}

} // namespace

class TestMkdb : public QObject
{
    Q_OBJECT

private slots:
    void run_data();
    void run();
};

void TestMkdb::run_data()
{
    QTest::addColumn<bool>("existing");     // a file is already at the path
    QTest::addColumn<QStringList>("args");  // after --database PATH
    QTest::addColumn<int>("exitCode");
    // With no earlier file, -1 means that nothing may exist at the path afterwards.
    QTest::addColumn<int>("schedulesAfter"); // -1: the earlier file is still there, untouched
    QTest::addColumn<QString>("messagePart");

    QTest::newRow("new file") << false << QStringList{"--schedules", "120", "--today", "2026-12-18"} << 0 << 120
                              << "120 programações";
    // Code 1 is for a well-formed command that could not be carried out, code 2 for arguments that
    // were turned down.
    QTest::newRow("existing file is kept") << true << QStringList{"--schedules", "120"} << 1 << -1 << "--force";
    QTest::newRow("existing file replaced with force") << true << QStringList{"--schedules", "120", "--force"} << 0
                                                       << 120 << "Banco de dados criado";
    QTest::newRow("negative count") << false << QStringList{"--schedules", "-5"} << 2 << -1 << "--schedules";
    QTest::newRow("count that is no number") << false << QStringList{"--schedules", "muitas"} << 2 << -1 << "--schedules";
    // The four years do not end on the given day: 2026-12-18 plus six months is 2027-06-18, and
    // four years before that is 2023-06-18.
    QTest::newRow("years of history") << false << QStringList{"--schedules", "120", "--years", "4", "--today", "2026-12-18"}
                                      << 0 << 120 << "programações de 2023-06-18 a 2027-06-18";
    QTest::newRow("no years of history") << false << QStringList{"--years", "0"} << 2 << -1 << "--years";
    QTest::newRow("seed that is no number") << false << QStringList{"--seed", "x"} << 2 << -1 << "--seed";
    QTest::newRow("day in the wrong form") << false << QStringList{"--today", "18/12/2026"} << 2 << -1 << "--today";
    QTest::newRow("unknown driver") << false << QStringList{"--driver", "dbase"} << 2 << -1 << "--driver";
    QTest::newRow("server database name that is not a plain name")
        << false << QStringList{"--driver", "postgres", "--dbname", "kdr\"; DROP", "--user", "kdr"} << 2 << -1
        << "nome do banco";
    QTest::newRow("server without a user") << false << QStringList{"--driver", "postgres", "--dbname", "kdr"} << 2
                                           << -1 << "--user";
    QTest::newRow("firebird cannot replace") << false
                                             << QStringList{"--driver", "firebird", "--dbname", "/tmp/x.fdb", "--user",
                                                            "SYSDBA", "--force"}
                                             << 2 << -1 << "--force";
    // The arguments are complete, so this fails on connecting and gives 1 instead of 2. The
    // message has to name host, port and database together.
    QTest::newRow("server that does not answer")
        << false << QStringList{"--driver", "postgres", "--host", "127.0.0.1", "--port", "1", "--dbname", "kdr",
                                "--user", "kdr"}
        << 1 << -1 << "127.0.0.1:1/kdr";
}

void TestMkdb::run()
{
    QFETCH(bool, existing);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(int, schedulesAfter);
    QFETCH(QString, messagePart);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("demo.db"));
    const QByteArray earlier("arquivo anterior");
    if (existing) {
        // The file object closes at the end of this block, which puts the bytes on disk before the
        // tool looks at the path.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(earlier);
    }
    // The server rows get a --database path too, which lets the end of the test see that a refused
    // server command left no local file.
    const Result r = runTool(QStringList{"--database", path} + args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2((r.out + r.err).contains(messagePart), qPrintable(r.out + r.err));
    if (schedulesAfter >= 0) {
        QCOMPARE(schedules(path), schedulesAfter);
    } else if (existing) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), earlier);
    } else {
        QVERIFY(!QFile::exists(path));
    }
    // Counts hidden files as well, so a temporary or journal file left beside the database fails
    // the row. The condition reads as (existing or schedulesAfter >= 0), giving one file, or none
    // when a command without an earlier file was refused.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), existing || schedulesAfter >= 0 ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestMkdb)
#include "tst_mkdb.moc"
