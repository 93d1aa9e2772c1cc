// The shipped query texts on every engine in KDR_TEST_ENGINES (scripts/test.d/20-db-servers.sh
// sets it; "sqlite" alone by default). Each engine holds the same demonstration data, so
// every query must give the same rows as on SQLite. An engine that is listed but cannot be
// reached fails its rows instead of skipping them.

#include "core/exception.h"
#include "core/selectiontext.h"
#include "db/database.h"
#include "db/dbpassword.h"
#include "db/dialect.h"
#include "db/pgstatement.h"
#include "db/sqlitestatement.h"
#include "db/sqlitefile.h"
#include "programacaosql.h"
#include "reports/reportdefinition.h"
#include "reports/reportrunner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include "screenqueries.h"
#include "support/testengines.h"

namespace {

using Params = QList<QPair<QString, QVariant>>;
using Rows = QList<QStringList>;

using testsupport::demoOptions;
using testsupport::engines;
using testsupport::serverEngines;
using testsupport::serverSettings;

// Turns one value into text, so that rows from drivers with different types can be compared as
// strings. An integer 3 from one engine and a double 3.0 from another both become "3.00". A value
// that arrives as text passes through unchanged, so a date sent as text matches only if it already
// has the form used below.
QString normalised(const QVariant &v)
{
    // Null is tested before the type, because a typed null would otherwise come out as an empty
    // string or "0.00". The marker keeps null apart from an empty text.
    if (v.isNull())
        return QStringLiteral("<null>");
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        // Milliseconds are dropped, so two times within the same second compare equal.
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // Two decimals hide the different scales and rounding of the engines; a difference that
        // vanishes when rounded to the second decimal is not seen by the tests.
        return QString::number(v.toDouble(), 'f', 2);
    default:
        return v.toString();
    }
}

// Expects a query that has run and stands before its first row, and reads it once from start to
// end, which a forward-only query allows. A failed fetch also ends the loop, so the caller has to
// look at lastError() to tell it from the last row.
Rows readRows(QSqlQuery &q)
{
    Rows rows;
    const int columns = q.record().count();
    while (q.next()) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row.append(normalised(q.value(c)));
        rows.append(row);
    }
    return rows;
}

// QStringList::value gives an empty string for a row without columns, so such a row still counts
// in the result.
QStringList firstColumn(const Rows &rows)
{
    QStringList values;
    for (const QStringList &r : rows)
        values.append(r.value(0));
    return values;
}

// The placeholders a text uses, in order of first use.
QStringList placeholders(const QString &sql)
{
    // The character before the colon may not be a colon or a word character, so the cast in
    // "X::date" is not taken for a placeholder, and the name must start with a letter or
    // underscore, so "12:30" is not either. Quoted text is not recognised: ':abc' inside a literal
    // would count.
    static const QRegularExpression re(QStringLiteral("(?<![:\\w]):([A-Za-z_]\\w*)"));
    QStringList names;
    // A text with :P_INI, :P_FIM and :P_INI again gives P_INI, P_FIM. This check for repeats
    // respects case, while run() later ignores it.
    for (auto it = re.globalMatch(sql); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

// Returns the texts of one report, keyed as in the "sql" object of its JSON file. A file that
// cannot be opened or parsed gives an empty hash, which callers have to check or else run an empty
// text.
QHash<QString, QString> reportTexts(const QString &code)
{
    QFile f(QStringLiteral(KDR_SOURCE_DIR "/reports/%1.json").arg(code));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject sql = QJsonDocument::fromJson(f.readAll()).object().value(QLatin1String("sql")).toObject();
    QHash<QString, QString> texts;
    for (auto it = sql.begin(); it != sql.end(); ++it) {
        // Each text is stored as an array of lines. They are joined with newlines and not blanks,
        // so a "--" comment ends where its line does.
        QStringList lines;
        for (const QJsonValue &l : it.value().toArray())
            lines.append(l.toString());
        texts.insert(it.key(), lines.join(QLatin1Char('\n')));
    }
    return texts;
}

// QVERIFY returns from this helper and not from the test that called it: after a failure here the
// test is marked as failed but carries on.
void writeFile(const QString &path, const QByteArray &content, QFileDevice::Permissions permissions)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    // The permissions are set after the content is written. A mode that keeps the owner's write
    // right lets a later row open and overwrite the same path.
    QVERIFY(f.setPermissions(permissions));
}

} // namespace

// Runs the same texts on each listed engine and compares the results with the SQLite reference
// file. Each test has a _data function that makes its rows through perEngine, except
// passwordSources, which needs no engine. Most tests go through run(), which reports its own
// failures; those that expect an error, need column names or end a session work on connection()
// directly. Connections are shared between tests, so a test must leave its engine's data and
// session as it found them.
class TestEngines : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void branchList_data();
    void branchList();
    void branchCheck_data();
    void branchCheck();
    void companyList_data();
    void companyList();

    void selKeys_data();
    void selKeys();
    void selKeysMalformed_data();
    void selKeysMalformed();
    void selKeysLongText_data();
    void selKeysLongText();

    void programacao_data();
    void programacao();
    void programacaoRead_data();
    void programacaoRead();
    void reportRows_data();
    void reportRows();
    void reportPeriod_data();
    void reportPeriod();
    void dayAfter_data();
    void dayAfter();
    void reportsOnlyRead_data();
    void reportsOnlyRead();

    void unreachable_data();
    void unreachable();
    void lostConnection_data();
    void lostConnection();
    void passwordSources_data();
    void passwordSources();

private:
    // The engine's connection, opened on first use; a failure fails the calling test.
    QSqlDatabase connection(const QString &engine);
    // Chooses the engine's text, binds, runs and reads it. After a failure the result may be empty
    // or partial and the test is already marked as failed.
    Rows run(const QString &engine, const QHash<QString, QString> &texts, const Params &params);
    // For a text that has no engine variants: it is filed under the key SQL and takes the same
    // path as the others.
    Rows run(const QString &engine, const QString &sql, const Params &params)
    {
        return run(engine, QHash<QString, QString>{{QStringLiteral("SQL"), sql}}, params);
    }
    Rows reference(const QHash<QString, QString> &texts, const Params &params);

    // Holds the reference database, the report definition written by reportsOnlyRead and the
    // password file of passwordSources. The folder goes away with the object, after
    // cleanupTestCase has closed the connections.
    QTemporaryDir m_dir;
    // Engine name to the message of its failed open. An entry also stops further attempts for that
    // engine.
    QHash<QString, QString> m_openFailures;
    // Engines whose connection was opened, which are the ones cleanupTestCase has to close.
    QStringList m_opened;
};

namespace {

// One row per engine and case, named "engine: case"; the data function adds the "engine"
// column first.
template <typename AddCase>
void perEngine(const QStringList &list, AddCase addCase)
{
    // The callback receives the engine and a function that starts a row. That function has already
    // filled the first column, so the caller's << goes on with the second. For engine "sqlite" and
    // case "unknown code" the row is named "sqlite: unknown code". An empty list makes no rows at
    // all.
    for (const QString &e : list)
        addCase(e, [e](const char *name) -> QTestData & {
            // The name is a temporary, which is fine because newRow keeps its own copy.
            return QTest::newRow(qPrintable(e + QLatin1String(": ") + QLatin1String(name))) << e;
        });
}

QString connectionName(const QString &engine)
{
    // Opening, looking up and closing all use this name, so they find the same connection.
    return QStringLiteral("tst_engines_") + engine;
}

} // namespace

void TestEngines::initTestCase()
{
    // A failure in initTestCase keeps the other tests from running, so they can count on the
    // reference file being there.
    QVERIFY(m_dir.isValid());
    // The SQLite reference holds what every server was filled with.
    QVERIFY(kdr::SqliteFile::create(m_dir.filePath(QStringLiteral("referencia.db")), demoOptions()));
}

// Runs after the last test, while m_dir still exists, so the SQLite file is closed before its
// folder is removed.
void TestEngines::cleanupTestCase()
{
    for (const QString &e : std::as_const(m_opened))
        kdr::Database::close(connectionName(e));
}

// Returns an open connection, or an invalid one whose isOpen() is false and whose reason is in
// m_openFailures. It does not fail the test itself, so each caller has to check isOpen() first.
QSqlDatabase TestEngines::connection(const QString &engine)
{
    const QString name = connectionName(engine);
    // The false argument keeps Qt from opening the connection again by itself; the caller gets it
    // in the state it is in.
    if (m_opened.contains(engine))
        return QSqlDatabase::database(name, false);
    // An engine that failed once is not tried again, so a server that is down costs one attempt
    // and not one for each row.
    if (m_openFailures.contains(engine))
        return QSqlDatabase();
    kdr::DbSettings s = engine == QLatin1String("sqlite") ? kdr::DbSettings{} : serverSettings(engine);
    if (engine == QLatin1String("sqlite"))
        s.path = m_dir.filePath(QStringLiteral("referencia.db"));
    try {
        QSqlDatabase db = kdr::Database::open(s, name);
        m_opened.append(engine);
        return db;
    } catch (const kdr::Exception &e) {
        // The exception ends here and its message is kept, because later rows for this engine fail
        // without a new attempt and still have to say why.
        m_openFailures.insert(engine, e.message());
        return QSqlDatabase();
    }
}

// The order matters: the text can be chosen only once the engine is known, the query's options are
// set before it is prepared, and values are bound after that.
Rows TestEngines::run(const QString &engine, const QHash<QString, QString> &texts, const Params &params)
{
    QSqlDatabase db = connection(engine);
    if (!db.isOpen()) {
        // QFAIL and QVERIFY return without a value, which a function that returns rows cannot do.
        // qFail records the failure and the explicit return follows. The calling test goes on with
        // an empty list.
        QTest::qFail(qPrintable(QStringLiteral("%1 listado em KDR_TEST_ENGINES mas não abriu: %2")
                                    .arg(engine, m_openFailures.value(engine))),
                     __FILE__, __LINE__);
        return {};
    }
    const QString sql = kdr::Dialect::pick(kdr::Dialect::engineOf(db), texts);
    QSqlQuery q(db);
    // Rows are read once in order, so the driver need not keep them for moving backwards.
    q.setForwardOnly(true);
    // Makes a driver that would hand decimals over as text give doubles, which normalised() can
    // bring to two decimals. As text they would keep each engine's own number of digits.
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!q.prepare(sql)) {
        QTest::qFail(qPrintable(QStringLiteral("prepare: ") + q.lastError().text()), __FILE__, __LINE__);
        return {};
    }
    // Callers pass one list of parameters for several texts, and a text need not use all of them.
    // Those it does not name are left out of the binding.
    const QStringList used = placeholders(sql);
    for (const auto &[name, value] : params) {
        // Names are compared without regard to case, so a text may write a placeholder in another
        // case than the test does.
        if (used.contains(name, Qt::CaseInsensitive))
            q.bindValue(QLatin1Char(':') + name, value);
    }
    if (!q.exec()) {
        QTest::qFail(qPrintable(QStringLiteral("exec: ") + q.lastError().text()), __FILE__, __LINE__);
        return {};
    }
    const Rows rows = readRows(q);
    // A fetch can fail after a good start (Firebird checks a value's length only then).
    if (q.lastError().isValid())
        QTest::qFail(qPrintable(QStringLiteral("fetch: ") + q.lastError().text()), __FILE__, __LINE__);
    // Rows read before a failed fetch are still returned, but the test has been marked as failed
    // by then.
    return rows;
}

// Takes the same path as the engine under test, so both sides are normalised alike. On a "sqlite"
// row both sides come from the same file, and there the tests rely on their fixed counts and
// checks for rows.
Rows TestEngines::reference(const QHash<QString, QString> &texts, const Params &params)
{
    return run(QStringLiteral("sqlite"), texts, params);
}

// An empty "expected" has two meanings, told apart by the flag: with allBranches the whole list is
// wanted, without it no row at all.
void TestEngines::branchList_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QVariant>("code");
    QTest::addColumn<QStringList>("expected"); // empty with allBranches
    QTest::addColumn<bool>("allBranches");

    perEngine(engines(), [](const QString &, auto row) {
        row("null code lists every branch") << kNullText << QStringList() << true;
        row("numeric code gives that branch") << QVariant(QStringLiteral("0012")) << QStringList{"0012"} << false;
        row("code with letters gives that branch") << QVariant(QStringLiteral("SP01")) << QStringList{"SP01"} << false;
        row("branch without schedules is still listed") << QVariant(QStringLiteral("0230")) << QStringList{"0230"} << false;
        row("unknown code gives nothing") << QVariant(QStringLiteral("9999")) << QStringList() << false;
        // Padding to the stored form is the caller's job; the query compares exactly.
        row("unpadded code gives nothing") << QVariant(QStringLiteral("1")) << QStringList() << false;
    });
}

// Does not use run(), because the column names have to be read from the executed query as well.
void TestEngines::branchList()
{
    QFETCH(QString, engine);
    QFETCH(QVariant, code);
    QFETCH(QStringList, expected);
    QFETCH(bool, allBranches);

    QSqlDatabase db = connection(engine);
    QVERIFY2(db.isOpen(), qPrintable(m_openFailures.value(engine)));
    QSqlQuery q(db);
    QVERIFY2(q.prepare(kBranchList), qPrintable(q.lastError().text()));
    q.bindValue(QStringLiteral(":P_CDFILIAL"), code);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    // Screens look columns up without regard to case; PostgreSQL answers in lower case.
    QCOMPARE(q.record().fieldName(0).toUpper(), QStringLiteral("CDFILIAL"));
    QCOMPARE(q.record().fieldName(1).toUpper(), QStringLiteral("NMFILIAL"));
    const Rows rows = readRows(q);
    if (allBranches) {
        // The demonstration data has 30 branches; reportsOnlyRead counts on the same number.
        QCOMPARE(rows.size(), 30);
        const QString plain = QStringLiteral("SELECT CDFILIAL, NMFILIAL FROM FILIAL ORDER BY CDFILIAL");
        // Comparing with a text that sorts by CDFILIAL also checks the order of the screen's list,
        // not just its content.
        QCOMPARE(rows, run(QStringLiteral("sqlite"), plain, {}));
    } else {
        // For one code the key is enough; the name that goes with a code is checked in
        // branchCheck.
        QCOMPARE(firstColumn(rows), expected);
    }
}

void TestEngines::branchCheck_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QVariant>("code");
    QTest::addColumn<QString>("expectedName"); // empty when no row is expected

    perEngine(engines(), [](const QString &, auto row) {
        row("registered code") << QVariant(QStringLiteral("0001")) << QStringLiteral("Filial São Paulo Centro");
        row("code with letters") << QVariant(QStringLiteral("RJ02")) << QStringLiteral("Filial Rio de Janeiro Barra");
        row("accented name") << QVariant(QStringLiteral("0230")) << QStringLiteral("Filial Palmas (inauguração)");
        row("unknown code") << QVariant(QStringLiteral("0999")) << QString();
        row("null code matches nothing") << kNullText << QString();
    });
}

// Compares whole rows, so a missing row, a second row or a wrongly decoded accent each fail.
void TestEngines::branchCheck()
{
    QFETCH(QString, engine);
    QFETCH(QVariant, code);
    QFETCH(QString, expectedName);

    const Rows rows = run(engine, kBranchCheck, {{QStringLiteral("P_CDFILIAL"), code}});
    // An empty name means that no row may come back. Otherwise there must be exactly one, for
    // instance {"0001", "Filial São Paulo Centro"}.
    const Rows expected = expectedName.isEmpty() ? Rows() : Rows{QStringList{code.toString(), expectedName}};
    QCOMPARE(rows, expected);
}

void TestEngines::companyList_data()
{
    QTest::addColumn<QString>("engine");
    perEngine(engines(), [](const QString &, auto row) { row("every company"); });
}

void TestEngines::companyList()
{
    QFETCH(QString, engine);

    // The screen's text has no order; the rows are compared as a set.
    Rows rows = run(engine, kCompanyList, {});
    Rows expected = reference({{QStringLiteral("SQL"), kCompanyList}}, {});
    // Both lists are put in the same order, row by row and column by column. Repeated rows stay,
    // so a company that came twice would still be noticed.
    std::sort(rows.begin(), rows.end());
    std::sort(expected.begin(), expected.end());
    // The fixed count keeps two equally short lists from passing as equal.
    QCOMPARE(rows.size(), 25);
    for (const QStringList &r : std::as_const(rows)) {
        // A code has to come back as exactly four characters, neither trimmed nor padded.
        QCOMPARE(r.value(0).size(), 4);
        QVERIFY(!r.value(1).isEmpty() && !r.value(2).isEmpty());
    }
    QCOMPARE(rows, expected);
}

// Each list is encoded by SelectionText and taken apart again by the database's SELKEYS, so the
// two have to agree on quoting and escapes. The rows hold what the notation itself uses, such as
// quotes, backslashes, commas and brackets, and what an engine might trim or convert.
void TestEngines::selKeys_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("keys");

    perEngine(engines(), [](const QString &, auto row) {
        row("plain keys") << QStringList{"0001", "0012", "SP01"};
        row("single quote") << QStringList{"D'Ávila", "'"};
        // In plain characters the keys are a"b, c\d, a backslash followed by a quote, and a single
        // backslash. The last two end in a character that could be taken for the end of the key if
        // escapes were read wrongly.
        row("double quote and backslash") << QStringList{"a\"b", "c\\d", "\\\"", "\\"};
        row("comma and brackets") << QStringList{"A,B", ",", "[x]", "]", "["};
        // The last key lies outside the first plane: two UTF-16 units in Qt and four bytes in
        // UTF-8, so a reader that splits it would spoil it.
        row("accents and symbols beyond the first plane") << QStringList{"São", "Ação", "Ñandú", "€", "😀"};
        row("control characters written as escapes") << QStringList{"a\tb", "linha\nnova", QString(QChar(1))};
        // Blanks at either end belong to the key, and an empty key must come back as an empty
        // text; a null would show as "<null>" and fail.
        row("blank and empty keys") << QStringList{" ", "", "  0001 "};
        // The quotes in it must stay part of a single key, so one row is expected.
        row("sql looking key") << QStringList{"0001') OR ('1'='1"};
        // Two rows are expected: the function returns the list as it is and does not remove
        // repeats.
        row("repeated key") << QStringList{"0001", "0001"};
    });
}

void TestEngines::selKeys()
{
    QFETCH(QString, engine);
    QFETCH(QStringList, keys);

    const Rows rows = run(engine, QStringLiteral("SELECT KEY FROM SELKEYS(:P_SEL)"),
                          {{QStringLiteral("P_SEL"), kdr::SelectionText::encode(keys)}});
    // The query has no ORDER BY, so this also requires SELKEYS to give the keys in the order of
    // the list.
    QCOMPARE(firstColumn(rows), keys);
}

// A text that is not a list of quoted keys has to raise an error. Read as an empty or shortened
// selection, it would give a wrong result that looks like a valid one.
void TestEngines::selKeysMalformed_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("text");

    perEngine(engines(), [](const QString &, auto row) {
        row("unclosed list") << QStringLiteral("[\"0001\"");
        row("bare key") << QStringLiteral("0001");
        row("comma separated keys") << QStringLiteral("0001,0002");
        row("number in list") << QStringLiteral("[1,2]");
        row("object instead of list") << QStringLiteral("{\"a\":\"b\"}");
        row("text after the list") << QStringLiteral("[\"a\"]x");
    });
}

// Does not use run() for the malformed text, since run() would record the expected error as a
// failure.
void TestEngines::selKeysMalformed()
{
    QFETCH(QString, engine);
    QFETCH(QString, text);

    QSqlDatabase db = connection(engine);
    QVERIFY2(db.isOpen(), qPrintable(m_openFailures.value(engine)));
    {
        // The inner block ends the failed query before the connection is used again below.
        QSqlQuery q(db);
        // COUNT(*) gives one row even when no company matches, so a missing row can only mean an
        // error.
        QVERIFY(q.prepare(QStringLiteral("SELECT COUNT(*) FROM COMPANHIA P WHERE P.CDCIA IN "
                                         "(SELECT KEY FROM SELKEYS(:P_CDCIA))")));
        q.bindValue(QStringLiteral(":P_CDCIA"), text);
        // An engine may report the bad text when the statement starts or when the first row is
        // fetched. Both calls are in the condition, so either moment is accepted.
        if (q.exec() && q.next())
            QFAIL(qPrintable(QStringLiteral("accepted, count %1").arg(q.value(0).toString())));
        // The message has to be the one about the selection; a failure for some other reason, such
        // as a missing function, does not pass.
        QVERIFY2(q.lastError().text().contains(QStringLiteral("seleção inválido")), qPrintable(q.lastError().text()));
    }
    // The connection stays usable after the failed statement.
    QCOMPARE(firstColumn(run(engine, QStringLiteral("SELECT KEY FROM SELKEYS(:S)"),
                             {{QStringLiteral("S"), QStringLiteral("[\"ok\"]")}})),
             QStringList{"ok"});
}

void TestEngines::selKeysLongText_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("count");

    perEngine(engines(), [](const QString &, auto row) {
        // Longer than any text column a server has; keys cross the pieces it is read in.
        row("selection longer than a text column") << 5000;
    });
}

void TestEngines::selKeysLongText()
{
    QFETCH(QString, engine);
    QFETCH(int, count);

    QStringList keys;
    // Each key is a number padded to 13 digits plus one accented letter: 7 gives "0000000000007Ç".
    // That is 14 characters or 15 UTF-8 bytes, so 5000 keys make 75,000 bytes before quotes and
    // commas. The keys all differ, so a lost, repeated or cut key shows in the comparison.
    for (int i = 0; i < count; ++i)
        keys.append(QStringLiteral("%1Ç").arg(i, 13, 10, QLatin1Char('0')));
    const Rows rows = run(engine, QStringLiteral("SELECT KEY FROM SELKEYS(:S)"),
                          {{QStringLiteral("S"), kdr::SelectionText::encode(keys)}});
    QCOMPARE(firstColumn(rows), keys);
}

// The situations are letters between underscores: "_P_G_" has P and G ticked, and "_" alone has
// none.
void TestEngines::programacao_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("allCompanies");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("situations");

    perEngine(engines(), [](const QString &, auto row) {
        row("all companies, pending and generated") << true << QStringLiteral("0001") << QStringLiteral("_P_G_");
        row("all companies, every situation") << true << QStringLiteral("0001") << QStringLiteral("_P_C_G_");
        row("picked companies") << false << QStringLiteral("0001") << QStringLiteral("_P_C_G_");
        row("branch without schedules") << true << QStringLiteral("0230") << QStringLiteral("_P_C_G_");
        row("no situation ticked") << true << QStringLiteral("0001") << QStringLiteral("_");
    });
}

void TestEngines::programacao()
{
    QFETCH(QString, engine);
    QFETCH(bool, allCompanies);
    QFETCH(QString, branch);
    QFETCH(QString, situations);

    const kdr::DemoData::Options o = demoOptions();
    // One list serves both sets of texts. The picked companies are passed for all companies too,
    // and run() leaves the value out when the text does not name it.
    const Params params{
        {QStringLiteral("P_CDFILIAL"), branch},
        {QStringLiteral("P_INI"), o.today.addMonths(-2)},
        {QStringLiteral("P_FIM"), o.today.addMonths(1)},
        {QStringLiteral("P_LISTASIT"), situations},
        {QStringLiteral("P_CDCIA"), kdr::SelectionText::encode({"0001", "0003", "0007", "0012"})},
    };
    const auto &texts = allCompanies ? kdr::ProgramacaoSql::allCompanies() : kdr::ProgramacaoSql::selectedCompanies();
    const Rows rows = run(engine, texts, params);
    // Compares the rows in order, so the text's sorting must agree between the engines as well.
    QCOMPARE(rows, reference(texts, params));
    // Two empty lists would be equal without showing anything. Rows are therefore required, except
    // for the branch without schedules and for no situation ticked.
    if (branch != QLatin1String("0230") && situations != QLatin1String("_"))
        QVERIFY(!rows.isEmpty());
}

// The server reads the schedule list on SQLite and PostgreSQL through statements of its own,
// as the engine's UTF-8: the same rows as QSqlQuery, every time a kept statement runs, and a
// statement left midway leaves the connection usable.
void TestEngines::programacaoRead_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("allCompanies");
    perEngine(engines(), [](const QString &, auto row) {
        row("all companies") << true;
        row("picked companies") << false;
    });
}

// Reads the same text twice on the same engine, through QSqlQuery and through the engine's own
// statement class, and compares the two.
void TestEngines::programacaoRead()
{
    QFETCH(QString, engine);
    QFETCH(bool, allCompanies);
    if (engine == QLatin1String("firebird"))
        QSKIP("Firebird is read through QSqlQuery");
    const kdr::DemoData::Options o = demoOptions();
    const Params params{
        {QStringLiteral("P_CDFILIAL"), QStringLiteral("0001")},
        {QStringLiteral("P_INI"), o.today.addMonths(-2)},
        {QStringLiteral("P_FIM"), o.today.addMonths(1)},
        {QStringLiteral("P_LISTASIT"), QStringLiteral("_P_C_G_")},
        {QStringLiteral("P_CDCIA"), kdr::SelectionText::encode({"0001", "0003", "0007", "0012"})},
    };
    const auto &texts = allCompanies ? kdr::ProgramacaoSql::allCompanies() : kdr::ProgramacaoSql::selectedCompanies();
    const Rows expected = run(engine, texts, params);
    // More than one row is needed, so that stopping after the first one further down really leaves
    // a result unfinished.
    QVERIFY(expected.size() > 1);
    QSqlDatabase db = connection(engine);
    const QString sql = kdr::Dialect::pick(kdr::Dialect::engineOf(db), texts);
    // Works with either statement class, since both offer bind, exec, next, text and errorText. An
    // error becomes a row of its own, so the failed comparison shows its message.
    const auto readAll = [&](auto &statement) {
        for (const auto &[name, value] : params)
            statement.bind(QLatin1Char(':') + name, value);
        Rows rows;
        if (!statement.exec())
            return Rows{{QStringLiteral("exec: ") + statement.errorText()}};
        while (statement.next()) {
            QStringList row;
            // Four is the number of columns the schedule list has to have; with any other, the
            // rows would not equal those of run().
            for (int c = 0; c < 4; ++c) {
                // The view is copied into a QString before next() moves on. Numbers are not
                // formatted here as normalised() does, so the comparison counts on columns that
                // arrive as text.
                const QByteArrayView text = statement.text(c);
                row.append(text.isNull() ? QStringLiteral("<null>") : QString::fromUtf8(text));
            }
            rows.append(row);
        }
        // next() returns false both at the end and on an error; the error text tells them apart.
        if (!statement.errorText().isEmpty())
            rows.append({QStringLiteral("next: ") + statement.errorText()});
        return rows;
    };
    if (engine == QLatin1String("sqlite")) {
        kdr::SqliteStatement statement(db, sql);
        QCOMPARE(readAll(statement), expected);
        // The checks below use PgStatement and PostgreSQL's way of running several statements on
        // one connection, so SQLite stops here.
        return;
    }
    kdr::PgStatement statement(db, sql);
    QCOMPARE(readAll(statement), expected);
    QCOMPARE(readAll(statement), expected); // kept and run again
    QVERIFY(statement.exec());
    QVERIFY(statement.next());
    // One row has been read and more are waiting. finish() has to give up the rest, or the next
    // query on this connection could not run.
    statement.finish();
    QSqlQuery after(db);
    QVERIFY2(after.exec(QStringLiteral("SELECT 1")) && after.next(), qPrintable(after.lastError().text()));
    // The same statement must also give the full list after having been abandoned, starting again
    // from the first row.
    QCOMPARE(readAll(statement), expected);
    // The table does not exist, and the exception has to come from the constructor already, before
    // any exec().
    QVERIFY_THROWS_EXCEPTION(kdr::Exception, kdr::PgStatement(db, QStringLiteral("SELECT * FROM NAOEXISTE")));
}

// Three reports with four rows each make twelve cases for each engine.
void TestEngines::reportRows_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QVariant>("branch");
    QTest::addColumn<bool>("allCompanies");
    QTest::addColumn<QString>("situations");
    QTest::addColumn<bool>("pickSchedules"); // three of the period's, or every schedule

    perEngine(engines(), [](const QString &, auto row) {
        for (const char *code : {"KDR31501", "KDR31502", "KDR31503"}) {
            const QByteArray name = QByteArray(code);
            const QString c = QString::fromLatin1(code);
            row((name + " every branch and company").constData()) << c << kNullText << true << "_P_C_G_" << false;
            row((name + " one branch, picked companies").constData())
                << c << QVariant(QStringLiteral("0001")) << false << "_P_C_G_" << false;
            // C alone keeps the cancelled schedules, a set that the other rows mix with the rest.
            row((name + " cancelled only").constData()) << c << kNullText << true << "_C_" << false;
            row((name + " picked schedules").constData()) << c << kNullText << true << "_P_C_G_" << true;
        }
    });
}

void TestEngines::reportRows()
{
    QFETCH(QString, engine);
    QFETCH(QString, report);
    QFETCH(QVariant, branch);
    QFETCH(bool, allCompanies);
    QFETCH(QString, situations);
    QFETCH(bool, pickSchedules);

    const QHash<QString, QString> texts = reportTexts(report);
    // Stops here with the report's code if its file gave no texts.
    QVERIFY2(!texts.isEmpty(), qPrintable(report));
    const kdr::DemoData::Options o = demoOptions();
    QStringList schedules;
    if (pickSchedules) {
        // The keys are always taken from SQLite, whatever engine is tested, so this text may use
        // SQLite's own functions. A key is the schedule's number followed directly by its company
        // code. The days lie within the report's period below, so the picked schedules are not cut
        // off by it.
        const Rows keys = reference({{QStringLiteral("SQL"), QStringLiteral("SELECT NRPROGSERV || CDCIA FROM PROGSERV "
                                                                           "WHERE DATE(DTINICIO) BETWEEN :A AND :B "
                                                                           "ORDER BY NRPROGSERV LIMIT 3")}},
                                    {{QStringLiteral("A"), o.today.addMonths(-1)}, {QStringLiteral("B"), o.today}});
        schedules = firstColumn(keys);
        // An empty list would silently turn the row into one for every schedule, because the
        // parameters below decide by whether the list is empty.
        QCOMPARE(schedules.size(), 3);
    }
    // P_TCIA and P_TPROGR say whether a list is to be applied: "T" means all, while "F" for
    // companies and "N" for schedules mean that the list counts. The company list is passed in
    // both cases.
    const Params params{
        {QStringLiteral("P_CDFILIAL"), branch},
        {QStringLiteral("P_TCIA"), allCompanies ? QStringLiteral("T") : QStringLiteral("F")},
        {QStringLiteral("P_CDCIA"), kdr::SelectionText::encode({"0002", "0005", "0011"})},
        {QStringLiteral("P_TPROGR"), schedules.isEmpty() ? QStringLiteral("T") : QStringLiteral("N")},
        {QStringLiteral("P_PROGR"), schedules.isEmpty() ? QString() : kdr::SelectionText::encode(schedules)},
        {QStringLiteral("P_INI"), o.today.addMonths(-1)},
        {QStringLiteral("P_FIM"), o.today.addDays(20)},
        {QStringLiteral("P_LISTASIT"), situations},
    };
    const Rows rows = run(engine, texts, params);
    QVERIFY(!rows.isEmpty());
    QCOMPARE(rows, reference(texts, params));
}

// The period's ends are whole days, both kept: a report over it has every schedule whose
// start falls on one of its days, counted here apart from the report's own text.
void TestEngines::reportPeriod_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QVariant>("branch");
    QTest::addColumn<int>("firstDay"); // days from the demonstration's today
    QTest::addColumn<int>("lastDay");

    perEngine(engines(), [](const QString &, auto row) {
        row("one day, every branch") << kNullText << 0 << 0;
        row("a week, busy branch") << QVariant(QStringLiteral("0001")) << -10 << -4;
        // Both ends count, so -40 to 20 covers 61 days, and -10 to -4 above covers 7.
        row("two months, every branch") << kNullText << -40 << 20;
        // A reversed period holds no day: the count is 0 and the report has to come back empty,
        // not with the ends swapped.
        row("end before start") << kNullText << 5 << 4;
    });
}

void TestEngines::reportPeriod()
{
    QFETCH(QString, engine);
    QFETCH(QVariant, branch);
    QFETCH(int, firstDay);
    QFETCH(int, lastDay);

    const kdr::DemoData::Options o = demoOptions();
    const QDate first = o.today.addDays(firstDay);
    const QDate last = o.today.addDays(lastDay);
    // DATE() cuts off the time, so a schedule late on the last day still counts. With a null
    // branch COALESCE compares CDFILIAL with itself, which keeps every branch.
    const Rows expected = reference({{QStringLiteral("SQL"),
                                      QStringLiteral("SELECT COUNT(*) FROM PROGSERV WHERE DATE(DTINICIO) BETWEEN :A AND :B "
                                                     "AND CDFILIAL = COALESCE(:F, CDFILIAL)")}},
                                    {{QStringLiteral("A"), first}, {QStringLiteral("B"), last}, {QStringLiteral("F"), branch}});
    const Params params{
        {QStringLiteral("P_CDFILIAL"), branch},       {QStringLiteral("P_TCIA"), QStringLiteral("T")},
        {QStringLiteral("P_CDCIA"), QString()},       {QStringLiteral("P_TPROGR"), QStringLiteral("T")},
        {QStringLiteral("P_PROGR"), QString()},       {QStringLiteral("P_INI"), first},
        {QStringLiteral("P_FIM"), last},              {QStringLiteral("P_LISTASIT"), QStringLiteral("_P_C_G_")},
    };
    const Rows rows = run(engine, reportTexts(QStringLiteral("KDR31501")), params);
    // The count arrives as text with two decimals, such as "7.00", hence the way back through a
    // double. The report has one row for each schedule, so its number of rows must equal the
    // count.
    QCOMPARE(rows.size(), qRound(expected.value(0).value(0).toDouble()));
    if (lastDay >= firstDay)
        QVERIFY(!rows.isEmpty());
}

// DIASEGUINTE(d) closes a period ending on d: every instant of d lies before it, the next
// day's first does not, and the calendar's last day still has an end.
void TestEngines::dayAfter_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("instant");
    QTest::addColumn<QString>("expected");

    perEngine(engines(), [](const QString &, auto row) {
        // "dentro" stands for an instant before DIASEGUINTE(day) and "fora" for one at or after
        // it.
        row("last second of the day") << QDate(2026, 12, 18) << QStringLiteral("2026-12-18 23:59:59") << "dentro";
        row("first instant of the next day") << QDate(2026, 12, 18) << QStringLiteral("2026-12-19 00:00:00") << "fora";
        // 2028 has a 29 February, so the day after the 28th is the 29th and its first instant is
        // already outside. A function that skipped to 1 March would answer "dentro".
        row("leap day") << QDate(2028, 2, 28) << QStringLiteral("2028-02-29 00:00:00") << "fora";
        row("year's end") << QDate(2026, 12, 31) << QStringLiteral("2026-12-31 17:30:00") << "dentro";
        row("calendar's last day") << QDate(9999, 12, 31) << QStringLiteral("9999-12-31 23:59:59") << "dentro";
    });
}

void TestEngines::dayAfter()
{
    QFETCH(QString, engine);
    QFETCH(QDate, day);
    QFETCH(QString, instant);
    QFETCH(QString, expected);

    // Firebird takes the second text: its SELECT needs a table, for which RDB$DATABASE serves with
    // its single row, and the cast gives the parameter a type. VARCHAR(6) in both branches keeps
    // "fora" from being padded to the length of "dentro".
    const QHash<QString, QString> texts{
        {QStringLiteral("SQL"),
         QStringLiteral("SELECT CASE WHEN :I < DIASEGUINTE(:D) THEN 'dentro' ELSE 'fora' END")},
        {QStringLiteral("SQL_IB"),
         QStringLiteral("SELECT CASE WHEN CAST(:I AS TIMESTAMP) < DIASEGUINTE(:D) THEN CAST('dentro' AS VARCHAR(6)) "
                        "ELSE CAST('fora' AS VARCHAR(6)) END FROM RDB$DATABASE")},
    };
    const Rows rows = run(engine, texts, {{QStringLiteral("I"), instant}, {QStringLiteral("D"), day}});
    QCOMPARE(rows, Rows{{expected}});
}

// The shared rows try plain writes. Those of each engine try statements that return rows like a
// query, or that try to undo the read-only state itself.
void TestEngines::reportsOnlyRead_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected"); // a part of the message

    const QString deleteOne = QStringLiteral("DELETE FROM FILIAL WHERE CDFILIAL = '0230'");
    perEngine(engines(), [&](const QString &engine, auto row) {
        row("delete") << deleteOne << QStringLiteral("só pode ler");
        row("update") << QStringLiteral("UPDATE FILIAL SET NMFILIAL = 'Alterada' WHERE CDFILIAL = '0001'")
                      << QStringLiteral("só pode ler");
        // PostgreSQL prepares no DDL: the report fails there before anything runs.
        row("create table") << QStringLiteral("CREATE TABLE RELATORIO_GRAVOU (A INTEGER)")
                            << (engine == QLatin1String("postgres") ? QStringLiteral("TST900") : QStringLiteral("só pode ler"));
        if (engine == QLatin1String("sqlite")) {
            // Deletes, yet returns a row as a SELECT would, so having a result does not show that
            // a statement merely reads.
            row("delete returning rows") << deleteOne + QStringLiteral(" RETURNING CDFILIAL") << QStringLiteral("só pode ler");
            row("attach another file") << QStringLiteral("ATTACH DATABASE '%1' AS OUTRO").arg(QDir::tempPath() + QStringLiteral("/kdr-relatorio-anexado.db"))
                                       << QStringLiteral("ATTACH");
            row("guard turned off") << QStringLiteral("PRAGMA query_only = OFF") << QStringLiteral("PRAGMA");
        } else if (engine == QLatin1String("postgres")) {
            // Begins with WITH and ends in a SELECT while the part in between deletes, so the
            // statement's first word does not tell that it writes.
            row("query that deletes")
                << QStringLiteral("WITH D AS (%1 RETURNING CDFILIAL) SELECT CDFILIAL FROM D").arg(deleteOne)
                << QStringLiteral("só pode ler");
            // The expected part is just the report's code, so any refusal that names the report
            // will do.
            row("read-write again") << QStringLiteral("SET TRANSACTION READ WRITE") << QStringLiteral("TST900");
        } else if (engine == QLatin1String("firebird")) {
            // SUSPEND hands out a row, so the block can be read like a query although it deletes
            // first.
            row("selectable block that deletes")
                << QStringLiteral("EXECUTE BLOCK RETURNS (CDFILIAL VARCHAR(4)) AS BEGIN %1; CDFILIAL = '0230'; "
                                  "SUSPEND; END").arg(deleteOne)
                << QStringLiteral("só pode ler");
        }
    });
}

// Whatever a definition's SQL says, a report leaves the database as it was, and says which
// report tried.
void TestEngines::reportsOnlyRead()
{
    QFETCH(QString, engine);
    QFETCH(QString, sql);
    QFETCH(QString, expected);

    QSqlDatabase db = connection(engine);
    QVERIFY2(db.isOpen(), qPrintable(m_openFailures.value(engine)));
    const QString branches = QStringLiteral("SELECT CDFILIAL, NMFILIAL FROM FILIAL ORDER BY CDFILIAL");
    // The state to compare with after the attempt; names are included, so the update would show as
    // well as the delete.
    const Rows before = run(engine, branches, {});
    QCOMPARE(before.size(), 30);

    // Builds the definition in the form of the shipped reports, with each text as an array of
    // lines. Firebird also gets the text under its own key, so the statement under test is the one
    // chosen there.
    QJsonObject texts{{QStringLiteral("SQL"), QJsonArray{sql}}};
    if (engine == QLatin1String("firebird"))
        texts.insert(QStringLiteral("SQL_IB"), QJsonArray{sql});
    const QJsonObject definition{{QStringLiteral("code"), QStringLiteral("TST900")},
                                 {QStringLiteral("title"), QStringLiteral("Relatório que grava")},
                                 {QStringLiteral("sql"), texts},
                                 {QStringLiteral("columns"), QJsonArray{QJsonObject{{QStringLiteral("field"), QStringLiteral("CDFILIAL")}}}}};
    const QString path = m_dir.filePath(QStringLiteral("TST900.json"));
    writeFile(path, QJsonDocument(definition).toJson(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Loaded outside the try block, so the message checked below can come from running the report
    // and not from reading its definition.
    const kdr::ReportDefinition def = kdr::ReportDefinition::load(path);
    // Stays empty if the report runs without an exception, and the first check below then fails.
    QString message;
    try {
        kdr::ReportRunner::run(db, def, {});
    } catch (const kdr::Exception &e) {
        message = e.message();
    }
    QVERIFY2(message.contains(QStringLiteral("TST900")), qPrintable(message));
    QVERIFY2(message.contains(expected), qPrintable(message));
    QCOMPARE(run(engine, branches, {}), before);
    QVERIFY(!QFile::exists(QDir::tempPath() + QStringLiteral("/kdr-relatorio-anexado.db")));
    // The table must not have been made, so selecting from it has to fail.
    QVERIFY(!QSqlQuery(db).exec(QStringLiteral("SELECT A FROM RELATORIO_GRAVOU")));
    // The connection is as it was: a report after it runs, and the connection may write again.
    const kdr::ReportDefinition good = kdr::ReportDefinition::load(QStringLiteral(KDR_SOURCE_DIR "/reports/KDR31503.json"));
    const kdr::DemoData::Options o = demoOptions();
    const Params params{{QStringLiteral("P_CDFILIAL"), kNullText},   {QStringLiteral("P_TCIA"), QStringLiteral("T")},
                        {QStringLiteral("P_CDCIA"), QString()},      {QStringLiteral("P_TPROGR"), QStringLiteral("T")},
                        {QStringLiteral("P_PROGR"), QString()},      {QStringLiteral("P_INI"), o.today.addMonths(-1)},
                        {QStringLiteral("P_FIM"), o.today},          {QStringLiteral("P_LISTASIT"), QStringLiteral("_P_C_G_")}};
    QVERIFY(!kdr::ReportRunner::run(db, good, params).rows.isEmpty());
    // Setting the name to itself needs the right to write but changes no data, so the later tests
    // still find the branches as they were.
    QSqlQuery write(db);
    QVERIFY2(write.exec(QStringLiteral("UPDATE FILIAL SET NMFILIAL = NMFILIAL WHERE CDFILIAL = '0001'")),
             qPrintable(write.lastError().text()));
}

void TestEngines::unreachable_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("field"); // what is wrong
    QTest::addColumn<QString>("messagePart");

    // Uses the servers alone, since a port, a database name on a server and a password mean
    // nothing for a SQLite file.
    perEngine(serverEngines(), [](const QString &, auto row) {
        row("no server on the port") << QStringLiteral("port") << QStringLiteral("127.0.0.1:1/");
        row("database that does not exist") << QStringLiteral("database") << QStringLiteral("não_existe");
        row("wrong password") << QStringLiteral("password") << QStringLiteral("Verifique");
    });
}

void TestEngines::unreachable()
{
    // With no rows in its table the function is still called once, without data. The skip
    // therefore has to come before the first QFETCH.
    if (serverEngines().isEmpty())
        QSKIP("KDR_TEST_ENGINES lists no database server");
    QFETCH(QString, engine);
    QFETCH(QString, field);
    QFETCH(QString, messagePart);

    // Starts from settings that work and spoils one of them, so the failure can be put down to
    // that field.
    kdr::DbSettings s = serverSettings(engine);
    if (field == QLatin1String("port")) {
        s.host = QStringLiteral("127.0.0.1");
        s.port = 1;
    } else if (field == QLatin1String("database")) {
        // Firebird names a database by its file, so it gets a path where PostgreSQL gets a plain
        // name.
        s.database = engine == QLatin1String("firebird") ? QStringLiteral("/tmp/não_existe.fdb")
                                                         : QStringLiteral("não_existe");
    } else {
        qputenv("TST_ENGINES_WRONG_PASSWORD", "senha errada");
        s.passwordEnv = QStringLiteral("TST_ENGINES_WRONG_PASSWORD");
    }
    const QString name = QStringLiteral("tst_engines_unreachable");
    try {
        kdr::Database::open(s, name);
        QFAIL("open should have failed");
    } catch (const kdr::Exception &e) {
        QVERIFY2(e.message().contains(messagePart), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("Não foi possível conectar ao banco de dados")),
                 qPrintable(e.message()));
        // The message may say where to look, but must not repeat the password that was tried.
        QVERIFY2(!e.message().contains(QStringLiteral("senha errada")), qPrintable(e.message()));
    }
    // A failed open has to remove the connection's name again. The next row opens under the same
    // one.
    QVERIFY(!QSqlDatabase::contains(name));
}

void TestEngines::lostConnection_data()
{
    QTest::addColumn<QString>("engine");
    perEngine(serverEngines(), [](const QString &, auto row) { row("connection ended by the server"); });
}

// Uses two sessions on one server: the shared connection ends the other, called victim, which then
// has to report the loss and be able to connect again.
void TestEngines::lostConnection()
{
    if (serverEngines().isEmpty())
        QSKIP("KDR_TEST_ENGINES lists no database server");
    QFETCH(QString, engine);

    QSqlDatabase db = connection(engine);
    QVERIFY2(db.isOpen(), qPrintable(m_openFailures.value(engine)));
    const bool firebird = engine == QLatin1String("firebird");
    const QString name = QStringLiteral("tst_engines_lost");
    const QString before = firstColumn(run(engine, kBranchCheck, {{QStringLiteral("P_CDFILIAL"), QStringLiteral("0001")}}))
                               .join(QString());
    {
        // The block ends the queries and connection objects before Database::close(name) is called
        // below, since Qt expects nothing to use a connection that is being removed.
        QSqlDatabase victim = kdr::Database::open(serverSettings(engine), name);
        QSqlQuery who(victim);
        // Asks the server for its own number for this session, which the other connection needs in
        // order to end it.
        QVERIFY(who.exec(firebird ? QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")
                                  : QStringLiteral("SELECT pg_backend_pid()")));
        QVERIFY(who.next());
        const QVariant id = who.value(0);
        who.finish();

        // The server ends the session, as an administrator or a restart would.
        QSqlQuery end(db);
        // Firebird ends a session when its row is deleted from the monitoring table, PostgreSQL
        // through a function call. Both take the number as their one positional parameter.
        QVERIFY(end.prepare(firebird ? QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?")
                                     : QStringLiteral("SELECT pg_terminate_backend(?)")));
        end.addBindValue(id);
        QVERIFY2(end.exec(), qPrintable(end.lastError().text()));
        end.finish();

        QSqlQuery q(victim);
        // The first statement after the loss has to fail. A silent reconnection that ran the
        // update would change the branch's name for all later tests.
        const bool ran = q.exec(QStringLiteral("UPDATE FILIAL SET NMFILIAL = 'Alterada' WHERE CDFILIAL = '0001'"));
        QVERIFY(!ran);
        const QString message = kdr::Database::failureMessage(victim, q.lastError());
        QVERIFY2(message.contains(QStringLiteral("foi perdida")), qPrintable(message));
        // The message also has to say which database was lost, in the words that describe() uses.
        QVERIFY2(message.contains(kdr::Database::describe(victim)), qPrintable(message));

        // Once the connection is closed (the application server closes it when it sees it
        // lost), the next reopenIfReplaced connects again with the same settings.
        victim.close();
        // Only the name is passed, so the settings have to be remembered from the first open.
        QSqlDatabase again = kdr::Database::reopenIfReplaced(name);
        QVERIFY(again.isOpen());
        QSqlQuery count(again);
        QVERIFY2(count.exec(QStringLiteral("SELECT COUNT(*) FROM FILIAL")) && count.next(),
                 qPrintable(count.lastError().text()));
        QVERIFY(count.value(0).toInt() > 0);
    }
    kdr::Database::close(name);
    // Nothing changed, and the other connection goes on.
    QCOMPARE(firstColumn(run(engine, kBranchCheck, {{QStringLiteral("P_CDFILIAL"), QStringLiteral("0001")}})).join(QString()),
             before);
}

void TestEngines::passwordSources_data()
{
    QTest::addColumn<QString>("source"); // "env", "unset env", "file", "open file" or "folder"
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected"); // the password, or a part of the message

    // The content has a blank, a digit and an accent, and has to come back unchanged.
    QTest::newRow("environment variable") << "env" << QByteArray("s3nh@ com espaço") << "s3nh@ com espaço";
    QTest::newRow("unset environment variable") << "unset env" << QByteArray() << "não está definida";
    // The line ends with a carriage return and a newline; both have to go, and so does the second
    // line, leaving "segredo".
    QTest::newRow("owner-only file, first line") << "file" << QByteArray("segredo\r\nresto\n") << "segredo";
    QTest::newRow("file others may read is refused") << "open file" << QByteArray("segredo\n") << "chmod 600";
    QTest::newRow("a folder is refused") << "folder" << QByteArray() << "é uma pasta";
}

void TestEngines::passwordSources()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);

    kdr::DbSettings s;
    s.driver = QStringLiteral("postgres");
    // Matches both "env" and "unset env"; the inner test then sets the variable or removes it, so
    // nothing left from an earlier row can be read.
    if (source.endsWith(QLatin1String("env"))) {
        s.passwordEnv = QStringLiteral("TST_ENGINES_PASSWORD");
        if (source == QLatin1String("env"))
            qputenv("TST_ENGINES_PASSWORD", content);
        else
            qunsetenv("TST_ENGINES_PASSWORD");
    } else if (source == QLatin1String("folder")) {
        // The test's own folder serves as a path that exists but is not a file.
        s.passwordFile = m_dir.path();
    } else {
        s.passwordFile = m_dir.filePath(QStringLiteral("senha"));
        const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // The rows differ in one permission: the owner may read and write in both, and the group
        // may also read in the refused one.
        writeFile(s.passwordFile, content, source == QLatin1String("file") ? owner : owner | QFileDevice::ReadGroup);
    }
    // The two sources that should give a password; the others must end in the exception below,
    // with "expected" as a part of its message.
    const bool refused = source != QLatin1String("env") && source != QLatin1String("file");
    try {
        const QString password = kdr::DbPassword::read(s);
        QVERIFY2(!refused, "the password should have been refused");
        QCOMPARE(password, expected);
    } catch (const kdr::Exception &e) {
        QVERIFY2(refused, qPrintable(e.message()));
        QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        // The refused file does hold "segredo", and the message must not give it away.
        QVERIFY(!e.message().contains(QStringLiteral("segredo")));
    }
}

// Starts the tests with a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestEngines)
#include "tst_engines.moc"

