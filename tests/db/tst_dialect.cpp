#include "db/dialect.h"

#include <QTest>

class TestDialect : public QObject
{
    Q_OBJECT

private slots:
    void keyForDriver_data();
    void keyForDriver();
    void pick_data();
    void pick();
};

void TestDialect::keyForDriver_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("key");

    QTest::newRow("firebird driver") << QStringLiteral("QIBASE") << QStringLiteral("SQL_IB");
    QTest::newRow("oracle driver") << QStringLiteral("QOCI") << QStringLiteral("SQL_ORACLE");
    QTest::newRow("sql server driver") << QStringLiteral("QTDS") << QStringLiteral("SQL_MSSQL");
    QTest::newRow("sqlite driver") << QStringLiteral("QSQLITE") << QStringLiteral("SQL");
    QTest::newRow("postgres driver") << QStringLiteral("QPSQL") << QStringLiteral("SQL");
    QTest::newRow("odbc is not taken for sql server") << QStringLiteral("QODBC") << QStringLiteral("SQL");
    QTest::newRow("mysql driver") << QStringLiteral("QMYSQL") << QStringLiteral("SQL");
    QTest::newRow("no driver") << QString() << QStringLiteral("SQL");
}

void TestDialect::keyForDriver()
{
    QFETCH(QString, driver);
    QFETCH(QString, key);
    QCOMPARE(kdr::Dialect::keyForDriver(driver), key);
}

void TestDialect::pick_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QStringList>("keysAndTexts"); // key, text, key, text, ...
    QTest::addColumn<QString>("expected");

    const QStringList all{"SQL", "common", "SQL_IB", "firebird", "SQL_ORACLE", "oracle", "SQL_MSSQL", "mssql"};
    QTest::newRow("firebird gets its own text") << QStringLiteral("QIBASE") << all << QStringLiteral("firebird");
    QTest::newRow("oracle gets its own text") << QStringLiteral("QOCI") << all << QStringLiteral("oracle");
    QTest::newRow("sql server gets its own text") << QStringLiteral("QTDS") << all << QStringLiteral("mssql");
    QTest::newRow("sqlite gets the common text") << QStringLiteral("QSQLITE") << all << QStringLiteral("common");
    QTest::newRow("odbc gets the common text") << QStringLiteral("QODBC") << all << QStringLiteral("common");
    QTest::newRow("empty chosen text falls back")
        << QStringLiteral("QIBASE") << QStringList{"SQL", "common", "SQL_IB", ""} << QStringLiteral("common");
    QTest::newRow("blank chosen text falls back")
        << QStringLiteral("QOCI") << QStringList{"SQL", "common", "SQL_ORACLE", "  \n"} << QStringLiteral("common");
    QTest::newRow("absent chosen text falls back")
        << QStringLiteral("QTDS") << QStringList{"SQL", "common"} << QStringLiteral("common");
    QTest::newRow("no text at all") << QStringLiteral("QSQLITE") << QStringList() << QString();
}

void TestDialect::pick()
{
    QFETCH(QString, driver);
    QFETCH(QStringList, keysAndTexts);
    QFETCH(QString, expected);

    QHash<QString, QString> texts;
    for (qsizetype i = 0; i + 1 < keysAndTexts.size(); i += 2)
        texts.insert(keysAndTexts.at(i), keysAndTexts.at(i + 1));
    QCOMPARE(kdr::Dialect::pick(driver, texts), expected);
}

QTEST_GUILESS_MAIN(TestDialect)
#include "tst_dialect.moc"
