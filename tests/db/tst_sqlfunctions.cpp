// The query texts the screens and reports ship with, run as they stand on SQLite through
// the functions the database layer registers.

#include "core/selectiontext.h"
#include "db/database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include "screenqueries.h"

namespace {

QStringList firstColumn(QSqlQuery &q)
{
    QStringList values;
    while (q.next())
        values.append(q.value(0).toString());
    return values;
}

} // namespace

class TestSqlFunctions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void branchList_data();
    void branchList();
    void branchCheck_data();
    void branchCheck();
    void companyList();

    void nvlStr_data();
    void nvlStr();
    void paramKeepsType_data();
    void paramKeepsType();

    void selKeys_data();
    void selKeys();
    void selKeysFiltersRows_data();
    void selKeysFiltersRows();
    void selKeysMalformed_data();
    void selKeysMalformed();
    void selKeysLargeSelection();

private:
    QSqlQuery run(const QString &sql, const QVariantMap &params);
    QStringList allBranchCodes();

    QTemporaryDir m_dir;
    QSqlDatabase m_db;
};

void TestSqlFunctions::initTestCase()
{
    QVERIFY(m_dir.isValid());
    kdr::DbSettings s;
    s.path = m_dir.filePath(QStringLiteral("demo.db"));
    m_db = kdr::Database::open(s, QStringLiteral("tst_sqlfunctions"));
}

void TestSqlFunctions::cleanupTestCase()
{
    m_db = QSqlDatabase();
    kdr::Database::close(QStringLiteral("tst_sqlfunctions"));
}

QSqlQuery TestSqlFunctions::run(const QString &sql, const QVariantMap &params)
{
    QSqlQuery q(m_db);
    if (!q.prepare(sql))
        qFatal("prepare failed: %s", qPrintable(q.lastError().text()));
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bindValue(it.key(), it.value());
    if (!q.exec())
        qWarning("exec failed: %s", qPrintable(q.lastError().text()));
    return q;
}

// Read without the functions under test, to compare against.
QStringList TestSqlFunctions::allBranchCodes()
{
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("SELECT CDFILIAL FROM FILIAL"));
    QStringList codes = firstColumn(q);
    codes.sort();
    return codes;
}

void TestSqlFunctions::branchList_data()
{
    QTest::addColumn<QVariant>("code");
    QTest::addColumn<QStringList>("expected"); // empty with allBranches
    QTest::addColumn<bool>("allBranches");

    QTest::newRow("null code lists every branch") << kNullText << QStringList() << true;
    QTest::newRow("numeric code gives that branch") << QVariant(QStringLiteral("0012")) << QStringList{"0012"} << false;
    QTest::newRow("code with letters gives that branch") << QVariant(QStringLiteral("SP01")) << QStringList{"SP01"} << false;
    QTest::newRow("branch without schedules is still listed") << QVariant(QStringLiteral("0230")) << QStringList{"0230"} << false;
    QTest::newRow("unknown code gives nothing") << QVariant(QStringLiteral("9999")) << QStringList() << false;
    // Padding to the stored form is the caller's job; the query compares exactly.
    QTest::newRow("unpadded code gives nothing") << QVariant(QStringLiteral("1")) << QStringList() << false;
}

void TestSqlFunctions::branchList()
{
    QFETCH(QVariant, code);
    QFETCH(QStringList, expected);
    QFETCH(bool, allBranches);

    QSqlQuery q = run(kBranchList, {{QStringLiteral(":P_CDFILIAL"), code}});
    QVERIFY2(q.isActive(), qPrintable(q.lastError().text()));
    QCOMPARE(q.record().fieldName(0), QStringLiteral("CDFILIAL"));
    QCOMPARE(q.record().fieldName(1), QStringLiteral("NMFILIAL"));
    const QStringList codes = firstColumn(q);
    if (allBranches) {
        QCOMPARE(codes.size(), 30);
        QCOMPARE(codes, allBranchCodes()); // code order: "0001" ... "0230", then "MG01" ... "SP01"
    } else {
        QCOMPARE(codes, expected);
    }
}

void TestSqlFunctions::branchCheck_data()
{
    QTest::addColumn<QVariant>("code");
    QTest::addColumn<QString>("expectedName"); // empty when no row is expected

    QTest::newRow("registered code") << QVariant(QStringLiteral("0001")) << QStringLiteral("Filial São Paulo Centro");
    QTest::newRow("code with letters") << QVariant(QStringLiteral("RJ02")) << QStringLiteral("Filial Rio de Janeiro Barra");
    QTest::newRow("unknown code") << QVariant(QStringLiteral("0999")) << QString();
    QTest::newRow("null code matches nothing") << kNullText << QString();
}

void TestSqlFunctions::branchCheck()
{
    QFETCH(QVariant, code);
    QFETCH(QString, expectedName);

    QSqlQuery q = run(kBranchCheck, {{QStringLiteral(":P_CDFILIAL"), code}});
    QVERIFY2(q.isActive(), qPrintable(q.lastError().text()));
    if (expectedName.isEmpty()) {
        QVERIFY(!q.next());
        return;
    }
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), code.toString());
    QCOMPARE(q.value(1).toString(), expectedName);
    QVERIFY(!q.next());
}

void TestSqlFunctions::companyList()
{
    QSqlQuery q = run(kCompanyList, {});
    QVERIFY2(q.isActive(), qPrintable(q.lastError().text()));
    int rows = 0;
    while (q.next()) {
        ++rows;
        QCOMPARE(q.value(0).toString().size(), 4);
        QVERIFY(!q.value(1).toString().isEmpty());
        QVERIFY(!q.value(2).toString().isEmpty());
    }
    QCOMPARE(rows, 25);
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
    if (!value.isNull())
        QCOMPARE(q.value(1).toString(), value.toString().left(10));
    QVERIFY(!q.next());
}

void TestSqlFunctions::selKeys_data()
{
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("plain keys") << QStringList{"0001", "0012", "SP01"};
    QTest::newRow("single quote") << QStringList{"D'Ávila", "'"};
    QTest::newRow("double quote and backslash") << QStringList{"a\"b", "c\\d"};
    QTest::newRow("comma") << QStringList{"A,B", ","};
    QTest::newRow("brackets") << QStringList{"[x]", "]", "["};
    QTest::newRow("accents") << QStringList{"São", "Ação", "Ñandú"};
    QTest::newRow("blank and empty keys") << QStringList{" ", "", "  0001 "};
    QTest::newRow("sql looking key") << QStringList{"0001') OR ('1'='1"};
    QTest::newRow("repeated key") << QStringList{"0001", "0001"};
}

void TestSqlFunctions::selKeys()
{
    QFETCH(QStringList, keys);

    QSqlQuery q = run(QStringLiteral("SELECT KEY FROM SELKEYS(:P_SEL)"),
                      {{QStringLiteral(":P_SEL"), kdr::SelectionText::encode(keys)}});
    QVERIFY2(q.isActive(), qPrintable(q.lastError().text()));
    QCOMPARE(firstColumn(q), keys);
}

void TestSqlFunctions::selKeysFiltersRows_data()
{
    QTest::addColumn<QVariant>("selection");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("two companies") << QVariant(kdr::SelectionText::encode({"0003", "0001"})) << QStringList{"0001", "0003"};
    QTest::newRow("unknown key is ignored") << QVariant(kdr::SelectionText::encode({"0002", "9999"})) << QStringList{"0002"};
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
    QVERIFY2(q.isActive(), qPrintable(q.lastError().text()));
    QCOMPARE(firstColumn(q), expected);
}

void TestSqlFunctions::selKeysMalformed_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("unclosed list") << QStringLiteral("[\"0001\"");
    QTest::newRow("bare key") << QStringLiteral("0001");
    QTest::newRow("comma separated keys") << QStringLiteral("0001,0002");
    QTest::newRow("number in list") << QStringLiteral("[1,2]");
    QTest::newRow("object instead of list") << QStringLiteral("{\"a\":\"b\"}");
}

void TestSqlFunctions::selKeysMalformed()
{
    QFETCH(QString, text);

    QSqlQuery q(m_db);
    QVERIFY(q.prepare(QStringLiteral("SELECT COUNT(*) FROM PROGSERV P WHERE P.CDCIA IN (SELECT KEY FROM SELKEYS(:P_CDCIA))")));
    q.bindValue(QStringLiteral(":P_CDCIA"), text);
    QVERIFY(!q.exec());
    QVERIFY2(q.lastError().databaseText().contains(QStringLiteral("seleção inválido")),
             qPrintable(q.lastError().text()));

    // The connection stays usable after the failed statement.
    QSqlQuery again = run(QStringLiteral("SELECT KEY FROM SELKEYS(:S)"), {{QStringLiteral(":S"), QStringLiteral("[\"ok\"]")}});
    QCOMPARE(firstColumn(again), QStringList{"ok"});
}

// Every key must come through once and in order; the timing lives in the benchmarks.
void TestSqlFunctions::selKeysLargeSelection()
{
    QStringList keys;
    for (int i = 0; i < 100000; ++i)
        keys.append(QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')));
    QSqlQuery q = run(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT KEY), MIN(KEY), MAX(KEY) FROM SELKEYS(:S)"),
                      {{QStringLiteral(":S"), kdr::SelectionText::encode(keys)}});
    QVERIFY2(q.next(), qPrintable(q.lastError().text()));
    QCOMPARE(q.value(0).toInt(), 100000);
    QCOMPARE(q.value(1).toInt(), 100000);
    QCOMPARE(q.value(2).toString(), keys.first());
    QCOMPARE(q.value(3).toString(), keys.last());
}

QTEST_GUILESS_MAIN(TestSqlFunctions)
#include "tst_sqlfunctions.moc"

