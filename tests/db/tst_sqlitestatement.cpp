/*
 * Runs the same SQL through kdr::SqliteStatement and QSqlQuery on one in-memory SQLite connection
 * and requires equal results. Reading is compared by column names, types, null flags and values;
 * binding by what SQLite itself says it received. The rows inserted in initTestCase serve the
 * reading tests, and the connection stays open until cleanupTestCase. The last test covers errors:
 * the constructor throws when a statement cannot be made, while a failed run returns false and
 * leaves a code and a text.
 */
#include "core/exception.h"
#include "db/sqlitestatement.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

// Reports and the server read SQLite through SqliteStatement instead of QSqlQuery: what they
// bind and what they read must be exactly what QSqlQuery binds and reads, or a report would
// change with the path.
class TestSqliteStatement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void valuesAsQSqlQueryReadsThem_data();
    void valuesAsQSqlQueryReadsThem();
    void bindsAsQSqlQueryBinds_data();
    void bindsAsQSqlQueryBinds();
    void failures();

private:
    QSqlDatabase m_db;
};

void TestSqliteStatement::initTestCase()
{
    // A :memory: database belongs to its connection, so both readers have to go through m_db to
    // see table T.
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("statement"));
    m_db.setDatabaseName(QStringLiteral(":memory:"));
    QVERIFY(m_db.open());
    QSqlQuery q(m_db);
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE T (K INTEGER, R REAL, S TEXT, D DATE, B BLOB)")));
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold: read through a
    // double it would end in 992. The empty text and blob of the third row must stay apart from
    // the NULLs of the second.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO T VALUES (9007199254740993, 2.5, 'São Paulo', '2026-11-01 07:30:00', "
                                  "x'00ff'), (NULL, NULL, NULL, NULL, NULL), (-1, 1e300, '', '2026-11-01', x'')")));
}

void TestSqliteStatement::cleanupTestCase()
{
    m_db.close();
    // The member still refers to the connection, and removeDatabase needs such references gone
    // first.
    m_db = {};
    QSqlDatabase::removeDatabase(QStringLiteral("statement"));
}

void TestSqliteStatement::valuesAsQSqlQueryReadsThem_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("table columns") << "SELECT K, R, S, D, B FROM T";
    // Expressions have no declared column type, so the type has to come from the value. The
    // grouping keeps the three rows apart.
    QTest::newRow("expressions") << "SELECT K || S, R * 2, COUNT(*), SUM(R), 1.0, 'x', NULL FROM T GROUP BY K, R, S";
}

void TestSqliteStatement::valuesAsQSqlQueryReadsThem()
{
    QFETCH(QString, sql);
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // The integer policies would cut 2.5 to 2.
    query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    QVERIFY(query.exec(sql));
    kdr::SqliteStatement statement(m_db, sql);
    QVERIFY(statement.exec());
    QStringList qtNames;
    for (int c = 0; c < query.record().count(); ++c)
        qtNames.append(query.record().fieldName(c));
    QCOMPARE(statement.columnNames(), qtNames);
    int rows = 0;
    while (query.next()) {
        QVERIFY(statement.next());
        for (int c = 0; c < statement.columnCount(); ++c) {
            const QVariant expected = query.value(c);
            const QVariant got = statement.value(c);
            // QVariant can call an int and a double equal, so type and null flag are compared on
            // their own.
            QCOMPARE(got.metaType(), expected.metaType());
            QCOMPARE(got.isNull(), expected.isNull());
            QCOMPARE(got, expected);
        }
        ++rows;
    }
    // The loop follows query, so a surplus row in statement shows up here.
    QVERIFY(!statement.next());
    QVERIFY(statement.errorText().isEmpty());
    // Without rows the loop would have compared nothing.
    QVERIFY(rows > 0);
}

void TestSqliteStatement::bindsAsQSqlQueryBinds_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("text") << QVariant(QStringLiteral("Filial São Paulo"));
    QTest::newRow("null text") << QVariant(QMetaType::fromType<QString>());
    QTest::newRow("invalid") << QVariant();
    QTest::newRow("int") << QVariant(42);
    QTest::newRow("long long") << QVariant(qint64(9007199254740993));
    QTest::newRow("bool") << QVariant(true);
    QTest::newRow("double") << QVariant(1234.56);
    QTest::newRow("date") << QVariant(QDate(2026, 11, 1));
    QTest::newRow("date and time") << QVariant(QDateTime(QDate(2026, 11, 1), QTime(7, 30, 5, 120)));
    QTest::newRow("time") << QVariant(QTime(7, 30));
    // The explicit length keeps the leading zero byte, where a C string would end.
    QTest::newRow("bytes") << QVariant(QByteArray("\x00\xff", 2));
}

void TestSqliteStatement::bindsAsQSqlQueryBinds()
{
    QFETCH(QVariant, value);
    // typeof and quote show what SQLite holds after binding, before a reader converts it. One bind
    // has to fill both places of :V.
    const QString sql = QStringLiteral("SELECT typeof(:V), quote(:V)");
    QSqlQuery query(m_db);
    QVERIFY(query.prepare(sql));
    query.bindValue(QStringLiteral(":V"), value);
    QVERIFY2(query.exec() && query.next(), qPrintable(query.lastError().text()));
    kdr::SqliteStatement statement(m_db, sql);
    statement.bind(QStringLiteral(":V"), value);
    statement.bind(QStringLiteral(":NOT_THERE"), value); // ignored, as QSqlQuery ignores it
    QVERIFY(statement.exec() && statement.next());
    QCOMPARE(statement.value(0).toString(), query.value(0).toString());
    QCOMPARE(statement.value(1).toString(), query.value(1).toString());
}

void TestSqliteStatement::failures()
{
    QVERIFY_THROWS_EXCEPTION(kdr::Exception, kdr::SqliteStatement(m_db, QStringLiteral("SELECT * FROM NAO_EXISTE")));
    QVERIFY_THROWS_EXCEPTION(kdr::Exception, kdr::SqliteStatement(QSqlDatabase(), QStringLiteral("SELECT 1")));
    // A failure while stepping: the engine's message and its code.
    QSqlQuery(m_db).exec(QStringLiteral("PRAGMA query_only = ON"));
    // Preparing still works under query_only; the write fails in exec().
    kdr::SqliteStatement write(m_db, QStringLiteral("INSERT INTO T (K) VALUES (1)"));
    QVERIFY(!write.exec());
    QCOMPARE(write.errorCode(), 8); // SQLITE_READONLY
    QVERIFY(!write.errorText().isEmpty());
    QSqlQuery(m_db).exec(QStringLiteral("PRAGMA query_only = OFF"));
}

QTEST_GUILESS_MAIN(TestSqliteStatement)
#include "tst_sqlitestatement.moc"
