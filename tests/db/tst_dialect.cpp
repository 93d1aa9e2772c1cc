/*
 * Checks how kdr::Dialect maps a database engine to the key of an SQL text, and how it picks one
 * text from a set stored under such keys. QTest pairs a _data function with the test of the same
 * name and calls the test once per row, so a new case is a new row. keyFor and pick work on engine
 * numbers alone and need no driver. engineOfDriver registers a connection for a real Qt driver
 * without opening it, and skips the row when the driver is not installed.
 */
#include "db/dialect.h"

#include <QSqlDatabase>
#include <QTest>

class TestDialect : public QObject
{
    Q_OBJECT

private slots:
    void keyFor_data();
    void keyFor();
    void pick_data();
    void pick();
    void engineOfDriver_data();
    void engineOfDriver();
};

// Rows carry QSqlDriver::DbmsType as an int, which QTest can compare and print.
void TestDialect::keyFor_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("key");

    QTest::newRow("firebird and interbase") << int(QSqlDriver::Interbase) << QStringLiteral("SQL_IB");
    QTest::newRow("oracle") << int(QSqlDriver::Oracle) << QStringLiteral("SQL_ORACLE");
    QTest::newRow("sql server, whatever the driver") << int(QSqlDriver::MSSqlServer) << QStringLiteral("SQL_MSSQL");
    // Sybase takes the common key, so a text written for SQL_MSSQL is not handed to it.
    QTest::newRow("sybase is not sql server") << int(QSqlDriver::Sybase) << QStringLiteral("SQL");
    QTest::newRow("sqlite") << int(QSqlDriver::SQLite) << QStringLiteral("SQL");
    QTest::newRow("postgresql") << int(QSqlDriver::PostgreSQL) << QStringLiteral("SQL");
    QTest::newRow("mysql") << int(QSqlDriver::MySqlServer) << QStringLiteral("SQL");
    QTest::newRow("db2") << int(QSqlDriver::DB2) << QStringLiteral("SQL");
    QTest::newRow("engine the driver cannot tell") << int(QSqlDriver::UnknownDbms) << QStringLiteral("SQL");
}

void TestDialect::keyFor()
{
    QFETCH(int, engine);
    QFETCH(QString, key);
    QCOMPARE(kdr::Dialect::keyFor(QSqlDriver::DbmsType(engine)), key);
}

void TestDialect::pick_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QStringList>("keysAndTexts"); // key, text, key, text, ...
    QTest::addColumn<QString>("expected");

    // Key and text alternate in one flat list, because a QStringList is a column type QTest can
    // carry; pick() rebuilds the hash from it.
    const QStringList all{"SQL", "common", "SQL_IB", "firebird", "SQL_ORACLE", "oracle", "SQL_MSSQL", "mssql"};
    QTest::newRow("firebird gets its own text") << int(QSqlDriver::Interbase) << all << QStringLiteral("firebird");
    QTest::newRow("oracle gets its own text") << int(QSqlDriver::Oracle) << all << QStringLiteral("oracle");
    QTest::newRow("sql server gets its own text") << int(QSqlDriver::MSSqlServer) << all << QStringLiteral("mssql");
    QTest::newRow("sqlite gets the common text") << int(QSqlDriver::SQLite) << all << QStringLiteral("common");
    QTest::newRow("unknown engine gets the common text") << int(QSqlDriver::UnknownDbms) << all << QStringLiteral("common");
    QTest::newRow("empty chosen text falls back")
        << int(QSqlDriver::Interbase) << QStringList{"SQL", "common", "SQL_IB", ""} << QStringLiteral("common");
    // White space counts as no text: "  \n" under SQL_ORACLE gives "common", not a blank
    // statement.
    QTest::newRow("blank chosen text falls back")
        << int(QSqlDriver::Oracle) << QStringList{"SQL", "common", "SQL_ORACLE", "  \n"} << QStringLiteral("common");
    QTest::newRow("absent chosen text falls back")
        << int(QSqlDriver::MSSqlServer) << QStringList{"SQL", "common"} << QStringLiteral("common");
    QTest::newRow("no text at all") << int(QSqlDriver::SQLite) << QStringList() << QString();
}

void TestDialect::pick()
{
    QFETCH(int, engine);
    QFETCH(QStringList, keysAndTexts);
    QFETCH(QString, expected);

    QHash<QString, QString> texts;
    // The bound i + 1 keeps both reads of a pair inside the list: four entries give i = 0 and i =
    // 2, and an empty list gives no pass and an empty hash.
    for (qsizetype i = 0; i + 1 < keysAndTexts.size(); i += 2)
        texts.insert(keysAndTexts.at(i), keysAndTexts.at(i + 1));
    QCOMPARE(kdr::Dialect::pick(QSqlDriver::DbmsType(engine), texts), expected);
}

// The engine comes from the driver itself; these drivers know theirs before connecting.
void TestDialect::engineOfDriver_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("key");

    QTest::newRow("sqlite driver") << QStringLiteral("QSQLITE") << QStringLiteral("SQL");
    QTest::newRow("firebird driver") << QStringLiteral("QIBASE") << QStringLiteral("SQL_IB");
    QTest::newRow("postgresql driver") << QStringLiteral("QPSQL") << QStringLiteral("SQL");
    QTest::newRow("oracle driver") << QStringLiteral("QOCI") << QStringLiteral("SQL_ORACLE");
}

void TestDialect::engineOfDriver()
{
    QFETCH(QString, driver);
    QFETCH(QString, key);
    // QSKIP leaves the function here, before a connection name is registered that would need
    // removing.
    if (!QSqlDatabase::isDriverAvailable(driver))
        QSKIP(qPrintable(driver + QLatin1String(" is not installed here")));
    const QString name = QStringLiteral("tst_dialect_") + driver;
    {
        // The inner block ends the life of db before removeDatabase, since Qt warns that a
        // connection is still in use while a QSqlDatabase copy of it exists.
        const QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
        QCOMPARE(kdr::Dialect::keyFor(kdr::Dialect::engineOf(db)), key);
    }
    QSqlDatabase::removeDatabase(name);
}

QTEST_GUILESS_MAIN(TestDialect)
#include "tst_dialect.moc"
