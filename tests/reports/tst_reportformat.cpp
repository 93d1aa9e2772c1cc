/*
 * Checks how a report value becomes text: in a CSV for programs, in a CSV for a spreadsheet, on
 * the page and in an XLSX cell. Most tests hand one value and a throwaway column straight to
 * ReportFormat; the last two write a whole file through ReportOutput and compare what comes back.
 * Every test method runs once per row of the _data method of the same name, so the column names
 * and types there must match its QFETCH lines. The page style lives outside the test object, so
 * the test that changes it has to put it back.
 */
#include "reportfixture.h"

#include "reports/reportformat.h"
#include "reports/reportoutput.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using kdr::ReportColumn;
namespace ReportFormat = kdr::ReportFormat;

// Lets a QVariant carry the format, which the tables need for addColumn and QFETCH. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(ReportColumn::Format)

namespace {

// Only the format and the decimals vary between rows. The field name is a filler, as the value is
// passed beside the column and not looked up by name.
ReportColumn column(ReportColumn::Format format, int decimals = 0)
{
    ReportColumn c;
    c.field = QStringLiteral("X");
    c.format = format;
    c.decimals = decimals;
    return c;
}

} // namespace

class TestReportFormat : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots through the meta object and runs them in the order declared; a
    // _data slot only feeds its partner and is not run as a test of its own.
    void csvField_data();
    void csvField();
    void values_data();
    void values();
    void localValues_data();
    void localValues();
    void pageFollowsTheHost_data();
    void pageFollowsTheHost();
    void csvFileRoundTrips_data();
    void csvFileRoundTrips();
    void xlsxTextsStayTexts_data();
    void xlsxTextsStayTexts();
};

void TestReportFormat::csvField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "Filial Campinas" << "Filial Campinas";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("comma") << "Silva, José" << "\"Silva, José\"";
    QTest::newRow("quote") << "Caixa \"d'água\"" << "\"Caixa \"\"d'água\"\"\"";
    // Four quotes come out: one opens the field, two stand for the quote itself and one closes it.
    QTest::newRow("only a quote") << "\"" << "\"\"\"\"";
    QTest::newRow("line feed") << "linha 1\nlinha 2" << "\"linha 1\nlinha 2\"";
    QTest::newRow("carriage return") << "a\rb" << "\"a\rb\"";
    // Only a comma, a quote, a line feed or a carriage return brings quotes here. A semicolon
    // splits fields only in the local style, which the file test further down covers.
    QTest::newRow("semicolon and apostrophe stay bare") << "a;b'c" << "a;b'c";
    QTest::newRow("spaces kept") << "  recuo " << "  recuo ";
}

void TestReportFormat::csvField()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ReportFormat::csvField(text), expected);
}

void TestReportFormat::values_data()
{
    // Each row gives one value with both of its forms: "csv" for programs, with a decimal point
    // and no grouping, and "page" in the default style, Portuguese numbers and day-first dates.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<ReportColumn::Format>("format");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("page");

    using F = ReportColumn::Format;
    QTest::newRow("thousands and decimals") << QVariant(1234.5) << F::Number << 2 << "1234.50" << "1.234,50";
    QTest::newRow("millions") << QVariant(1234567.891) << F::Number << 2 << "1234567.89" << "1.234.567,89";
    QTest::newRow("negative") << QVariant(-1234.5) << F::Number << 2 << "-1234.50" << "-1.234,50";
    // At two decimals this rounds to zero, and the sign must go with it: a sum of doubles that
    // ends a hair below zero would otherwise print as "-0.00".
    QTest::newRow("sum just below zero") << QVariant(-1e-12) << F::Number << 2 << "0.00" << "0,00";
    QTest::newRow("integer count") << QVariant(qlonglong(12000)) << F::Number << 0 << "12000" << "12.000";
    // A number may arrive as text with a decimal point; it is read as a number first, so the page
    // still gets its comma.
    QTest::newRow("numeric handed over as text") << QVariant("350.25") << F::Number << 2 << "350.25" << "350,25";
    // Null stays an empty field. Writing "0.00" would make a missing value look like a real zero.
    QTest::newRow("null number") << QVariant() << F::Number << 2 << "" << "";
    // The CSV keeps the seconds and joins date and time with "T"; the page stops at the minutes.
    QTest::newRow("stored date-time text") << QVariant("2026-12-18 08:30:00") << F::DateTime << 0
                                           << "2026-12-18T08:30:00" << "18/12/2026 08:30";
    QTest::newRow("date-time text with T") << QVariant("2026-01-05T23:59:59") << F::DateTime << 0
                                           << "2026-01-05T23:59:59" << "05/01/2026 23:59";
    QTest::newRow("date-time text with fraction") << QVariant("2026-12-18 08:30:15.250") << F::DateTime << 0
                                                  << "2026-12-18T08:30:15" << "18/12/2026 08:30";
    QTest::newRow("date-time text without seconds") << QVariant("2026-12-18 08:30") << F::DateTime << 0
                                                    << "2026-12-18T08:30:00" << "18/12/2026 08:30";
    // A missing time counts as midnight, so a date-time column has the same form in each of its
    // rows that holds a date.
    QTest::newRow("date-only text in a date-time column") << QVariant("2026-12-18") << F::DateTime << 0
                                                          << "2026-12-18T00:00:00" << "18/12/2026 00:00";
    // Text that cannot be read as a real date passes through unchanged in both forms, neither
    // blanked nor moved on to 2 March.
    QTest::newRow("impossible day shows as is") << QVariant("2026-02-30") << F::Date << 0 << "2026-02-30"
                                                << "2026-02-30";
    QTest::newRow("hour out of range shows as is") << QVariant("2026-02-03 25:00:00") << F::DateTime << 0
                                                   << "2026-02-03 25:00:00" << "2026-02-03 25:00:00";
    // The column's format decides, not the value: the time is dropped although the text holds one.
    QTest::newRow("date column from date-time text") << QVariant("2026-12-18 08:30:00") << F::Date << 0
                                                     << "2026-12-18" << "18/12/2026";
    QTest::newRow("date value") << QVariant(QDate(2026, 2, 28)) << F::Date << 0 << "2026-02-28" << "28/02/2026";
    QTest::newRow("date-time value") << QVariant(QDateTime(QDate(2026, 3, 1), QTime(7, 5)))
                                     << F::DateTime << 0 << "2026-03-01T07:05:00" << "01/03/2026 07:05";
    QTest::newRow("not a date shows as is") << QVariant("a definir") << F::Date << 0 << "a definir" << "a definir";
    QTest::newRow("text keeps leading zeros") << QVariant("0001") << F::Text << 0 << "0001" << "0001";
    // A spreadsheet runs a cell starting with these as a formula; the page shows the text as is.
    QTest::newRow("formula text") << QVariant("=HYPERLINK(\"http://x\",\"y\")") << F::Text << 0
                                  << "'=HYPERLINK(\"http://x\",\"y\")" << "=HYPERLINK(\"http://x\",\"y\")";
    QTest::newRow("plus text") << QVariant("+55 11 5555") << F::Text << 0 << "'+55 11 5555" << "+55 11 5555";
    // The apostrophe depends on the value being text. A true negative number, such as -1234.5
    // above, keeps a bare minus so that it can still be added up.
    QTest::newRow("minus text") << QVariant("-2+3") << F::Text << 0 << "'-2+3" << "-2+3";
    QTest::newRow("at text") << QVariant("@SUM(A1)") << F::Text << 0 << "'@SUM(A1)" << "@SUM(A1)";
    // A leading tab or carriage return gets the apostrophe as well, even though the "=" is only
    // the second character.
    QTest::newRow("tab first") << QVariant("\t=1") << F::Text << 0 << "'\t=1" << "\t=1";
    QTest::newRow("carriage return first") << QVariant("\r=1") << F::Text << 0 << "'\r=1" << "\r=1";
    QTest::newRow("formula later in the text stays") << QVariant("a=b") << F::Text << 0 << "a=b" << "a=b";
    // A number or date column gives no exemption: a value that fails to parse falls back to text,
    // and the CSV then guards it like any other text.
    QTest::newRow("formula in a number column") << QVariant("=1+1") << F::Number << 2 << "'=1+1" << "=1+1";
    QTest::newRow("formula in a date column") << QVariant("@agora") << F::Date << 0 << "'@agora" << "@agora";
}

void TestReportFormat::values()
{
    QFETCH(QVariant, value);
    QFETCH(ReportColumn::Format, format);
    QFETCH(int, decimals);
    QFETCH(QString, csv);
    QFETCH(QString, page);
    // No style is passed, so this is the form for programs. The display call below relies on the
    // default page style being in force.
    QCOMPARE(ReportFormat::csv(value, column(format, decimals)), csv);
    QCOMPARE(ReportFormat::display(value, column(format, decimals)), page);
}

// The page writes numbers in the host's language and dates in its short date format, as the
// screen that asked for the report shows them.
void TestReportFormat::pageFollowsTheHost_data()
{
    using F = ReportColumn::Format;
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("dateFormat");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<ReportColumn::Format>("format");
    QTest::addColumn<QString>("page");
    // 2147.375 is exact in binary, so the third decimal is a true half and not a rounding
    // accident; it goes up to 38 in both languages.
    QTest::newRow("pt_BR number") << "pt_BR" << "dd/MM/yyyy" << QVariant(2147.375) << F::Number << "2.147,38";
    QTest::newRow("en number") << "en" << "dd/MM/yyyy" << QVariant(2147.375) << F::Number << "2,147.38";
    QTest::newRow("en negative zero") << "en" << "dd/MM/yyyy" << QVariant(-0.001) << F::Number << "0.00";
    // With the month first, 1 November reads 11/01. The time follows the host's date format as
    // hours and minutes.
    QTest::newRow("en, month first, stored date-time")
        << "en" << "MM/dd/yyyy" << QVariant("2026-11-01 07:30:00") << F::DateTime << "11/01/2026 07:30";
    QTest::newRow("pt_BR, ISO dates, stored date")
        << "pt_BR" << "yyyy-MM-dd" << QVariant("2026-11-01") << F::Date << "2026-11-01";
    QTest::newRow("two-digit years, a QDate") << "en" << "dd.MM.yy" << QVariant(QDate(2026, 3, 9)) << F::Date
                                              << "09.03.26";
    QTest::newRow("empty language is Portuguese, a bad format keeps the default")
        << "" << "dd//yyyy" << QVariant(1234.5) << F::Number << "1.234,50";
}

void TestReportFormat::pageFollowsTheHost()
{
    QFETCH(QString, language);
    QFETCH(QString, dateFormat);
    QFETCH(QVariant, value);
    QFETCH(ReportColumn::Format, format);
    QFETCH(QString, page);
    // Set up before the style changes, because a failing QCOMPARE returns from the method at once.
    // Without the guard, one failure here would leave a foreign style behind for later display
    // calls.
    const auto restore = qScopeGuard([] { ReportFormat::setPageStyle({}); });
    ReportFormat::setPageStyle(ReportFormat::PageStyle::local(language, dateFormat));
    // Two decimals go to every row, dates included, where they leave no trace in the expected
    // text.
    QCOMPARE(ReportFormat::display(value, column(format, 2)), page);
}

// A CSV for a spreadsheet set up for the host's language reads back as the values shown.
void TestReportFormat::localValues_data()
{
    using F = ReportColumn::Format;
    QTest::addColumn<QString>("language");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<ReportColumn::Format>("format");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("csv");

    // Only the decimal sign follows the language. Thousands are not grouped, so 1234.5 becomes
    // "1234,50" and not the page's "1.234,50".
    QTest::newRow("decimal comma") << "pt_BR" << QVariant(1234.5) << F::Number << 2 << "1234,50";
    QTest::newRow("negative keeps its sign") << "pt_BR" << QVariant(-3.25) << F::Number << 2 << "-3,25";
    QTest::newRow("whole number") << "pt_BR" << QVariant(42) << F::Number << 0 << "42";
    QTest::newRow("stored date") << "pt_BR" << QVariant("2026-12-18") << F::Date << 0 << "2026-12-18";
    // Dates stay in ISO order in this style too, but a space replaces the "T" and seconds that are
    // zero are left out.
    QTest::newRow("stored date and time") << "pt_BR" << QVariant("2026-12-18 08:30:00") << F::DateTime << 0
                                          << "2026-12-18 08:30";
    QTest::newRow("seconds are kept") << "pt_BR" << QVariant("2026-12-18 08:30:15") << F::DateTime << 0
                                      << "2026-12-18 08:30:15";
    // A QDate has no time, so none is made up, even in a date-time column.
    QTest::newRow("date value") << "pt_BR" << QVariant(QDate(2026, 3, 1)) << F::DateTime << 0 << "2026-03-01";
    // No form of a code keeps its zeros in every spreadsheet's default import (the text
    // formula ="0001" breaks two of them): it goes as it is; the XLSX keeps it a text.
    QTest::newRow("code as it is") << "pt_BR" << QVariant("0001") << F::Text << 0 << "0001";
    QTest::newRow("plain number text as it is") << "pt_BR" << QVariant("317") << F::Text << 0 << "317";
    QTest::newRow("formula stays a text") << "pt_BR" << QVariant("=HYPERLINK(\"x\")") << F::Text << 0
                                          << "'=HYPERLINK(\"x\")";
    // "-x" is not a number, so it takes the text path and gets the apostrophe, while -3.25 above
    // keeps its bare minus.
    QTest::newRow("not a number in a number column") << "pt_BR" << QVariant("-x") << F::Number << 2 << "'-x";
    QTest::newRow("English point") << "en_US" << QVariant(1234.5) << F::Number << 2 << "1234.50";
    QTest::newRow("English dates ISO too") << "en_US" << QVariant("2026-12-18 08:30:00") << F::DateTime << 0
                                           << "2026-12-18 08:30";
}

void TestReportFormat::localValues()
{
    QFETCH(QString, language);
    QFETCH(QVariant, value);
    QFETCH(ReportColumn::Format, format);
    QFETCH(int, decimals);
    QFETCH(QString, csv);
    QCOMPARE(ReportFormat::csv(value, column(format, decimals), ReportFormat::CsvStyle::local(language)), csv);
}

// The whole file: group fields first, label header, CRLF, fields a reader gets back intact;
// RFC 4180 for programs, or the spreadsheet's form of the language.
void TestReportFormat::csvFileRoundTrips_data()
{
    // The language picks the style, and head and firstRow are the exact bytes expected, from a
    // byte order mark, if any, to the CRLF.
    QTest::addColumn<QString>("language"); // empty: RFC 4180
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("firstRow");

    QTest::newRow("RFC 4180") << "" << QByteArray("G,Nome,Data,Valor\r\n")
                              << QByteArray("01,\"Conceição, \"\"Ltda\"\"\r\nfilial\",2026-12-18,10.50\r\n");
    // Every head but the first quoted, a decimal comma quoted where commas split too.
    QTest::newRow("spreadsheet in Portuguese")
        << "pt_BR" << QByteArray("\xEF\xBB\xBFG;\"Nome\";\"Data\";\"Valor\"\r\n")
        << QByteArray("01;\"Conceição, \"\"Ltda\"\"\r\nfilial\";2026-12-18;\"10,50\"\r\n");
    // The three bytes in front are the UTF-8 byte order mark, which tells a spreadsheet the
    // encoding. The escape ends there only because "G" is no hex digit; a head starting with A to
    // F would be swallowed by it. With a decimal point, 10.50 needs no quotes.
    QTest::newRow("spreadsheet in English") << "en_US" << QByteArray("\xEF\xBB\xBFG,\"Nome\",\"Data\",\"Valor\"\r\n")
                                            << QByteArray("01,\"Conceição, \"\"Ltda\"\"\r\nfilial\",2026-12-18,10.50\r\n");
}

void TestReportFormat::csvFileRoundTrips()
{
    QFETCH(QString, language);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, firstRow);
    QTemporaryDir dir;
    const kdr::ReportDefinition def = reportfixture::loadSmall(dir);
    kdr::ReportData data;
    // The values of a row are matched to these names by position. The heads in the file come from
    // the definition's labels instead, except for the group field, which shows its own name.
    data.columnNames = {"G", "A", "D", "N"};
    // A group code with a leading zero, a text with a comma, a quote and a line end.
    data.rows.append({"01", "Conceição, \"Ltda\"\r\nfilial", "2026-12-18 00:00:00", 10.5});
    // Three nulls after the group code must still give three separators, so the row ends up as
    // "2,,," and keeps its four fields.
    data.rows.append({"2", QVariant(), QVariant(), QVariant()});
    const QString path = dir.filePath("out.csv");
    kdr::ReportOutput::writeCsv(def, data, path,
                                language.isEmpty() ? ReportFormat::CsvStyle::rfc4180()
                                                   : ReportFormat::CsvStyle::local(language));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Only the Portuguese head holds a semicolon, so the head itself tells which separator the
    // last row needs.
    const QByteArray separator = head.contains(';') ? ";" : ",";
    // Compares the file to the last byte, so an added total, a missing final line end or a stray
    // blank line fails too.
    QCOMPARE(bytes, head + firstRow + "2" + separator + separator + separator + "\r\n");
    // Only the form for programs is read back through the fixture's reader. It must find three
    // records, the head and two rows, although the line end inside the quoted name adds a fourth
    // physical line.
    if (language.isEmpty()) {
        bool ok = false;
        const QList<QStringList> records = reportfixture::readCsv(path, &ok);
        QVERIFY(ok);
        QCOMPARE(records.size(), 3);
        QCOMPARE(records[1], (QStringList{"01", "Conceição, \"Ltda\"\r\nfilial", "2026-12-18", "10.50"}));
    }
}

// Whatever a text holds, the spreadsheet holds it as that text: never a formula or a number.
void TestReportFormat::xlsxTextsStayTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("read"); // what a reader gets back
    QTest::newRow("formula") << "=HYPERLINK(\"http://x\")" << "=HYPERLINK(\"http://x\")";
    QTest::newRow("code with zeros") << "0001" << "0001";
    // Checks that the text is escaped once on writing and undone once on reading: "&amp;" must not
    // shrink to "&".
    QTest::newRow("markup") << "<b>&amp;</b>" << "<b>&amp;</b>";
    // XML cannot hold it: the format's escape stands for it (a spreadsheet shows the character).
    QTest::newRow("control character") << QStringLiteral("a\x01" "b") << QStringLiteral("a_x0001_b");
    // A spreadsheet cell holds at most 32,767 characters, so the rest of the 40,000 is cut. In the
    // row above, the literal is split because "\x01b" would be read as a single escape, "b" being
    // a hex digit.
    QTest::newRow("longer than a cell holds") << QString(40000, u'x') << QString(32767, u'x');
}

void TestReportFormat::xlsxTextsStayTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, read);
    if (!reportfixture::haveXlsxReader())
        QSKIP("Python's openpyxl (python3-openpyxl) is needed to read the spreadsheet back");
    QTemporaryDir dir;
    const kdr::ReportDefinition def = reportfixture::loadSmall(dir);
    kdr::ReportData data;
    data.columnNames = {"G", "A", "D", "N"};
    // The text under test goes into field A, the second column, behind the group code.
    data.rows.append({"1", text, "2026-12-18", 1.0});
    const QString path = dir.filePath("out.xlsx");
    kdr::ReportOutput::writeXlsx(def, data, {}, path);
    QString error;
    const QJsonObject book = reportfixture::xlsxContents(path, &error);
    // An empty object means that the file could not be read back; the reader's own message then
    // explains the failure.
    QVERIFY2(!book.isEmpty(), qPrintable(error));
    // Row 0 holds the heads, so row 1 is the only data row, and cell 1 is field A. The type is
    // checked apart from the value, since a formula cell could carry the very same characters.
    const QJsonObject cell = book.value("sheets").toArray().at(0).toObject().value("rows").toArray().at(1).toArray().at(1).toObject();
    QCOMPARE(cell.value("t").toString(), QStringLiteral("s"));
    QCOMPARE(cell.value("v").toString(), read);
}

// Runs without a GUI application, so nothing called from here may need fonts, widgets or a
// display.
QTEST_GUILESS_MAIN(TestReportFormat)
#include "tst_reportformat.moc"
