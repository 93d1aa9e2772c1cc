// The functions the database layer registers on SQLite, beyond what the engine suite
// (tst_engines) runs on every engine: the shipped query texts are checked there.

#include "core/selectiontext.h"
#include "db/database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "screenqueries.h"

namespace {

// Reads from the query's current position to its end, so the query has no rows left afterwards. A
// NULL would come out as an empty string.
QStringList firstColumn(QSqlQuery &q)
{
    QStringList values;
    while (q.next())
        values.append(q.value(0).toString());
    return values;
}

} // namespace

// The tests share one connection, opened before the first and closed after the last. They only
// read from it, so their order does not matter.
class TestSqlFunctions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void nvlStr_data();
    void nvlStr();
    void paramKeepsType_data();
    void paramKeepsType();

    void selKeysFiltersRows_data();
    void selKeysFiltersRows();
    void selKeysLargeSelection();

private:
    // Returns the executed query, still before its first row. The keys of params carry the colon,
    // as in ":A".
    QSqlQuery run(const QString &sql, const QVariantMap &params);

    QTemporaryDir m_dir;
    QSqlDatabase m_db;
};

void TestSqlFunctions::initTestCase()
{
    QVERIFY(m_dir.isValid());
    kdr::DbSettings s;
    s.path = m_dir.filePath(QStringLiteral("demo.db"));
    // The selKeys tests count on this freshly opened database holding the companies 0001, 0002 and
    // 0003.
    m_db = kdr::Database::open(s, QStringLiteral("tst_sqlfunctions"));
}

void TestSqlFunctions::cleanupTestCase()
{
    // Lets go of this object's handle first, so that the connection is no longer held here when it
    // is closed by name.
    m_db = QSqlDatabase();
    kdr::Database::close(QStringLiteral("tst_sqlfunctions"));
}

QSqlQuery TestSqlFunctions::run(const QString &sql, const QVariantMap &params)
{
    QSqlQuery q(m_db);
    // A text that does not prepare is a mistake in the test or a function that was not registered,
    // and ends the whole run at once. A failing execution only warns: the caller gets an inactive
    // query and reports its error in the failing row.
    if (!q.prepare(sql))
        qFatal("prepare failed: %s", qPrintable(q.lastError().text()));
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bindValue(it.key(), it.value());
    if (!q.exec())
        qWarning("exec failed: %s", qPrintable(q.lastError().text()));
    return q;
}

void TestSqlFunctions::nvlStr_data()
{
    QTest::addColumn<QVariant>("a");
    QTest::addColumn<QVariant>("b");
    QTest::addColumn<QVariant>("expected");

    const QVariant x = QStringLiteral("0001");
    const QVariant y = QStringLiteral("0002");
    QTest::newRow("null first gives second") << kNullText << y << y;
    QTest::newRow("text first wins") << x << y << x;
    // This string is empty but not null, which keeps it apart from kNullText: NVLSTR must return
    // it and not go on to 0002.
    QTest::newRow("empty text is not null") << QVariant(QString(QLatin1String(""))) << y << QVariant(QString(QLatin1String("")));
    QTest::newRow("both null gives null") << kNullText << kNullText << kNullText;
    QTest::newRow("null second is ignored when first is set") << x << kNullText << x;
}

void TestSqlFunctions::nvlStr()
{
    QFETCH(QVariant, a);
    QFETCH(QVariant, b);
    QFETCH(QVariant, expected);

    QSqlQuery q = run(QStringLiteral("SELECT NVLSTR(:A, :B)"), {{QStringLiteral(":A"), a}, {QStringLiteral(":B"), b}});
    QVERIFY2(q.next(), qPrintable(q.lastError().text()));
    // Null is compared on its own because toString() gives an empty string for NULL, and the two
    // would then look the same.
    QCOMPARE(q.value(0).isNull(), expected.isNull());
    if (!expected.isNull())
        QCOMPARE(q.value(0).toString(), expected.toString());
}

void TestSqlFunctions::paramKeepsType_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expectedType");

    QTest::newRow("text") << QVariant(QStringLiteral("SP01")) << QStringLiteral("text");
    QTest::newRow("integer") << QVariant(105) << QStringLiteral("integer");
    // SQLite has no date type, so the bound date has to arrive as text.
    QTest::newRow("date binds as text") << QVariant(QDate(2026, 12, 18)) << QStringLiteral("text");
    QTest::newRow("null") << kNullText << QStringLiteral("null");
}

void TestSqlFunctions::paramKeepsType()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expectedType);

    QSqlQuery q = run(QStringLiteral("SELECT TYPEOF(X.PARAM), X.PARAM FROM PARAM(:V)X"), {{QStringLiteral(":V"), value}});
    QVERIFY2(q.next(), qPrintable(q.lastError().text()));
    QCOMPARE(q.value(0).toString(), expectedType);
    // The date becomes 2026-12-18, exactly ten characters, so a time part would be cut off here.
    // SP01 and 105 are shorter and pass through whole.
    if (!value.isNull())
        QCOMPARE(q.value(1).toString(), value.toString().left(10));
    // PARAM must give exactly one row, otherwise a query that joins it would repeat its rows.
    QVERIFY(!q.next());
}

void TestSqlFunctions::selKeysFiltersRows_data()
{
    QTest::addColumn<QVariant>("selection");
    QTest::addColumn<QStringList>("expected");

    // The keys go in as 0003, 0001 and come back as 0001, 0003: the order is that of ORDER BY, not
    // of the selection.
    QTest::newRow("two companies") << QVariant(kdr::SelectionText::encode({"0003", "0001"})) << QStringList{"0001", "0003"};
    QTest::newRow("unknown key is ignored") << QVariant(kdr::SelectionText::encode({"0002", "9999"})) << QStringList{"0002"};
    // Keys are compared as text, so 1 does not find 0001.
    QTest::newRow("unpadded key matches nothing") << QVariant(kdr::SelectionText::encode({"1"})) << QStringList();
    QTest::newRow("empty text selects nothing") << QVariant(QString()) << QStringList();
    QTest::newRow("empty list selects nothing") << QVariant(QStringLiteral("[]")) << QStringList();
    QTest::newRow("null selects nothing") << kNullText << QStringList();
}

void TestSqlFunctions::selKeysFiltersRows()
{
    QFETCH(QVariant, selection);
    QFETCH(QStringList, expected);

    QSqlQuery q = run(QStringLiteral("SELECT P.CDCIA FROM COMPANHIA P "
                                     "WHERE P.CDCIA IN (SELECT KEY FROM SELKEYS(:P_CDCIA)) ORDER BY P.CDCIA"),
                      {{QStringLiteral(":P_CDCIA"), selection}});
    // Asks whether the query ran instead of asking for a row, since several of these selections
    // rightly give none.
    QVERIFY2(q.isActive(), qPrintable(q.lastError().text()));
    QCOMPARE(firstColumn(q), expected);
}

// Every key must come through once and in order; the timing lives in the benchmarks.
void TestSqlFunctions::selKeysLargeSelection()
{
    QStringList keys;
    // Padded to ten digits, 42 becomes 0000000042, so text order is the same as number order and
    // MIN and MAX must be the first and last key.
    for (int i = 0; i < 100000; ++i)
        keys.append(QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')));
    QSqlQuery q = run(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT KEY), MIN(KEY), MAX(KEY) FROM SELKEYS(:S)"),
                      {{QStringLiteral(":S"), kdr::SelectionText::encode(keys)}});
    QVERIFY2(q.next(), qPrintable(q.lastError().text()));
    QCOMPARE(q.value(0).toInt(), 100000);
    // Together with the plain count this shows that no key was lost and none came twice; one lost
    // and one doubled would keep the first count at 100000 but not this one.
    QCOMPARE(q.value(1).toInt(), 100000);
    QCOMPARE(q.value(2).toString(), keys.first());
    QCOMPARE(q.value(3).toString(), keys.last());
}

QTEST_GUILESS_MAIN(TestSqlFunctions)
#include "tst_sqlfunctions.moc"

