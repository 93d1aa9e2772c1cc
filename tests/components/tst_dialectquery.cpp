// The dialect query over the shared database, on the demonstration database.
#include "components/tdialectquery.h"
#include "components/tshareddb.h"
#include "core/exception.h"
#include "db/dbsettings.h"
#include "support/heldsqlite.h"
#include "vcl/dataset.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace kdr;

namespace {

// The branch list as the screens carry it: every branch, or the one the parameter names.
const QStringList kBranchList = {
    "SELECT",
    "   CDFILIAL, NMFILIAL",
    "FROM",
    "   FILIAL,",
    "   PARAM(:P_CDFILIAL)CDFILIAL",
    "WHERE",
    "   (CDFILIAL = NVLSTR(CDFILIAL.PARAM, CDFILIAL))",
    "ORDER BY",
    "   CDFILIAL",
};

// Collects one column over the rows in their order, so a comparison with the result checks order
// as well as content. No rows give an empty list.
QStringList column(const TDataSet *ds, int c)
{
    QStringList l;
    for (int r = 0; r < ds->RecordCount(); ++r)
        l << ds->value(r, c).toString();
    return l;
}

} // namespace

class TestDialectQuery : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase first and cleanupTestCase last, with the other slots between them
    // in declared order. A _data slot supplies the rows for the slot it is named after.
    void initTestCase();
    void cleanupTestCase();
    void branchList_data();
    void branchList();
    void parameterBinding_data();
    void parameterBinding();
    void paramByNameUnknown();
    void badSql();
    void fileReplacedOrGone();
    void databaseInUse();

private:
    // Holds the database file for the whole run. It is removed with the test object, after
    // cleanupTestCase has closed the shared connection.
    QTemporaryDir m_dir;
    // The codes in FILIAL, sorted. This is the expected result wherever a row stands for every
    // branch.
    QStringList m_allCodes;
};

void TestDialectQuery::initTestCase()
{
    QVERIFY(m_dir.isValid());
    DbSettings s;
    s.path = m_dir.filePath(QStringLiteral("demo.sqlite"));
    // The directory is new, so nothing lies at this path beforehand; the FILIAL table read below
    // has to be there once open returns.
    TSharedDb::instance().open(s);
    QSqlQuery q(TSharedDb::instance().database());
    QVERIFY(q.exec(QStringLiteral("SELECT CDFILIAL FROM FILIAL")));
    while (q.next())
        m_allCodes << q.value(0).toString();
    // branchList compares this list with rows sorted by ORDER BY CDFILIAL, so both orders must
    // agree.
    std::sort(m_allCodes.begin(), m_allCodes.end());
    // With an empty list the null-parameter row would pass on an empty result, and last() in
    // branchList would have no element to return.
    QVERIFY(m_allCodes.size() > 3);
}

void TestDialectQuery::cleanupTestCase()
{
    TSharedDb::instance().close();
}

void TestDialectQuery::branchList_data()
{
    QTest::addColumn<QVariant>("code"); // null QVariant: the parameter left null
    QTest::addColumn<QStringList>("codes"); // empty with "all": every branch
    QTest::addColumn<bool>("all");

    QTest::newRow("null parameter lists every branch in code order") << QVariant() << QStringList{} << true;
    QTest::newRow("numeric code gives its row") << QVariant("0001") << QStringList{"0001"} << false;
    QTest::newRow("code with letters gives its row") << QVariant("SP01") << QStringList{"SP01"} << false;
    // Codes compare as text: "1" is not "0001", although the numbers are equal.
    QTest::newRow("unpadded code matches nothing") << QVariant("1") << QStringList{} << false;
    QTest::newRow("unknown code gives no rows") << QVariant("9999") << QStringList{} << false;
    // Pasted between quotes in the SQL, this value would read CDFILIAL = '0001' OR '1'='1' and
    // list every branch. Bound as a value it is one long code that no branch has.
    QTest::newRow("quote in the code is only data") << QVariant("0001' OR '1'='1") << QStringList{} << false;
}

void TestDialectQuery::branchList()
{
    QFETCH(QVariant, code);
    QFETCH(QStringList, codes);
    QFETCH(bool, all);

    TDialectQuery query;
    query.setObjectName(QStringLiteral("qryFiliais"));
    // The text is set by property name, as a list of lines. A misspelled name would compile and
    // only add a dynamic property to the object.
    query.setProperty("SQL", kBranchList);
    query.ParamData().CreateParam(ftString, QStringLiteral("P_CDFILIAL"), ptInput);
    // Cleared, the parameter is null and NVLSTR gives its second argument, so the condition
    // becomes CDFILIAL = CDFILIAL and lets each branch through.
    if (code.isValid())
        query.ParamByName(QStringLiteral("P_CDFILIAL")).setAsString(code.toString());
    else
        query.ParamByName(QStringLiteral("P_CDFILIAL")).Clear();
    query.Open();

    QVERIFY(query.Active());
    // This pointer is used only up to the next Open; the checks after it ask Query() again.
    const TDataSet *rows = query.Query();
    QCOMPARE(rows->columns().size(), 2);
    QCOMPARE(rows->columns().at(0).name, QStringLiteral("CDFILIAL"));
    QCOMPARE(rows->columns().at(1).name, QStringLiteral("NMFILIAL"));
    QCOMPARE(column(rows, 0), all ? m_allCodes : codes);
    // The row for all branches also carries an empty codes list, hence the test of all before that
    // of codes.
    QCOMPARE(query.IsEmpty(), !all && codes.isEmpty());
    for (int r = 0; r < rows->RecordCount(); ++r)
        QVERIFY(!rows->value(r, 1).toString().isEmpty());

    // Opening again with another value replaces the rows.
    query.ParamByName(QStringLiteral("P_CDFILIAL")).setAsString(m_allCodes.last());
    // No Close comes in between: Open on an active query must run the text again with the
    // parameter's present value.
    query.Open();
    QCOMPARE(column(query.Query(), 0), QStringList{m_allCodes.last()});
    query.Close();
    QVERIFY(!query.Active());
    // Query() still gives a data set after Close, one without rows.
    QCOMPARE(query.Query()->RecordCount(), 0);
}

void TestDialectQuery::parameterBinding_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("codes"); // with P_CDFILIAL = "0001"; "*" for every branch
    QTest::addColumn<QString>("error");     // part of the message; empty when it runs

    // Placeholder and declared name are matched without regard to case.
    QTest::newRow("placeholder in another case than declared")
        << "SELECT CDFILIAL FROM FILIAL WHERE CDFILIAL = :p_cdfilial" << QStringList{"0001"} << "";
    // A single declared value has to fill both places. If the second stayed unbound, the first
    // condition alone could hide it from the row check, but not from an error raised by Open.
    QTest::newRow("same placeholder twice")
        << "SELECT CDFILIAL FROM FILIAL WHERE CDFILIAL = :P_CDFILIAL OR NMFILIAL = :P_CDFILIAL"
        << QStringList{"0001"} << "";
    // Were the :b inside the quotes taken for a placeholder, it would be undeclared and fail as
    // the last row does.
    QTest::newRow("colon inside a literal is no placeholder")
        << "SELECT CDFILIAL FROM FILIAL WHERE NMFILIAL <> 'a:b' AND CDFILIAL = :P_CDFILIAL"
        << QStringList{"0001"} << "";
    QTest::newRow("declared parameter the text does not use")
        << "SELECT CDFILIAL FROM FILIAL ORDER BY CDFILIAL" << QStringList{"*"} << "";
    QTest::newRow("placeholder never declared")
        << "SELECT CDFILIAL FROM FILIAL WHERE CDFILIAL = NVLSTR(:P_CDCIA, CDFILIAL)" << QStringList{} << "P_CDCIA";
}

void TestDialectQuery::parameterBinding()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, codes);
    QFETCH(QString, error);

    TDialectQuery query;
    query.setObjectName(QStringLiteral("qryFiliais"));
    query.setProperty("SQL", QStringList{sql});
    // CreateParam returns the new parameter itself, so its value can be set in the same statement.
    query.ParamData().CreateParam(ftString, QStringLiteral("P_CDFILIAL"), ptInput).setAsString(QStringLiteral("0001"));
    QString message;
    try {
        query.Open();
    } catch (const Exception &e) {
        message = e.message();
    }
    // If Open raised nothing, message is still empty and the contains check fails, so a missing
    // error is caught here too.
    if (!error.isEmpty()) {
        QVERIFY2(message.contains(error) && message.contains(QStringLiteral("qryFiliais")), qPrintable(message));
        QVERIFY(!query.Active());
        return;
    }
    // Comparing with an empty string, rather than testing a flag, prints the unexpected message
    // when the test fails.
    QCOMPARE(message, QString());
    QCOMPARE(column(query.Query(), 0), codes == QStringList{"*"} ? m_allCodes : codes);
}

void TestDialectQuery::paramByNameUnknown()
{
    TDialectQuery query;
    query.ParamData().CreateParam(ftString, QStringLiteral("P_CDFILIAL"), ptInput);
    // The lookup ignores case, but Name() keeps the spelling used at creation.
    QCOMPARE(query.ParamByName(QStringLiteral("p_cdfilial")).Name(), QStringLiteral("P_CDFILIAL"));
    try {
        query.ParamByName(QStringLiteral("P_CDCIA"));
        // QFAIL records the failure and returns from the slot, so the catch below does not take it
        // for the expected exception.
        QFAIL("an unknown parameter was found");
    } catch (const Exception &e) {
        QVERIFY2(e.message().contains(QStringLiteral("P_CDCIA")), qPrintable(e.message()));
    }
}

void TestDialectQuery::badSql()
{
    // The database's complaint reaches the user with the query's name and what to do; the
    // rows from before stay.
    TDialectQuery query;
    query.setObjectName(QStringLiteral("qryFiliais"));
    query.setProperty("SQL", kBranchList);
    query.ParamData().CreateParam(ftString, QStringLiteral("P_CDFILIAL"), ptInput);
    query.Open();
    const int before = query.Query()->RecordCount();
    // The declared parameter stays, though this text does not use it. parameterBinding shows that
    // this alone raises nothing, so the missing table is the only cause of the error.
    query.setProperty("SQL", QStringList{"SELECT CDFILIAL FROM FILIAIS"});
    try {
        query.Open();
        QFAIL("a query on a missing table ran");
    } catch (const Exception &e) {
        QVERIFY2(e.message().contains(QStringLiteral("qryFiliais")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("FILIAIS")), qPrintable(e.message()));
    }
    QCOMPARE(query.Query()->RecordCount(), before);
}

// The host's connection reads the file now at the path, as the application server does: a file
// renamed over it is read from the next query on, and a deleted one is an error naming it.
void TestDialectQuery::fileReplacedOrGone()
{
    const QString path = m_dir.filePath(QStringLiteral("demo.sqlite"));
    const QString next = m_dir.filePath(QStringLiteral("novo.sqlite"));
    const QString kept = m_dir.filePath(QStringLiteral("guardado.sqlite"));
    QVERIFY(QFile::copy(path, next));
    {
        // The inner scope ends the handle and its query before removeDatabase, which warns if the
        // connection is still in use. The connection has its own name, so it does not replace
        // another.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("novo"));
        other.setDatabaseName(next);
        QVERIFY(other.open());
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("UPDATE FILIAL SET NMFILIAL = 'Do arquivo novo' WHERE CDFILIAL = '0001'")));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("novo"));
    // Each call builds a new query and returns the second column, NMFILIAL, of branch 0001. An
    // Exception from Open passes through to the caller.
    const auto branchName = [] {
        TDialectQuery query;
        query.setObjectName(QStringLiteral("qryFiliais"));
        query.setProperty("SQL", kBranchList);
        query.ParamData().CreateParam(ftString, QStringLiteral("P_CDFILIAL"), ptInput).setAsString(QStringLiteral("0001"));
        query.Open();
        return query.Query()->value(0, 1).toString();
    };
    const QString before = branchName();
    // If the name were already the new one, reading the old file would pass the comparison after
    // the swap.
    QVERIFY(before != QLatin1String("Do arquivo novo"));

    // The original has to move away first, because QFile::rename does not overwrite an existing
    // file.
    QVERIFY(QFile::rename(path, kept));
    QVERIFY(QFile::rename(next, path));
    QCOMPARE(branchName(), QStringLiteral("Do arquivo novo"));

    // Nothing is left at path now; the original still waits under kept.
    QVERIFY(QFile::rename(path, next));
    try {
        branchName();
        QFAIL("the deleted file was read");
    } catch (const Exception &e) {
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }

    // Put back, the file is read again.
    QVERIFY(QFile::rename(kept, path));
    QCOMPARE(branchName(), before);
}

// Another program holds the file in a write transaction past the busy timeout: the screen's
// query says the database is in use, and reads once it is released.
void TestDialectQuery::databaseInUse()
{
    TDialectQuery query;
    query.setObjectName(QStringLiteral("qryFiliais"));
    query.setProperty("SQL", kBranchList);
    query.ParamData().CreateParam(ftString, QStringLiteral("P_CDFILIAL"), ptInput).setAsString(QStringLiteral("0001"));
    QString message;
    // The open runs inside the callback, while the file is held, and its error text comes back
    // through message.
    QVERIFY(testsupport::whileHeld(m_dir.filePath(QStringLiteral("demo.sqlite")), [&] { query.Open(); }, &message));
    QVERIFY2(message.contains(QStringLiteral("está em uso por outro programa")), qPrintable(message));
    // The same query object is opened again after its failure, with its text and parameter value
    // unchanged.
    query.Open();
    QCOMPARE(column(query.Query(), 0), QStringList{"0001"});
}

QTEST_MAIN(TestDialectQuery)
#include "tst_dialectquery.moc"
