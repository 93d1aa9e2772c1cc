/*
 * Checks how report definitions are read from JSON: which parameter names a SQL text holds, what a
 * loaded definition carries, which faults are refused and with what message, and how a folder of
 * definitions is listed. Apart from the parameter name rows and the shipped definitions, the tests
 * write their files into a QTemporaryDir of their own and share no state. Faulty input is made by
 * replacing bytes in the fixture's small valid definition, so these tests depend on that text's
 * exact spelling and spacing. The expected message fragments are the Portuguese texts the loader
 * reports.
 */
#include "reportfixture.h"

#include "core/exception.h"
#include "reports/reportdefinition.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using kdr::ReportColumn;
using kdr::ReportDefinition;

// Qt Test runs the private slots as tests, except that a slot ending in _data only fills the table
// for the slot of the same name, which then runs once per row. Renaming one of such a pair without
// the other breaks the link.
class TestReportDefinition : public QObject
{
    Q_OBJECT

private slots:
    void parameterNames_data();
    void parameterNames();
    void loadsColumnsAndGroups();
    void rejectsBadDefinition_data();
    void rejectsBadDefinition();
    void missingFileSaysSo();
    void picksDialectText_data();
    void picksDialectText();
    void listsDirectorySortedByCode();
    void listingReportsUnreadableFiles();
    void fileBeyondTheBound_data();
    void fileBeyondTheBound();
    void shippedDefinitionsLoad();
};

void TestReportDefinition::parameterNames_data()
{
    // Columns must be added before the first row, and each row streams its values in this order.
    // The names and types must match the QFETCH lines of the test.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("plain, in order") << "SELECT * FROM T WHERE A = :P_B AND C = :P_A"
                                     << QStringList{"P_B", "P_A"};
    // P_X stands before and after P_Y; the list keeps the place of its first appearance, giving
    // P_X, P_Y.
    QTest::newRow("repeat listed once") << "WHERE A = :P_X OR :P_X IS NULL OR B = :P_Y AND :P_X = 1"
                                        << QStringList{"P_X", "P_Y"};
    QTest::newRow("inside string literal") << "WHERE A = ':P_NO' AND B = :P_YES"
                                           << QStringList{"P_YES"};
    // The two quotes in it''s stand for one quote inside the literal. A scan that took the first
    // as the end and went on as plain SQL would list P_NO.
    QTest::newRow("doubled quote in literal") << "WHERE A = 'it''s :P_NO' AND B = :P_YES"
                                              << QStringList{"P_YES"};
    QTest::newRow("quoted identifier") << "SELECT \"A:P_NO\" FROM T WHERE B = :P_YES"
                                       << QStringList{"P_YES"};
    // The line end closes the comment, so the parameter on the second line counts again.
    QTest::newRow("line comment") << "SELECT 1 -- :P_NO here\nFROM T WHERE B = :P_YES"
                                  << QStringList{"P_YES"};
    QTest::newRow("line comment at the end") << "SELECT :P_YES -- :P_NO" << QStringList{"P_YES"};
    QTest::newRow("block comment") << "SELECT /* :P_NO\n :P_NO2 */ :P_YES FROM T"
                                   << QStringList{"P_YES"};
    QTest::newRow("unclosed block comment") << "SELECT :P_YES /* :P_NO" << QStringList{"P_YES"};
    // A double colon is a cast, not the start of a parameter: D::date gives nothing, and
    // :P_INI::date gives P_INI without a second name "date".
    QTest::newRow("postgres cast") << "WHERE D::date = :P_INI::date AND X = :P_FIM::text"
                                   << QStringList{"P_INI", "P_FIM"};
    QTest::newRow("next to parentheses and operators") << "PARAM(:P_A)X WHERE (:P_B||:P_C)"
                                                       << QStringList{"P_A", "P_B", "P_C"};
    // A digit may stand in a name after its first character, and the case of the letters is kept
    // as written.
    QTest::newRow("digits and lower case") << "WHERE a = :p1 AND b = :P_2x" << QStringList{"p1", "P_2x"};
    // Three colons that start no name: one inside a literal, one followed by a space, one followed
    // by a digit.
    QTest::newRow("colon not followed by a name") << "SELECT ':' , 1 : 2, :1" << QStringList{};
    QTest::newRow("minus is not a comment alone") << "SELECT 5 - :P_A - 1" << QStringList{"P_A"};
    QTest::newRow("no parameters") << "SELECT * FROM FILIAL" << QStringList{};
}

void TestReportDefinition::parameterNames()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, expected);
    QCOMPARE(ReportDefinition::parameterNames(sql), expected);
}

void TestReportDefinition::loadsColumnsAndGroups()
{
    QTemporaryDir dir;
    // The raw string is one whole JSON member, which the fixture places among the definition's
    // own.
    const ReportDefinition def = reportfixture::loadSmall(dir, R"("orientation": "landscape")");
    QCOMPARE(def.code(), QStringLiteral("TST001"));
    QCOMPARE(def.orientation(), ReportDefinition::Orientation::Landscape);
    QCOMPARE(def.columns().size(), 3);
    // The written width "22mm" is split into the number 22 and the unit millimetres.
    const ReportColumn &date = def.columns().at(1);
    QCOMPARE(date.unit, ReportColumn::Unit::Millimetres);
    QCOMPARE(date.width, 22.0);
    QCOMPARE(date.format, ReportColumn::Format::Date);
    QCOMPARE(date.alignment, Qt::Alignment(Qt::AlignLeft));
    const ReportColumn &number = def.columns().at(2);
    QCOMPARE(number.unit, ReportColumn::Unit::Characters);
    QCOMPARE(number.decimals, 2);
    QCOMPARE(number.alignment, Qt::Alignment(Qt::AlignRight)); // numbers default to the right
    QCOMPARE(def.groups().size(), 1);
    QCOMPARE(def.groups().at(0).fields, QStringList{"G"});
    // The columns come first in their own order, then the group field G, which is not a column but
    // must still come from the query.
    QCOMPARE(def.fieldsUsed(), (QStringList{"A", "D", "N", "G"}));
    // Lines are joined with a line end, so a "--" comment stops at its own line.
    QCOMPARE(def.sqlFor(QSqlDriver::SQLite), QStringLiteral("SELECT G, A, D, N FROM T\nORDER BY G"));
}

// Each row spoils one thing in a copy of the valid definition; changing a copy leaves "good" as it
// was. A replace that finds no match changes nothing, so after an edit to the fixture's text the
// row fails with "a bad definition was accepted".
void TestReportDefinition::rejectsBadDefinition_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");

    const QByteArray good = reportfixture::smallDefinition("TST001");
    QByteArray truncated = good;
    // Cutting the last 20 bytes loses the closing brace, so the parser fails at the end of the
    // text.
    truncated.chop(20);
    QTest::newRow("bad JSON gives its position") << truncated << "linha";
    QTest::newRow("not an object") << QByteArray("[1, 2]") << "objeto JSON";
    QByteArray noTitle = good;
    noTitle.replace("\"title\": \"Relatório Pequeno\",", "");
    QTest::newRow("missing title") << noTitle << "falta o campo \"title\"";
    QByteArray emptyTitle = good;
    // A title of two spaces counts as no title.
    emptyTitle.replace("\"Relatório Pequeno\"", "\"  \"");
    QTest::newRow("empty title") << emptyTitle << "\"title\"";
    QByteArray otherCode = good;
    // The file is still written as TST001.json, so the code inside no longer agrees with the file
    // name.
    otherCode.replace("\"TST001\"", "\"TST002\"");
    QTest::newRow("code differs from file name") << otherCode << "TST002";
    QByteArray noSql = good;
    // A text for one dialect does not replace the common one, which must be present.
    noSql.replace("\"SQL\":", "\"SQL_IB\":");
    QTest::newRow("no common SQL text") << noSql << "sql.SQL";
    QByteArray unknownDialect = good;
    // This also takes away the common text, but the message has to name the unknown key, which
    // leads straight to the mistake.
    unknownDialect.replace("\"SQL\":", "\"SQL_DB2\":");
    QTest::newRow("unknown dialect") << unknownDialect << "SQL_DB2";
    QByteArray sqlNotLines = good;
    sqlNotLines.replace("[\"SELECT G, A, D, N FROM T\", \"ORDER BY G\"]", "[1, 2]");
    QTest::newRow("sql lines not text") << sqlNotLines << "sql.SQL";
    QByteArray noColumns = good;
    // The message must quote the misspelt name itself; saying only that "columns" is missing would
    // not pass.
    noColumns.replace("\"columns\"", "\"kolumns\"");
    QTest::newRow("misspelt field") << noColumns << "kolumns";
    QByteArray badFormat = good;
    // Columns are counted from 1 in messages, so D, the second, is "coluna 2".
    badFormat.replace("\"format\": \"date\"", "\"format\": \"money\"");
    QTest::newRow("unknown format") << badFormat << "coluna 2";
    QByteArray badWidth = good;
    badWidth.replace("\"22mm\"", "\"wide\"");
    QTest::newRow("width not a size") << badWidth << "width";
    QByteArray zeroWidth = good;
    zeroWidth.replace("\"width\": 20", "\"width\": 0");
    QTest::newRow("zero width") << zeroWidth << "coluna 1";
    QByteArray badAlign = good;
    badAlign.replace("\"width\": 20", "\"width\": 20, \"align\": \"middle\"");
    QTest::newRow("unknown alignment") << badAlign << "align";
    QByteArray noField = good;
    // Without a field there is no name to report, so the message gives the column's position.
    noField.replace("\"field\": \"A\", ", "");
    QTest::newRow("column without field") << noField << "\"field\" na coluna 1";
    QByteArray twice = good;
    // Lower case "a" clashes with column A: field names are compared without regard to case.
    twice.replace("\"field\": \"D\"", "\"field\": \"a\"");
    QTest::newRow("field in two columns") << twice << "duas colunas";
    QByteArray textTotal = good;
    textTotal.replace("\"totals\": [\"N\"]", "\"totals\": [\"A\"]");
    QTest::newRow("total of a text column") << textTotal << "total A";
    QByteArray strayTotal = good;
    strayTotal.replace("\"totals\": [\"N\"]", "\"totals\": [\"X\"]");
    QTest::newRow("total not a column") << strayTotal << "total X";
    QByteArray emptyGroup = good;
    emptyGroup.replace("\"fields\": [\"G\"]", "\"fields\": []");
    QTest::newRow("group without fields") << emptyGroup << "nível de grupo 1";
    QByteArray badOrientation = good;
    // Puts a new member in front of the title; replace does not search the text it has just
    // inserted, so this happens once per match.
    badOrientation.replace("\"title\"", "\"orientation\": \"sideways\", \"title\"");
    QTest::newRow("unknown orientation") << badOrientation << "orientation";
    QTest::newRow("count not a flag") << reportfixture::smallDefinition("TST001", "\"count\": 3")
                                      << "count";
    QByteArray usesWhatItSkips = good;
    // The two edits contradict each other: the SQL uses :P_CDFILIAL while notApplied says the
    // filter is not applied. Either edit alone would not show this.
    usesWhatItSkips.replace("FROM T", "FROM T WHERE G = :P_CDFILIAL");
    usesWhatItSkips.replace("\"title\"", "\"notApplied\": [{\"filter\": \"Filial\", \"parameters\": [\"P_CDFILIAL\"]}], \"title\"");
    QTest::newRow("filter said not applied but used") << usesWhatItSkips << ":P_CDFILIAL";
    QTest::newRow("filter not applied without parameters")
        << reportfixture::smallDefinition("TST001", "\"notApplied\": [{\"filter\": \"Filial\"}]") << "parameters";
}

void TestReportDefinition::rejectsBadDefinition()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = reportfixture::writeFile(dir, "TST001.json", json);
    try {
        ReportDefinition::load(path);
        // Reached only when load returns normally; QFAIL records the failure and leaves the test.
        // An exception of another type is not caught here and fails the test too.
        QFAIL("a bad definition was accepted");
    } catch (const kdr::Exception &e) {
        // The message must tell which file is wrong as well as what is wrong in it, with the path
        // in the platform's own separators.
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
    }
}

void TestReportDefinition::missingFileSaysSo()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("KDR99999.json");
    try {
        ReportDefinition::load(path);
        QFAIL("a missing file was accepted");
    } catch (const kdr::Exception &e) {
        QVERIFY2(e.message().contains("KDR99999.json"), qPrintable(e.message()));
    }
}

void TestReportDefinition::picksDialectText_data()
{
    // The enum travels through the table as an int and is cast back in picksDialectText.
    QTest::addColumn<int>("engine"); // QSqlDriver::DbmsType
    QTest::addColumn<QString>("expected");
    QTest::newRow("firebird has its own") << int(QSqlDriver::Interbase) << "SELECT 'ib' FROM RDB$DATABASE";
    // SQL_ORACLE is present but an empty list, which counts as having no text of its own.
    QTest::newRow("oracle falls back when empty") << int(QSqlDriver::Oracle) << "SELECT 'common'";
    QTest::newRow("sqlite takes the common") << int(QSqlDriver::SQLite) << "SELECT 'common'";
}

void TestReportDefinition::picksDialectText()
{
    QFETCH(int, engine);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QByteArray json = reportfixture::smallDefinition("TST001");
    // The literals 'common' and 'ib' show which text was picked. Neither query returns G, A, D or
    // N, and the definition must still load: columns are not checked against the SELECT.
    json.replace("\"SQL\": [\"SELECT G, A, D, N FROM T\", \"ORDER BY G\"]",
                 "\"SQL\": [\"SELECT 'common'\"], \"SQL_IB\": [\"SELECT 'ib' FROM RDB$DATABASE\"], "
                 "\"SQL_ORACLE\": []");
    const ReportDefinition def = ReportDefinition::load(reportfixture::writeFile(dir, "TST001.json", json));
    QCOMPARE(def.sqlFor(QSqlDriver::DbmsType(engine)), expected);
}

void TestReportDefinition::listsDirectorySortedByCode()
{
    QTemporaryDir dir;
    // Written out of order so that the sorting shows; KDR40001 lies outside the prefix KDR315 and
    // must be left out.
    for (const char *code : {"KDR31503", "KDR31501", "KDR31502", "KDR40001"})
        reportfixture::writeFile(dir, QString(code) + ".json", reportfixture::smallDefinition(code));
    // Its content would not parse, so taking it for a definition would make the listing throw.
    reportfixture::writeFile(dir, "KDR31504.txt", "not a definition");
    // The extension in any case, as a copy from another system may carry it; a folder is none.
    reportfixture::writeFile(dir, "KDR31505.JSON", reportfixture::smallDefinition("KDR31505"));
    QVERIFY(QDir(dir.path()).mkdir("KDR31506.json"));
    // No problem list is passed, so an unreadable definition would throw here instead of being
    // skipped.
    const QList<ReportDefinition> found = ReportDefinition::listDirectory(dir.path(), "KDR315");
    QStringList codes;
    for (const ReportDefinition &def : found)
        codes.append(def.code());
    QCOMPARE(codes, (QStringList{"KDR31501", "KDR31502", "KDR31503", "KDR31505"}));
}

void TestReportDefinition::listingReportsUnreadableFiles()
{
    QTemporaryDir dir;
    reportfixture::writeFile(dir, "KDR31501.json", reportfixture::smallDefinition("KDR31501"));
    reportfixture::writeFile(dir, "KDR31502.json", "{ broken");

    QStringList problems;
    // With a list to fill, a broken file adds one message and the rest are still returned.
    const QList<ReportDefinition> found = ReportDefinition::listDirectory(dir.path(), "KDR315", &problems);
    QCOMPARE(found.size(), 1);
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems.first().contains("KDR31502.json"), qPrintable(problems.first()));

    // The same folder without the list: the broken file now ends the whole listing with an
    // exception. A folder that does not exist throws as well.
    QVERIFY_THROWS_EXCEPTION(kdr::Exception, ReportDefinition::listDirectory(dir.path(), "KDR315"));
    QVERIFY_THROWS_EXCEPTION(kdr::Exception, ReportDefinition::listDirectory(dir.filePath("none"), "KDR"));
}

void TestReportDefinition::fileBeyondTheBound_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    // Sparse: it costs no disk, but reading it whole would cost its size in memory.
    QTest::newRow("600 MB definition") << "large" << "passa de 1024 KiB e não foi lido";
    // The smallest size that must be refused: 1024 KiB is 1048576 bytes, so this file has 1048577.
    QTest::newRow("one byte over the bound") << "just over" << "passa de 1024 KiB e não foi lido";
    // Nobody writes to it: reading it would wait forever.
    QTest::newRow("a named pipe") << "fifo" << "não é um arquivo comum";
}

// Refused by its size or kind before it is read, when listed and when run; the others still list.
void TestReportDefinition::fileBeyondTheBound()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    reportfixture::writeFile(dir, "KDR31501.json", reportfixture::smallDefinition("KDR31501"));
    const QString path = dir.filePath("KDR31599.json");
    if (kind == QLatin1String("fifo")) {
        // Makes the pipe without opening it. Opening it to read would block until some process
        // opened it to write, so load has to look at the kind of file first.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else {
        QFile big(path);
        QVERIFY(big.open(QIODevice::WriteOnly));
        // The file starts with a valid definition and resize then extends it, to 629145600 bytes
        // or to one byte past the bound. The block ends before load is called, so the file is
        // closed by then.
        big.write(reportfixture::smallDefinition("KDR31599"));
        QVERIFY(big.resize(kind == QLatin1String("large") ? 600LL * 1024 * 1024 : ReportDefinition::maxFileBytes + 1));
    }
    try {
        ReportDefinition::load(path);
        QFAIL("the file was read");
    } catch (const kdr::Exception &e) {
        QVERIFY2(e.message().contains(path) && e.message().contains(message), qPrintable(e.message()));
    }
    QStringList problems;
    // Passing the list keeps the refused file from ending the listing, so the good definition
    // beside it can be checked.
    const QList<ReportDefinition> found = ReportDefinition::listDirectory(dir.path(), "KDR315", &problems);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().code(), QStringLiteral("KDR31501"));
    // A pipe is no file of the folder's list, so only the large files show up as problems there.
    QCOMPARE(problems.size(), kind == QLatin1String("fifo") ? 0 : 1);
    // The pipe row leaves the list empty, and first() must not be called on an empty list.
    if (!problems.isEmpty())
        QVERIFY2(problems.first().contains(message), qPrintable(problems.first()));
}

// Runs over the real definitions instead of the fixture's. KDR_REPORTS_DIR has to be defined as a
// string when this is compiled.
void TestReportDefinition::shippedDefinitionsLoad()
{
    QStringList problems;
    const QList<ReportDefinition> found =
        ReportDefinition::listDirectory(KDR_REPORTS_DIR, "KDR315", &problems);
    // Checked before the count, so that a definition that fails to load shows its own message.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    // A lower limit only, so adding reports does not break the test, while a wrong or empty folder
    // does.
    QVERIFY(found.size() >= 3);
    for (const ReportDefinition &def : found)
        QVERIFY2(def.code().startsWith("KDR315"), qPrintable(def.code()));
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc file is included
// after it because the Q_OBJECT class is declared in this source file and the generated code needs
// its full declaration.
QTEST_GUILESS_MAIN(TestReportDefinition)
#include "tst_reportdefinition.moc"
