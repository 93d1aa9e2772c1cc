// The demonstration data: the same seed gives the same rows, and the data keeps the
// promises the documentation makes to someone writing a first report.

#include "core/exception.h"
#include "db/demodata.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// A fixed day keeps the results independent of the clock. Six months either side of it run from
// 2026-06-18 to 2027-06-18.
const QDate kToday(2026, 12, 18);

// A new SQLite file with demonstration data, closed and forgotten on destruction.
class DemoFile
{
public:
    // The name serves both the connection and the file. The running number keeps them unique when
    // the rows of a test ask for the same name, as determinism() does with "a" and "b".
    DemoFile(const QString &folder, const QString &name, const kdr::DemoData::Options &o)
        : m_name(name + QString::number(++s_files))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(folder + QLatin1Char('/') + m_name + QStringLiteral(".db"));
        // A constructor can't use QVERIFY to leave the test, so a failure here ends the whole
        // program.
        if (!db.open())
            qFatal("cannot open %s", qPrintable(db.lastError().text()));
        kdr::DemoData::create(db, o);
    }
    ~DemoFile()
    {
        // Passing false fetches the connection without opening it if it is closed. The temporary
        // handle is gone before the removal. Queries and handles obtained through db() must be
        // gone too, so tests declare them after the DemoFile, which destroys them first.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    // Every row of every table as text, in key order.
    QStringList dump() const
    {
        QStringList rows;
        // The dumps are compared line by line, and SQL promises no order without ORDER BY.
        const QStringList queries{QStringLiteral("SELECT * FROM FILIAL ORDER BY CDFILIAL"),
                                  QStringLiteral("SELECT * FROM COMPANHIA ORDER BY CDCIA"),
                                  QStringLiteral("SELECT * FROM PROGSERV ORDER BY NRPROGSERV, CDCIA")};
        for (const QString &sql : queries) {
            QSqlQuery q(db());
            // A failed query adds no rows. determinism() notices that by the size of the dump.
            q.exec(sql);
            while (q.next()) {
                QStringList fields;
                for (int i = 0; i < q.record().count(); ++i)
                    fields.append(q.value(i).toString());
                rows.append(fields.join(QLatin1Char('|')));
            }
        }
        return rows;
    }

    // Gives -1 on failure, so a mistyped promise query fails its test instead of reporting no
    // violations.
    int scalar(const QString &sql) const
    {
        QSqlQuery q(db());
        if (!q.exec(sql) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

private:
    static inline int s_files = 0;
    QString m_name;
};

kdr::DemoData::Options options(quint32 seed, int schedules, QDate today = kToday)
{
    kdr::DemoData::Options o;
    o.seed = seed;
    o.schedules = schedules;
    o.today = today;
    return o;
}

} // namespace

// initTestCase() builds one database of 6000 schedules that several tests read, which saves
// creating it for each. It must stay unchanged, because later tests rely on it. Tests that need
// another seed, size or history build their own DemoFile in the same folder.
class TestDemoData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void determinism_data();
    void determinism();

    void promises_data();
    void promises();
    void startsWithinHistory_data();
    void startsWithinHistory();
    void busyBranchEveryWeek_data();
    void busyBranchEveryWeek();

    void secondCreationFailsAndKeepsData();

private:
    QTemporaryDir m_dir;
    // A pointer, because the file can be built only once m_dir is known to be valid. It is deleted
    // in cleanupTestCase(), before the folder goes with the test object.
    DemoFile *m_default = nullptr;
};

void TestDemoData::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_default = new DemoFile(m_dir.path(), QStringLiteral("default"), options(31570, 6000));
}

void TestDemoData::cleanupTestCase()
{
    delete m_default;
}

void TestDemoData::determinism_data()
{
    QTest::addColumn<quint32>("otherSeed");
    QTest::addColumn<QDate>("otherToday");
    QTest::addColumn<bool>("same");

    QTest::newRow("same seed and day give the same rows") << quint32(7) << kToday << true;
    QTest::newRow("another seed gives other rows") << quint32(8) << kToday << false;
    QTest::newRow("another day gives other rows") << quint32(7) << kToday.addDays(1) << false;
}

void TestDemoData::determinism()
{
    QFETCH(quint32, otherSeed);
    QFETCH(QDate, otherToday);
    QFETCH(bool, same);

    const DemoFile a(m_dir.path(), QStringLiteral("a"), options(7, 500));
    const DemoFile b(m_dir.path(), QStringLiteral("b"), options(otherSeed, 500, otherToday));
    const QStringList rowsA = a.dump();
    const QStringList rowsB = b.dump();
    // 30 branches, 25 companies and 500 schedules make 555 rows. Without this check two empty
    // dumps would count as equal.
    QCOMPARE(rowsA.size(), 30 + 25 + 500);
    // Comparing the outcome with the expected flag lets one test cover both equal and differing
    // data.
    QCOMPARE(rowsA == rowsB, same);
}

// Each query must give 0 when the promise holds. Some count offending rows; others state the
// opposite of the promise, which SQLite evaluates to 1 if true and 0 if false.
void TestDemoData::promises_data()
{
    QTest::addColumn<QString>("violations"); // counts the rows that break the promise

    // The GLOB pattern finds a character other than a digit at any position, and the length is
    // tested apart.
    QTest::newRow("schedule numbers have ten digits")
        << "SELECT COUNT(*) FROM PROGSERV WHERE LENGTH(NRPROGSERV) <> 10 OR NRPROGSERV GLOB '*[^0-9]*'";
    QTest::newRow("branch and company codes have four characters")
        << "SELECT (SELECT COUNT(*) FROM FILIAL WHERE LENGTH(CDFILIAL) <> 4)"
           " + (SELECT COUNT(*) FROM COMPANHIA WHERE LENGTH(CDCIA) <> 4)";
    // With two or more such codes the comparison is false and gives 0.
    QTest::newRow("some branch codes carry letters")
        << "SELECT COUNT(*) < 2 FROM FILIAL WHERE CDFILIAL GLOB '*[A-Z]*'";
    // LENGTH counts characters in a text, not bytes, so an accented letter counts as one.
    QTest::newRow("texts fit their columns")
        << "SELECT (SELECT COUNT(*) FROM FILIAL WHERE LENGTH(NMFILIAL) > 30)"
           " + (SELECT COUNT(*) FROM COMPANHIA WHERE LENGTH(SGCIA) > 5 OR LENGTH(NMCIA) > 50)"
           " + (SELECT COUNT(*) FROM PROGSERV WHERE LENGTH(DSSERVICO) > 60 OR LENGTH(NMCLIENTE) > 40)";
    QTest::newRow("start is a text date and time")
        << "SELECT COUNT(*) FROM PROGSERV WHERE TYPEOF(DTINICIO) <> 'text' OR DTINICIO NOT GLOB"
           " '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:00'";
    QTest::newRow("every schedule has its branch and company")
        << "SELECT COUNT(*) FROM PROGSERV P"
           " WHERE NOT EXISTS (SELECT 1 FROM FILIAL F WHERE F.CDFILIAL = P.CDFILIAL)"
           " OR NOT EXISTS (SELECT 1 FROM COMPANHIA C WHERE C.CDCIA = P.CDCIA)";
    QTest::newRow("branch 0230 has no schedules") << "SELECT COUNT(*) FROM PROGSERV WHERE CDFILIAL = '0230'";
    QTest::newRow("every other branch has schedules")
        << "SELECT COUNT(*) FROM FILIAL F WHERE F.CDFILIAL <> '0230'"
           " AND NOT EXISTS (SELECT 1 FROM PROGSERV P WHERE P.CDFILIAL = F.CDFILIAL)";
    // The >= also counts a tie, so branch 0001 must have strictly more schedules than the others.
    QTest::newRow("branch 0001 is the busiest")
        << "SELECT COUNT(*) FROM (SELECT CDFILIAL, COUNT(*) N FROM PROGSERV GROUP BY CDFILIAL)"
           " WHERE N >= (SELECT COUNT(*) FROM PROGSERV WHERE CDFILIAL = '0001') AND CDFILIAL <> '0001'";
    QTest::newRow("all three situations occur") << "SELECT 3 - COUNT(DISTINCT IDSITUACAO) FROM PROGSERV";
    // Exactly half is not enough: 3000 of 6000 gives 6000 <= 6000, a violation, while 3001 gives
    // 0.
    QTest::newRow("most schedules are pending")
        << "SELECT SUM(IDSITUACAO = 'P') * 2 <= COUNT(*) FROM PROGSERV";
    QTest::newRow("hours and values are positive")
        << "SELECT COUNT(*) FROM PROGSERV WHERE NOT (QTHORAS > 0 AND VLSERVICO > 0)";
    // The tolerance allows for binary fractions, which can't hold most cents exactly. A value of
    // 12.345 becomes 1234.5, lies 0.5 from a whole number and is counted.
    QTest::newRow("values have at most two decimals")
        << "SELECT COUNT(*) FROM PROGSERV WHERE ABS(VLSERVICO * 100 - ROUND(VLSERVICO * 100)) > 0.001";
}

void TestDemoData::promises()
{
    QFETCH(QString, violations);
    QCOMPARE(m_default->scalar(violations), 0);
}

void TestDemoData::startsWithinHistory_data()
{
    QTest::addColumn<int>("years");
    QTest::addColumn<int>("schedules");

    QTest::newRow("one year, six months either side of today") << 1 << 6000;
    QTest::newRow("four years of history") << 4 << 6000;
}

// The schedules fill the whole history, from its first month to six months after today.
void TestDemoData::startsWithinHistory()
{
    QFETCH(int, years);
    QFETCH(int, schedules);
    kdr::DemoData::Options o = options(31570, schedules);
    o.years = years;
    const DemoFile file(m_dir.path(), QStringLiteral("history%1").arg(years), o);
    // The history ends six months after today and reaches back from there: one year starts on
    // 2026-06-18, four years on 2023-06-18.
    const QDate first = kToday.addMonths(6).addYears(-years);
    QSqlQuery q(file.db());
    QVERIFY(q.prepare(QStringLiteral("SELECT MIN(DATE(DTINICIO)), MAX(DATE(DTINICIO)), "
                                     "SUM(DATE(DTINICIO) < :HOJE), SUM(DATE(DTINICIO) > :HOJE) FROM PROGSERV")));
    // One call fills both places where :HOJE stands. The date arrives as ISO text, the form DATE()
    // gives, so comparing the texts compares the days.
    q.bindValue(QStringLiteral(":HOJE"), kToday);
    QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
    QVERIFY(q.value(0).toDate() >= first);
    // The earliest schedule must fall in the first month; for four years that means before
    // 2023-07-18.
    QVERIFY(q.value(0).toDate() < first.addMonths(1));
    QVERIFY(q.value(1).toDate() <= kToday.addMonths(6));
    // Likewise the latest must fall in the last month, after 2027-05-18 and up to 2027-06-18.
    QVERIFY(q.value(1).toDate() > kToday.addMonths(5));
    QVERIFY(q.value(2).toInt() > 0); // both past and future work
    QVERIFY(q.value(3).toInt() > 0);
}

void TestDemoData::busyBranchEveryWeek_data()
{
    QTest::addColumn<int>("schedules");

    QTest::newRow("default size") << 6000;
    // The year has 52 full weeks, so at least 52 of these 60 schedules must go to branch 0001.
    QTest::newRow("small database") << 60;
}

void TestDemoData::busyBranchEveryWeek()
{
    QFETCH(int, schedules);

    // Filled only when the shared database doesn't fit. It is declared before the query, so the
    // query is destroyed first and the connection can be removed.
    std::optional<DemoFile> small;
    if (schedules != 6000)
        small.emplace(m_dir.path(), QStringLiteral("weeks"), options(99, schedules));
    QSqlQuery q(small ? small->db() : m_default->db());
    QVERIFY(q.exec(QStringLiteral("SELECT DISTINCT DATE(DTINICIO) FROM PROGSERV WHERE CDFILIAL = '0001'")));
    const QDate first = kToday.addMonths(-6);
    // Weeks are numbered from the first day, not from Monday: 2026-06-24 is 6 days on and in week
    // 0, 2026-06-25 is 7 days on and in week 1.
    QSet<qint64> weeks;
    while (q.next())
        weeks.insert(first.daysTo(q.value(0).toDate()) / 7);
    // 365 / 7 gives 52, so weeks 0 to 51 are checked and the one day left over is not required to
    // have a schedule.
    const qint64 lastWeek = first.daysTo(kToday.addMonths(6)) / 7;
    for (qint64 w = 0; w < lastWeek; ++w)
        QVERIFY2(weeks.contains(w), qPrintable(QStringLiteral("no schedule in the week of %1")
                                                   .arg(first.addDays(w * 7).toString(Qt::ISODate))));
}

void TestDemoData::secondCreationFailsAndKeepsData()
{
    QSqlDatabase db = m_default->db();
    const QStringList before = m_default->dump();
    // Another seed and size are asked for, so a creation that replaced or added rows before
    // failing would show in the second dump.
    QVERIFY_THROWS_EXCEPTION(kdr::Exception, kdr::DemoData::create(db, options(1, 10)));
    QCOMPARE(m_default->dump(), before);
}

QTEST_GUILESS_MAIN(TestDemoData)
#include "tst_demodata.moc"
