/*
 * Runs the shipped reports on a demo SQLite database and checks the rows the filters select, the
 * CSV, PDF and XLSX files written from them, and what is left behind by failures, cancels and a
 * full disk. The connection and the definitions are opened once and shared by the tests. A data
 * row names only the parameters it changes; merged() and toParams() complete them for the runner
 * and the writers. Expected results come from separate queries or from reading the files back with
 * other tools, and a test is skipped where its tool is not installed.
 */
#include "reportfixture.h"

#include "core/exception.h"
#include "core/selectiontext.h"
#include "db/database.h"
#include "db/dialect.h"
#include "reports/reportcancelled.h"
#include "reports/reportdefinition.h"
#include "reports/reportformat.h"
#include "reports/reportoutput.h"
#include "reports/reportrunner.h"
#include "support/heldsqlite.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPrinter>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

using kdr::ReportColumn;
using kdr::ReportDefinition;
using kdr::ReportRunner;
using Params = QList<QPair<QString, QVariant>>;

namespace {

// The name is needed twice: to open the connection, and to close it once the last test has run.
const QString kConnection = QStringLiteral("tst_reportrun");

// Every parameter a screen report may use, at the values that select everything.
QVariantMap everything()
{
    // The branch is a null of string type, while the two lists are empty texts whose T flags say
    // that the list does not count. The situations are letters set between underscores, so "_P_"
    // picks just one of them.
    return {
        {"P_CDFILIAL", QVariant(QMetaType::fromType<QString>())},
        {"P_CDCIA", QString()},
        {"P_TCIA", "T"},
        {"P_PROGR", QString()},
        {"P_TPROGR", "T"},
        {"P_INI", QDate(2000, 1, 1)},
        {"P_FIM", QDate(2100, 12, 31)},
        {"P_LISTASIT", "_P_C_G_"},
    };
}

QVariantMap merged(const QVariantMap &overrides)
{
    // An override replaces the default of the same name, and a name without a default is added.
    // {P_CDFILIAL: "0001"} therefore changes the branch and leaves the other parameters selecting
    // everything.
    QVariantMap all = everything();
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        all.insert(it.key(), it.value());
    return all;
}

Params toParams(const QVariantMap &overrides)
{
    // The map is sorted by name, so the list comes out in that order, P_CDCIA first, and not in
    // the order the test wrote the overrides.
    const QVariantMap all = merged(overrides);
    Params params;
    for (auto it = all.begin(); it != all.end(); ++it)
        params.append({it.key(), it.value()});
    return params;
}

// Reading one CSV cell back as a value comparable with what the database returned.
bool cellMatches(const QString &cell, const QVariant &value, const ReportColumn &column)
{
    // A null is written as an empty cell, whatever the column's format.
    if (value.isNull())
        return cell.isEmpty();
    switch (column.format) {
    case ReportColumn::Format::Number: {
        bool ok = false;
        const double number = cell.toDouble(&ok);
        return ok && qAbs(number - value.toDouble()) < 0.005 && !cell.contains(u',');
    }
    case ReportColumn::Format::Date:
        // The database gives dates as text, so the first ten characters are the day: "2030-01-31
        // 00:00:00" is compared as "2030-01-31".
        return cell == value.toString().left(10);
    case ReportColumn::Format::DateTime:
        // "2030-01-31 08:30:00" is expected as "2030-01-31T08:30:00"; anything after the seconds
        // is left out.
        return cell == value.toString().left(19).replace(u' ', u'T');
    case ReportColumn::Format::Text:
        break;
    }
    return cell == value.toString();
}

} // namespace

// The tests share m_db and m_reports and only read through them. A test that has to change data
// opens a database of its own in another folder.
class TestReportRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void csvEqualsDirectQuery_data();
    void csvEqualsDirectQuery();
    void filtersSelectRows_data();
    void filtersSelectRows();
    void everyReportAppliesEveryFilter_data();
    void everyReportAppliesEveryFilter();
    void pickOfThousandsOfKeys();
    void runFailsClearly_data();
    void runFailsClearly();
    void databaseInUse();
    void progressCancels();
    void pdfHoldsTitleAndRows_data();
    void pdfHoldsTitleAndRows();
    void piecedPdfEqualsOnePiece_data();
    void piecedPdfEqualsOnePiece();
    void cancelledPdfLeavesNoFile_data();
    void cancelledPdfLeavesNoFile();
    void printGivesTheSamePages();
    void fullDiskKeepsThePreviousFile_data();
    void fullDiskKeepsThePreviousFile();
    void xlsxReadsBackTyped_data();
    void xlsxReadsBackTyped();
    void xlsxDatesFollowTheLanguage_data();
    void xlsxDatesFollowTheLanguage();
    void streamedEqualsInMemory_data();
    void streamedEqualsInMemory();
    void dataChangedBetweenReadingsFails_data();
    void dataChangedBetweenReadingsFails();

private:
    ReportDefinition report(const QString &code) const;
    qint64 countWhere(const QString &condition, const QVariantList &values = {}) const;
    ReportDefinition writeDefinition(const QString &code, const QString &sql, const QString &field);

    // Holds the demo database and the files the tests write. File names are built from the report
    // code or the test's subject, so a later case may write over the file of an earlier one.
    QTemporaryDir m_dir;
    QSqlDatabase m_db;
    QList<ReportDefinition> m_reports;
};

void TestReportRun::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_db = reportfixture::openDemoDatabase(m_dir, kConnection);
    QVERIFY(m_db.isOpen());
    m_reports = ReportDefinition::listDirectory(KDR_REPORTS_DIR, "KDR315");
    // The tests ask for KDR31501, KDR31502 and KDR31503 by code.
    QVERIFY(m_reports.size() >= 3);
}

void TestReportRun::cleanupTestCase()
{
    // The member is a handle to the connection, and Qt warns when a connection is removed while a
    // handle to it remains. It is therefore emptied before the close.
    m_db = QSqlDatabase();
    kdr::Database::close(kConnection);
}

ReportDefinition TestReportRun::report(const QString &code) const
{
    for (const ReportDefinition &def : m_reports) {
        if (def.code() == code)
            return def;
    }
    // qFatal() ends the whole program, so there is no path that returns without a definition.
    // Tests can use the result unchecked.
    qFatal("report %s is not shipped", qPrintable(code));
}

// Counts the schedules straight from the table, without the report's SQL, which makes it an
// independent measure for the filters. The condition is pasted into the statement as it stands,
// and the values are bound to its question marks in order.
qint64 TestReportRun::countWhere(const QString &condition, const QVariantList &values) const
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM PROGSERV WHERE ") + condition);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    // A condition that does not run ends the program; returning 0 could pass for a correct count
    // of no rows.
    if (!q.exec() || !q.next())
        qFatal("count failed: %s", qPrintable(q.lastError().text()));
    return q.value(0).toLongLong();
}

ReportDefinition TestReportRun::writeDefinition(const QString &code, const QString &sql,
                                                const QString &field)
{
    // The SQL and the field go into the JSON without escaping, so they must not contain double
    // quotes or backslashes. The three values are replaced in one step, so a percent sign followed
    // by a digit in the SQL is not expanded again.
    const QByteArray json = QStringLiteral(R"({"code": "%1", "title": "Teste",
        "sql": {"SQL": ["%2"]}, "columns": [{"field": "%3", "label": "Campo"}]})")
                                .arg(code, sql, field)
                                .toUtf8();
    return ReportDefinition::load(reportfixture::writeFile(m_dir, code + ".json", json));
}

void TestReportRun::csvEqualsDirectQuery_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QVariantMap>("overrides");

    QTest::newRow("detailed, everything") << "KDR31501" << QVariantMap{};
    QTest::newRow("detailed, one branch, pending") << "KDR31501"
                                                   << QVariantMap{{"P_CDFILIAL", "0001"}, {"P_LISTASIT", "_P_"}};
    // Choosing companies takes both parameters: the flag N makes the list count, and the list
    // names them.
    QTest::newRow("detailed, two companies") << "KDR31501"
                                             << QVariantMap{{"P_TCIA", "N"},
                                                            {"P_CDCIA", kdr::SelectionText::encode({"0002", "0005"})}};
    QTest::newRow("summary, everything") << "KDR31502" << QVariantMap{};
    QTest::newRow("summary, letter branch") << "KDR31502" << QVariantMap{{"P_CDFILIAL", "SP01"}};
    QTest::newRow("registry") << "KDR31503" << QVariantMap{};
}

// Writes the report as CSV, then runs the same SQL directly and compares cell by cell. As both
// sides use the report's own SQL text, this covers the binding and the writing; whether the SQL
// selects the right rows is for filtersSelectRows() to show.
void TestReportRun::csvEqualsDirectQuery()
{
    QFETCH(QString, code);
    QFETCH(QVariantMap, overrides);
    const ReportDefinition def = report(code);
    const Params params = toParams(overrides);
    const kdr::ReportData data = ReportRunner::run(m_db, def, params);
    const QString path = m_dir.filePath(code + ".csv");
    kdr::ReportOutput::writeCsv(def, data, path);

    bool wellFormed = false;
    const QList<QStringList> csv = reportfixture::readCsv(path, &wellFormed);
    QVERIFY(wellFormed);
    // Every row carries its groups: their fields come first.
    const QList<ReportColumn> flat = def.flatColumns();
    // The report must have group fields beyond its own columns, or the check that they are written
    // would prove nothing.
    QVERIFY(flat.size() > def.columns().size());
    QStringList labels;
    for (const ReportColumn &column : flat)
        labels.append(column.label);
    // value(0) gives an empty list for an empty file, so the comparison fails in the normal way
    // instead of reading past the end.
    QCOMPARE(csv.value(0), labels);

    QSqlQuery direct(m_db);
    const QString sql = def.sqlFor(kdr::Dialect::engineOf(m_db));
    QVERIFY(direct.prepare(sql));
    const QVariantMap values = merged(overrides);
    // Only the parameters named in this SQL text are bound, since a report need not use every one
    // that the screen offers.
    for (const QString &name : ReportDefinition::parameterNames(sql))
        direct.bindValue(':' + name, values.value(name));
    QVERIFY2(direct.exec(), qPrintable(direct.lastError().text()));
    qsizetype line = 1;
    while (direct.next()) {
        QVERIFY2(line < csv.size(), "the CSV has fewer rows than the query");
        const QStringList &cells = csv.at(line);
        QCOMPARE(cells.size(), flat.size());
        for (int c = 0; c < flat.size(); ++c) {
            const ReportColumn &column = flat.at(c);
            // Looked up by field name, so the order of the fields in the SELECT does not matter.
            const QVariant value = direct.value(column.field);
            QVERIFY2(cellMatches(cells[c], value, column),
                     qPrintable(QStringLiteral("row %1, %2: CSV \"%3\", query \"%4\"")
                                    .arg(line).arg(column.field, cells[c], value.toString())));
        }
        ++line;
    }
    // The loop fails on a CSV that is too short; this catches one with rows left over.
    QCOMPARE(line, csv.size());
    // line ends one past the last row compared, so more than 2 means that at least two rows were
    // selected. The registry report is exempt.
    QVERIFY2(code == "KDR31503" || line > 2, "the case should select some rows");
}

void TestReportRun::filtersSelectRows_data()
{
    QTest::addColumn<QVariantMap>("overrides");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QVariantList>("values");

    // The condition is the same choice written by hand against PROGSERV: "1 = 1" stands for all
    // the schedules and "1 = 0" for none.
    QTest::newRow("everything") << QVariantMap{} << "1 = 1" << QVariantList{};
    QTest::newRow("one branch") << QVariantMap{{"P_CDFILIAL", "0001"}} << "CDFILIAL = ?" << QVariantList{"0001"};
    QTest::newRow("branch code with letters") << QVariantMap{{"P_CDFILIAL", "RJ02"}} << "CDFILIAL = ?"
                                              << QVariantList{"RJ02"};
    QTest::newRow("branch without schedules") << QVariantMap{{"P_CDFILIAL", "0230"}} << "1 = 0" << QVariantList{};
    QTest::newRow("listed companies")
        << QVariantMap{{"P_TCIA", "N"}, {"P_CDCIA", kdr::SelectionText::encode({"0001", "0003"})}}
        << "CDCIA IN (?, ?)" << QVariantList{"0001", "0003"};
    // The list still holds a company, but with the flag T it must have no effect.
    QTest::newRow("list ignored when all companies")
        << QVariantMap{{"P_TCIA", "T"}, {"P_CDCIA", kdr::SelectionText::encode({"0001"})}} << "1 = 1"
        << QVariantList{};
    // An empty list under the flag N selects nothing. It must not be read as no restriction.
    QTest::newRow("no company picked") << QVariantMap{{"P_TCIA", "N"}, {"P_CDCIA", ""}} << "1 = 0" << QVariantList{};
    QTest::newRow("pending and cancelled") << QVariantMap{{"P_LISTASIT", "_P_C_"}} << "IDSITUACAO IN ('P', 'C')"
                                           << QVariantList{};
    QTest::newRow("no situation ticked") << QVariantMap{{"P_LISTASIT", "_"}} << "1 = 0" << QVariantList{};
    const QDate today = QDate::currentDate();
    // The time is cut off before comparing, so a schedule that starts at 23:00 on the last day
    // still counts. From today to six days later is seven days.
    QTest::newRow("period ends are whole days, both included")
        << QVariantMap{{"P_INI", today}, {"P_FIM", today.addDays(6)}}
        << "substr(DTINICIO, 1, 10) >= ? AND substr(DTINICIO, 1, 10) <= ?"
        << QVariantList{today.toString(Qt::ISODate), today.addDays(6).toString(Qt::ISODate)};
    QTest::newRow("one day") << QVariantMap{{"P_INI", today}, {"P_FIM", today}} << "substr(DTINICIO, 1, 10) = ?"
                             << QVariantList{today.toString(Qt::ISODate)};
    // A schedule is picked by its number and company joined in one text. The third key belongs to
    // no schedule, and must neither add a row nor make the run fail.
    QTest::newRow("picked schedules")
        << QVariantMap{{"P_TPROGR", "N"},
                       {"P_PROGR", kdr::SelectionText::encode({"00000000010001", "00000000020002", "99999999999999"})}}
        << "NRPROGSERV || CDCIA IN ('00000000010001', '00000000020002')" << QVariantList{};
}

void TestReportRun::filtersSelectRows()
{
    QFETCH(QVariantMap, overrides);
    QFETCH(QString, condition);
    QFETCH(QVariantList, values);
    // Rows can be compared directly with the count because the detailed report gives one row for
    // each schedule.
    const kdr::ReportData data = ReportRunner::run(m_db, report("KDR31501"), toParams(overrides));
    QCOMPARE(qint64(data.rows.size()), countWhere(condition, values));
}

void TestReportRun::everyReportAppliesEveryFilter_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QVariantMap>("overrides");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QVariantList>("values");

    const QDate today = QDate::currentDate();
    QStringList picked;
    QSqlQuery q(m_db);
    // Takes three keys that exist, so the case of picked schedules has rows to find in whatever
    // data the demo database was given.
    QVERIFY(q.exec("SELECT NRPROGSERV || CDCIA FROM PROGSERV ORDER BY NRPROGSERV DESC LIMIT 3"));
    while (q.next())
        picked.append(q.value(0).toString());
    QCOMPARE(picked.size(), 3);
    for (const ReportDefinition &def : std::as_const(m_reports)) {
        const QString c = def.code();
        // Starts a data row named after the report and the case and fills in its first column, the
        // code. Each call below adds the other three in the order declared above.
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(c + QLatin1String(", ") + QLatin1String(name))) << c;
        };
        row("everything") << QVariantMap{} << "1 = 1" << QVariantList{};
        row("one branch") << QVariantMap{{"P_CDFILIAL", "0001"}} << "CDFILIAL = ?" << QVariantList{"0001"};
        row("listed companies") << QVariantMap{{"P_TCIA", "N"}, {"P_CDCIA", kdr::SelectionText::encode({"0001", "0003"})}}
                                << "CDCIA IN (?, ?)" << QVariantList{"0001", "0003"};
        row("one situation") << QVariantMap{{"P_LISTASIT", "_C_"}} << "IDSITUACAO = 'C'" << QVariantList{};
        row("one week") << QVariantMap{{"P_INI", today}, {"P_FIM", today.addDays(6)}}
                        << "substr(DTINICIO, 1, 10) BETWEEN ? AND ?"
                        << QVariantList{today.toString(Qt::ISODate), today.addDays(6).toString(Qt::ISODate)};
        row("picked schedules") << QVariantMap{{"P_TPROGR", "N"}, {"P_PROGR", kdr::SelectionText::encode(picked)}}
                                << "NRPROGSERV || CDCIA IN (?, ?, ?)" << QVariantList{picked[0], picked[1], picked[2]};
    }
}

// Each report covers exactly the schedules the filters pick: a detailed report lists them,
// a summary counts them (QTPROGSERV), on every SQL text it has.
void TestReportRun::everyReportAppliesEveryFilter()
{
    QFETCH(QString, code);
    QFETCH(QVariantMap, overrides);
    QFETCH(QString, condition);
    QFETCH(QVariantList, values);
    const ReportDefinition def = report(code);
    // A filter the report cannot apply is declared, so its page says so.
    QStringList declared;
    for (const kdr::ReportUnappliedFilter &filter : def.notApplied())
        declared += filter.parameters;
    // Looks at the text for every engine, including those this test cannot run, so a filter
    // forgotten in just one of them is still found.
    for (auto it = def.sqlTexts().cbegin(); it != def.sqlTexts().cend(); ++it) {
        const QStringList used = ReportDefinition::parameterNames(it.value());
        for (const QString &name : everything().keys())
            QVERIFY2(used.contains(name, Qt::CaseInsensitive) || declared.contains(name, Qt::CaseInsensitive),
                     qPrintable(QStringLiteral("%1 %2 does not apply :%3").arg(code, it.key(), name)));
    }
    // The check of the texts has been done by now. The counts cannot be compared, as the report
    // leaves out a filter that the condition applies.
    if (!declared.isEmpty())
        QSKIP("the report covers fewer filters than the screen gives");
    const kdr::ReportData data = ReportRunner::run(m_db, def, toParams(overrides));
    // A negative index means the report has no such column, and each row then counts as one
    // schedule. With the column, summary rows of 3 and 5 cover 8 schedules.
    const int counted = data.columnIndex("QTPROGSERV");
    qint64 covered = 0;
    for (const QVariantList &row : data.rows)
        covered += counted < 0 ? 1 : row.at(counted).toLongLong();
    const qint64 expected = countWhere(condition, values);
    QCOMPARE(covered, expected);
    // Without this, a case that selects nothing would pass with zero on both sides.
    QVERIFY(expected > 0);
}

// A pick is one bound selection text however many keys it holds.
void TestReportRun::pickOfThousandsOfKeys()
{
    QStringList keys;
    QSqlQuery q(m_db);
    QVERIFY(q.exec("SELECT NRPROGSERV || CDCIA FROM PROGSERV WHERE CDFILIAL <> '0001'"));
    while (q.next())
        keys.append(q.value(0).toString());
    // Adds 20000 keys that match no schedule. They have the 14 characters of a real key, an X and
    // 13 digits: number 7 becomes X0000000000007.
    for (int i = 0; i < 20000; ++i)
        keys.append(QStringLiteral("X%1").arg(i, 13, 10, QLatin1Char('0')));
    const QVariantMap overrides{{"P_TPROGR", "N"}, {"P_PROGR", kdr::SelectionText::encode(keys)}};
    const kdr::ReportData data = ReportRunner::run(m_db, report("KDR31501"), toParams(overrides));
    QCOMPARE(qint64(data.rows.size()), countWhere("CDFILIAL <> '0001'"));
    // Makes sure that the keys with a match run into the thousands as well, not just the added
    // ones.
    QVERIFY(data.rows.size() > 1000);
}

void TestReportRun::runFailsClearly_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariantMap>("overrides");
    QTest::addColumn<QStringList>("expected");

    // The expected parts must all appear in the message: the report's code, and what a reader
    // needs to find the cause.
    QTest::newRow("missing table") << "SELECT X FROM NAO_EXISTE" << "X" << QVariantMap{}
                                   << QStringList{"TST101", "NAO_EXISTE"};
    // This query runs without error, so the failure has to come from comparing the definition's
    // fields with those returned. The message also quotes the SQL.
    QTest::newRow("field the query does not return") << "SELECT CDFILIAL FROM FILIAL" << "NMFILIAL"
                                                     << QVariantMap{} << QStringList{"TST101", "NMFILIAL", "SELECT"};
    // P_OUTRO is not among the parameters from everything(), so the run is given no value for it.
    QTest::newRow("parameter without value") << "SELECT CDFILIAL FROM FILIAL WHERE CDFILIAL = :P_OUTRO"
                                             << "CDFILIAL" << QVariantMap{} << QStringList{"TST101", ":P_OUTRO"};
    // The list lacks its closing bracket. It has to be refused, not taken as a selection of no
    // keys.
    QTest::newRow("malformed selection text")
        << "SELECT KEY FROM SELKEYS(:P_CDCIA)" << "KEY" << QVariantMap{{"P_CDCIA", "[\"0001\""}}
        << QStringList{"TST101"};
}

void TestReportRun::runFailsClearly()
{
    QFETCH(QString, sql);
    QFETCH(QString, field);
    QFETCH(QVariantMap, overrides);
    QFETCH(QStringList, expected);
    const ReportDefinition def = writeDefinition("TST101", sql, field);
    // EAbort is caught ahead of Exception, so that an abort, which tells the user nothing, does
    // not count as a failure reported. QFAIL() records the failure and leaves the function.
    try {
        ReportRunner::run(m_db, def, toParams(overrides));
        QFAIL("the run did not fail");
    } catch (const kdr::EAbort &) {
        QFAIL("a failure must not be a silent abort");
    } catch (const kdr::Exception &e) {
        for (const QString &part : expected)
            QVERIFY2(e.message().contains(part), qPrintable(e.message()));
    }
}

// Another program holds the file in a write transaction past the busy timeout: the run says the
// database is in use, not that the report's text or filters may be wrong.
void TestReportRun::databaseInUse()
{
    // The query takes no parameters and reads one table, which leaves the lock as the only reason
    // to fail. The run after the release confirms that.
    const ReportDefinition def = writeDefinition("TST102", "SELECT CDFILIAL FROM FILIAL", "CDFILIAL");
    QString message;
    QVERIFY(testsupport::whileHeld(m_dir.filePath(QStringLiteral("demo.sqlite")), [&] { ReportRunner::run(m_db, def, {}); }, &message));
    QVERIFY2(message.contains(QStringLiteral("está em uso por outro programa")), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("texto SQL")), qPrintable(message));
    // Released, the same run reads.
    QVERIFY(ReportRunner::run(m_db, def, {}).rows.size() > 0);
}

void TestReportRun::progressCancels()
{
    qint64 calls = 0;
    qint64 lastSeen = 0;
    // Returning false asks the run to stop: the first call answers true, the second false.
    auto stopAtSecond = [&](qint64 rows) {
        lastSeen = rows;
        return ++calls < 2;
    };
    QVERIFY_THROWS_EXCEPTION(kdr::ReportCancelled,
                             ReportRunner::run(m_db, report("KDR31501"), toParams({}), stopAtSecond));
    QCOMPARE(calls, 2);
    // The calls come once per interval, so the second sees two intervals of rows, and none may
    // follow the refusal. The report needs at least that many rows for this to hold.
    QCOMPARE(lastSeen, 2 * ReportRunner::ProgressInterval);

    // Starts at -1, a count no run reports, so a callback that is never called cannot pass.
    qint64 finalCount = -1;
    const kdr::ReportData data = ReportRunner::run(m_db, report("KDR31503"), toParams({}), [&](qint64 rows) {
        finalCount = rows;
        return true;
    });
    QCOMPARE(finalCount, qint64(data.rows.size())); // the end is always reported
}

void TestReportRun::pdfHoldsTitleAndRows_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QVariantMap>("overrides");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("detailed, one branch") << "KDR31501" << QVariantMap{{"P_CDFILIAL", "0003"}}
                                          << QStringList{"Filial 0003 - Filial Santos Porto", "Total da filial 0003", "Total geral"};
    QTest::newRow("summary") << "KDR31502" << QVariantMap{}
                             << QStringList{"Companhia 0001 TRANS - Transportes Andrade Ltda.", "Mapa Gerado"};
    QTest::newRow("registry") << "KDR31503" << QVariantMap{}
                              << QStringList{"Filial 0230 - Filial Palmas (inauguração)", "Total geral"};
}

void TestReportRun::pdfHoldsTitleAndRows()
{
    if (!reportfixture::havePdfTools())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are needed");
    QFETCH(QString, code);
    QFETCH(QVariantMap, overrides);
    QFETCH(QStringList, expected);
    const ReportDefinition def = report(code);
    const kdr::ReportData data = ReportRunner::run(m_db, def, toParams(overrides));
    QVERIFY(!data.rows.isEmpty());
    const QString path = m_dir.filePath(code + ".pdf");
    // The filters are given as label and text, ready to print. Where the case sets no branch, the
    // page should read "Filial: Todas".
    kdr::ReportOutput::writePdf(def, data, {{"Filial", overrides.value("P_CDFILIAL", "Todas").toString()}}, path);

    const QString text = reportfixture::squeezed(reportfixture::pdfText(path));
    const int pages = reportfixture::pdfPageCount(path);
    QVERIFY(pages >= 1);
    QVERIFY2(text.contains(def.title()), qPrintable(text.left(2000)));
    QVERIFY(text.contains(QStringLiteral("Filial: %1").arg(overrides.value("P_CDFILIAL", "Todas").toString())));
    QVERIFY(text.contains(QStringLiteral("Página 1 de %1").arg(pages)));
    // The one argument fills both places: with 7 pages this looks for "Página 7 de 7", so the
    // numbering must reach the total.
    QVERIFY(text.contains(QStringLiteral("Página %1 de %1").arg(pages)));
    QVERIFY(text.contains(QStringLiteral("Emitido em %1").arg(QDate::currentDate().toString("dd/MM/yyyy"))));
    for (const QString &part : expected)
        QVERIFY2(text.contains(part), qPrintable(part));
    // The first row, as the page shows it.
    const int first = data.columnIndex(def.columns().first().field);
    QVERIFY(text.contains(data.rows.first().at(first).toString()));
}

void TestReportRun::piecedPdfEqualsOnePiece_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("piecePages");

    // The number is how many pages go into a piece, so here each page is painted alone and joined
    // to the others.
    QTest::newRow("many short pieces") << "KDR31501" << 1;
    QTest::newRow("last piece shorter") << "KDR31503" << 3;
    QTest::newRow("two pieces") << "KDR31502" << 2;
}

// The same pages, text and order whether the PDF is painted at once or in pieces joined
// afterwards, and the joined file is sound for a strict reader.
void TestReportRun::piecedPdfEqualsOnePiece()
{
    if (!reportfixture::havePdfTools() || !reportfixture::haveQpdf())
        QSKIP("pdftotext, pdfinfo (poppler-utils) and qpdf are needed");
    QFETCH(QString, code);
    QFETCH(int, piecePages);
    const ReportDefinition def = report(code);
    const kdr::ReportData data = ReportRunner::run(m_db, def, toParams({}));
    const QList<QPair<QString, QString>> filters{{"Filial", "Todas"}};
    const QString whole = m_dir.filePath(code + "-whole.pdf");
    const QString pieced = m_dir.filePath(code + "-pieced.pdf");
    {
        // A piece of a million pages is more than the report fills, so the file is painted in one
        // go. The block ends this setting before the next one is made.
        const reportfixture::PdfPiecePages inOne(1000000);
        kdr::ReportOutput::writePdf(def, data, filters, whole);
    }
    {
        // A piece that fails or will not join falls back with a warning: none may come.
        QTest::failOnWarning(QRegularExpression(".*"));
        // The warnings are watched because falling back to one piece would give a correct file,
        // and the comparison would pass without any joining.
        const reportfixture::PdfPiecePages inPieces(piecePages);
        kdr::ReportOutput::writePdf(def, data, filters, pieced);
    }

    const int pages = reportfixture::pdfPageCount(whole);
    // The report must be longer than one piece, or there would be nothing to join: with pieces of
    // 3 pages it needs at least 4.
    QVERIFY(pages > piecePages);
    QCOMPARE(reportfixture::pdfPageCount(pieced), pages);
    QCOMPARE(reportfixture::qpdfProblems(pieced), QString());
    // The first and last pages are read on their own, as they lie in different pieces. The last
    // must carry the number of the whole file, not of its piece.
    const QString firstPage = reportfixture::squeezed(reportfixture::pdfText(pieced, 1));
    QVERIFY(firstPage.contains(def.title()));
    QVERIFY(firstPage.contains("Filial: Todas"));
    QVERIFY(reportfixture::squeezed(reportfixture::pdfText(pieced, pages))
                .contains(QStringLiteral("Página %1 de %1").arg(pages)));
    // Both were stamped with the minute they were written; the minute may have turned.
    const QRegularExpression stamp(QStringLiteral("Emitido em [0-9/: ]+"));
    // The stamp is removed from both texts, so the comparison covers everything else, including
    // the order of the pages.
    const QString wholeText = reportfixture::pdfText(whole).replace(stamp, QString());
    const QString piecedText = reportfixture::pdfText(pieced).replace(stamp, QString());
    QCOMPARE(piecedText, wholeText);
}

void TestReportRun::cancelledPdfLeavesNoFile_data()
{
    QTest::addColumn<int>("piecePages");
    // The same cancel is tried on both ways of writing, painted at once and joined from pieces of
    // one page.
    QTest::newRow("one writer") << 1000000;
    QTest::newRow("in pieces") << 1;
}

void TestReportRun::cancelledPdfLeavesNoFile()
{
    QFETCH(int, piecePages);
    const reportfixture::PdfPiecePages pieces(piecePages);
    const ReportDefinition def = report("KDR31501");
    const kdr::ReportData data = ReportRunner::run(m_db, def, toParams({}));
    // Goes on after the first page and stops when two are done, so the cancel arrives when part of
    // the work exists already.
    auto stopAfterTwoPages = [](int done, int) { return done < 2; };

    const QString fresh = m_dir.filePath("cancelled.pdf");
    QVERIFY_THROWS_EXCEPTION(kdr::ReportCancelled,
                             kdr::ReportOutput::writePdf(def, data, {}, fresh, stopAfterTwoPages));
    QVERIFY(!QFile::exists(fresh));

    // A file from an earlier run must survive a cancel byte for byte, so the new one cannot be
    // written over it while pages are still being made.
    const QString existing = reportfixture::writeFile(m_dir, "previous.pdf", "the previous report");
    QVERIFY_THROWS_EXCEPTION(kdr::ReportCancelled,
                             kdr::ReportOutput::writePdf(def, data, {}, existing, stopAfterTwoPages));
    QFile kept(existing);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the previous report"));

    // The writer does not create folders, so a path inside one that does not exist must give an
    // exception.
    const QString nowhere = m_dir.filePath("no/such/folder/report.csv");
    QVERIFY_THROWS_EXCEPTION(kdr::Exception, kdr::ReportOutput::writeCsv(def, data, nowhere));
}

void TestReportRun::printGivesTheSamePages()
{
    if (!reportfixture::havePdfTools())
        QSKIP("pdfinfo (poppler-utils) is needed");
    const ReportDefinition def = report("KDR31502");
    const kdr::ReportData data = ReportRunner::run(m_db, def, toParams({}));
    const QString written = m_dir.filePath("written.pdf");
    kdr::ReportOutput::writePdf(def, data, {}, written);

    // Prints to a PDF so that the result can be read back. The page size is set to A4 to match the
    // sheet of the file written directly; another size would break the pages elsewhere.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    const QString printed = m_dir.filePath("printed.pdf");
    printer.setOutputFileName(printed);
    kdr::ReportOutput::print(def, data, {}, &printer);

    QCOMPARE(reportfixture::pdfPageCount(printed), reportfixture::pdfPageCount(written));
    QVERIFY(reportfixture::pdfText(printed).contains(def.title()));
}

void TestReportRun::fullDiskKeepsThePreviousFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("medium"); // "size limit" (anywhere) or "tmpfs" (needs root)
    QTest::addColumn<bool>("streamed");  // straight from the query rather than from rows in memory

    // Three kinds, two media and two sources of rows give 12 cases.
    for (const char *kind : {"csv", "pdf", "xlsx"}) {
        for (const char *medium : {"size limit", "tmpfs"}) {
            for (const bool streamed : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2%3").arg(kind, medium, streamed ? ", streamed" : "")))
                    << kind << medium << streamed;
        }
    }
}

// With a little less room than the report needs, the write fails, says why, and the file
// of the previous run is left as it was.
void TestReportRun::fullDiskKeepsThePreviousFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, medium);
    QFETCH(bool, streamed);
    // A short report: its last bytes wait in the file's buffer until the final flush.
    const ReportDefinition def = report("KDR31501");
    const Params params = toParams({{"P_CDFILIAL", "0003"}});
    const kdr::ReportData data = ReportRunner::run(m_db, def, params);
    // One function writes all the kinds and is used for both the measuring and the failing write.
    // The two must produce the same content, or the size measured would say nothing about the
    // space needed.
    const auto write = [&](const QString &path) {
        if (kind == QLatin1String("csv") && streamed)
            kdr::ReportOutput::writeCsv(m_db, def, params, path);
        else if (kind == QLatin1String("xlsx") && streamed)
            kdr::ReportOutput::writeXlsx(m_db, def, params, {{"Filial", "Todas"}}, path);
        else if (kind == QLatin1String("xlsx"))
            kdr::ReportOutput::writeXlsx(def, data, {{"Filial", "Todas"}}, path);
        else if (kind == QLatin1String("csv"))
            kdr::ReportOutput::writeCsv(def, data, path);
        else if (streamed)
            kdr::ReportOutput::writePdf(m_db, def, params, {{"Filial", "Todas"}}, path);
        else
            kdr::ReportOutput::writePdf(def, data, {{"Filial", "Todas"}}, path);
    };
    const QString probe = m_dir.filePath("needed." + kind);
    write(probe);
    // The size of a complete file, from which both ways of running short of room are worked out.
    const qint64 needed = QFileInfo(probe).size();
    QVERIFY(needed > 2000);

    // A folder of its own, so that it can serve as a mount point and its list of files at the end
    // shows just what this write left.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray mountPoint = QFile::encodeName(folder.path());
    bool mounted = false;
    // Runs on every way out, including a check that fails or a skip. Declared after the folder, it
    // runs before the folder is deleted. MNT_DETACH lets the unmount go through even while a file
    // in it is open.
    auto unmount = qScopeGuard([&] {
        if (mounted)
            QCOMPARE(umount2(mountPoint.constData(), MNT_DETACH), 0);
    });
    if (medium == QLatin1String("tmpfs")) {
        // The size is rounded down to whole pages of 4096 bytes with 8 added: a report of 10000
        // bytes gets 10 pages, or 40960 bytes. That leaves space for the previous file before the
        // rest is filled.
        const QByteArray options = "size=" + QByteArray::number((needed / 4096 + 8) * 4096) + ",mode=700";
        // The user is checked first, so mount() is not even tried without root.
        if (geteuid() != 0 || mount("tmpfs", mountPoint.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0)
            QSKIP("mounting a small tmpfs needs root");
        mounted = true;
    }
    // Written before the room is taken away, as it could not be created afterwards.
    const QString previous = reportfixture::writeFile(folder, "report." + kind, "the previous report");
    struct rlimit oldLimit {};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &oldLimit) == 0);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write return an error that the writer can report.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    if (mounted) {
        // Fill the file system up to a page less than the report needs.
        struct statvfs fs {};
        QVERIFY(statvfs(mountPoint.constData(), &fs) == 0);
        // Measured after the previous file was written, so its space is already taken off.
        const qint64 room = qint64(fs.f_bavail) * qint64(fs.f_bsize);
        QFile filler(folder.filePath("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        // Leaves 4096 bytes less than the report needs. With 36864 bytes free and 10000 needed,
        // the filler takes 30960 and 5904 remain.
        QCOMPARE(filler.write(QByteArray(room - needed + 4096, 'x')), room - needed + 4096);
        // QFile buffers what it writes, so without the flush a failure to fill the disk would go
        // unnoticed.
        QVERIFY(filler.flush());
        filler.close();
    } else {
        struct rlimit limit = oldLimit;
        // One byte less than the whole file, so the write may fail only at its very end. Only the
        // soft limit is lowered, because a process without privileges may raise that one again.
        limit.rlim_cur = rlim_t(needed - 1);
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    }
    QString message;
    try {
        write(previous);
    } catch (const kdr::Exception &e) {
        message = e.message();
    }
    // The limit and the signal are put back before the checks, since a check that fails leaves the
    // function at once and later tests would run under the small limit.
    QVERIFY(setrlimit(RLIMIT_FSIZE, &oldLimit) == 0);
    std::signal(SIGXFSZ, oldSignal);
    QVERIFY2(!message.isEmpty(), "the write did not fail");
    // The message must name the file the user chose, not a temporary one used on the way.
    QVERIFY2(message.contains(QDir::toNativeSeparators(previous)), qPrintable(message));
    QFile kept(previous);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the previous report"));
    // No half-written file is left beside it, hidden or not.
    QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    // The filler exists only in the tmpfs cases; elsewhere this removes nothing.
    left.removeAll("filler");
    QCOMPARE(left, QStringList{"report." + kind});
}

void TestReportRun::xlsxReadsBackTyped_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QVariantMap>("overrides");
    QTest::addColumn<int>("sheetRows"); // 0: as the format allows

    QTest::newRow("detailed, two companies")
        << "KDR31501" << QVariantMap{{"P_TCIA", "N"}, {"P_CDCIA", kdr::SelectionText::encode({"0002", "0005"})}} << 0;
    QTest::newRow("summary") << "KDR31502" << QVariantMap{} << 0;
    QTest::newRow("registry, dates without time") << "KDR31503" << QVariantMap{} << 0;
    // With 40 rows to a sheet, the way a report runs on over several sheets can be tested without
    // a million rows.
    QTest::newRow("detailed, over several sheets") << "KDR31501" << QVariantMap{{"P_CDFILIAL", "0001"}} << 40;
    QTest::newRow("no rows") << "KDR31501" << QVariantMap{{"P_CDFILIAL", "ZZZZ"}} << 0;
}

// The spreadsheet read back by another reader: every row with its group fields, dates as
// dates, numbers as numbers in the column's decimals, codes as texts that keep their zeros;
// the head row frozen under a filter; the filters and the totals on a sheet of their own.
void TestReportRun::xlsxReadsBackTyped()
{
    QFETCH(QString, code);
    QFETCH(QVariantMap, overrides);
    QFETCH(int, sheetRows);
    if (!reportfixture::haveXlsxReader())
        QSKIP("Python's openpyxl (python3-openpyxl) is needed to read the spreadsheet back");
    const ReportDefinition def = report(code);
    const kdr::ReportData data = ReportRunner::run(m_db, def, toParams(overrides));
    const QString path = m_dir.filePath(code + ".xlsx");
    // The limit is set for this one write and removed straight after it, so a check that fails
    // later cannot leave it to the next test.
    if (sheetRows > 0)
        qputenv("KDR_REPORTS_XLSX_SHEET_ROWS", QByteArray::number(sheetRows));
    kdr::ReportOutput::writeXlsx(def, data, {{"Filial", "0001"}, {"Companhias", "TRANS, LOGIS"}}, path);
    qunsetenv("KDR_REPORTS_XLSX_SHEET_ROWS");
    QString error;
    const QJsonObject book = reportfixture::xlsxContents(path, &error);
    QVERIFY2(!book.isEmpty(), qPrintable(error));
    const QJsonArray sheets = book.value("sheets").toArray();
    // An XLSX sheet has room for 1048576 rows, and the first one is taken by the labels.
    const qsizetype perSheet = sheetRows > 0 ? sheetRows : 1048575;
    // Rounds up: 95 rows at 40 to a sheet give (95 + 39) / 40 = 3 sheets. A report without rows
    // still has one sheet, with its labels.
    const qsizetype dataSheets = std::max<qsizetype>(1, (data.rows.size() + perSheet - 1) / perSheet);
    QCOMPARE(sheets.size(), dataSheets + 1);

    const QList<ReportColumn> flat = def.flatColumns();
    qsizetype row = 0;
    // The filters and totals are the second sheet; more data sheets follow it.
    for (qsizetype s = 0; s < dataSheets; ++s) {
        // Skips the sheet of filters and totals at index 1: data sheets 0, 1 and 2 are at 0, 2 and
        // 3.
        const QJsonObject sheet = sheets.at(s == 0 ? 0 : s + 1).toObject();
        QCOMPARE(sheet.value("name").toString(), s == 0 ? QStringLiteral("Dados") : QStringLiteral("Dados (%1)").arg(s + 1));
        // A2 as the frozen cell keeps row 1, the labels, in view while scrolling.
        QCOMPARE(sheet.value("freeze").toString(), QStringLiteral("A2"));
        const QJsonArray rows = sheet.value("rows").toArray();
        QVERIFY(sheet.value("filter").toString().startsWith(QStringLiteral("A1:")));
        QStringList head;
        for (const QJsonValue &cell : rows.at(0).toArray())
            head << cell.toObject().value("v").toString();
        QCOMPARE(head.size(), flat.size());
        for (int c = 0; c < flat.size(); ++c)
            QCOMPARE(head[c], flat[c].label);
        // r starts again after the labels of each sheet, while row runs on through the data, so
        // rows lost or repeated between two sheets shift the comparison and are found.
        for (qsizetype r = 1; r < rows.size(); ++r, ++row) {
            const QJsonArray cells = rows.at(r).toArray();
            for (int c = 0; c < flat.size(); ++c) {
                const ReportColumn &column = flat[c];
                const QJsonObject cell = cells.at(c).toObject();
                // Looked up by name, since the sheet puts the group fields first and the query may
                // not.
                const QVariant value = data.rows.at(row).at(data.columnIndex(column.field));
                const QString where = QStringLiteral("row %1, %2: %3").arg(row).arg(column.field,
                                                                                     QString::fromUtf8(QJsonDocument(cell).toJson(QJsonDocument::Compact)));
                // A null has to be a cell without a type: neither a zero nor an empty text.
                if (value.isNull()) {
                    QVERIFY2(cell.value("t").toString().isEmpty(), qPrintable(where));
                    continue;
                }
                switch (column.format) {
                case ReportColumn::Format::Number:
                    QVERIFY2(cell.value("t") == "n" && qAbs(cell.value("v").toDouble() - value.toDouble()) < 1e-9, qPrintable(where));
                    // With 2 decimals the format is "#,##0.00", and with none "#,##0", without a
                    // trailing point.
                    QVERIFY2(cell.value("f").toString() == (column.decimals ? "#,##0." + QString(column.decimals, '0') : "#,##0"), qPrintable(where));
                    break;
                case ReportColumn::Format::Date:
                case ReportColumn::Format::DateTime: {
                    const bool withTime = column.format == ReportColumn::Format::DateTime;
                    QVERIFY2(cell.value("t") == "d", qPrintable(where));
                    QCOMPARE(cell.value("f").toString(), withTime ? QStringLiteral("dd/mm/yyyy hh:mm") : QStringLiteral("dd/mm/yyyy"));
                    const QString iso = value.toString().replace(' ', 'T');
                    // Compares the first 16 characters, down to the minute, as in
                    // "2030-01-31T08:30", or the first 10 for a plain date. Seconds are not
                    // compared.
                    QCOMPARE(cell.value("v").toString().left(withTime ? 16 : 10), iso.left(withTime ? 16 : 10));
                    break;
                }
                case ReportColumn::Format::Text:
                    // The type has to be text: a code such as 0001 stored as a number would come
                    // back as 1.
                    QVERIFY2(cell.value("t") == "s" && cell.value("v").toString() == value.toString(), qPrintable(where));
                    break;
                }
            }
        }
    }
    // The sheets together hold all the rows, so none was dropped at the end.
    QCOMPARE(row, data.rows.size());

    const QJsonObject summary = sheets.at(1).toObject();
    QCOMPARE(summary.value("name").toString(), QStringLiteral("Filtros e totais"));
    // The lines are found by the text of their first cell, so their order on the sheet does not
    // matter. If a label occurs twice, the later line is kept.
    QMap<QString, QJsonArray> lines;
    for (const QJsonValue &r : summary.value("rows").toArray())
        lines.insert(r.toArray().at(0).toObject().value("v").toString(), r.toArray());
    QCOMPARE(lines.value("Companhias").at(1).toObject().value("v").toString(), QStringLiteral("TRANS, LOGIS"));
    // Without rows there is no grand total to show, and the rest of the test has nothing to
    // compare.
    if (data.rows.isEmpty()) {
        QVERIFY(!lines.contains("Total geral"));
        return;
    }
    const QJsonArray grand = lines.value("Total geral");
    QVERIFY(!grand.isEmpty());
    if (def.showsCount())
        QCOMPARE(grand.at(1).toObject().value("v").toInt(), int(data.rows.size()));
    // The count, when the report shows one, takes the cell after the label and moves the totals
    // one place on.
    const int first = def.showsCount() ? 2 : 1;
    for (int t = 0; t < def.totals().size(); ++t) {
        double sum = 0;
        for (const QVariantList &values : data.rows)
            sum += values.at(data.columnIndex(def.totals()[t])).toDouble();
        // The sum is made here from the values as read, and the tolerance of 0.006 allows for a
        // total rounded to two decimals.
        QVERIFY(qAbs(grand.at(first + t).toObject().value("v").toDouble() - sum) < 0.006);
    }
}

void TestReportRun::xlsxDatesFollowTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("rfc4180"); // the session's CSV form, which the spreadsheet ignores
    QTest::addColumn<QString>("format");
    QTest::newRow("Portuguese") << "pt_BR" << false << "dd/mm/yyyy";
    QTest::newRow("English") << "en" << false << "m/d/yyyy";
    QTest::newRow("English, CSV for programs") << "en" << true << "m/d/yyyy";
}

// Every date of the spreadsheet in the host language's order, the data's, the stamp's and the
// filters' alike; a filter that is a date (worded in the host's date format, here the
// default dd/MM/yyyy whatever the language) is a date cell.
void TestReportRun::xlsxDatesFollowTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(bool, rfc4180);
    QFETCH(QString, format);
    if (!reportfixture::haveXlsxReader())
        QSKIP("Python's openpyxl (python3-openpyxl) is needed to read the spreadsheet back");
    // Both styles are set for the whole process, so they are put back on every way out; otherwise
    // later tests would write in the language of this one.
    const auto restore = qScopeGuard([] {
        kdr::ReportFormat::setPageStyle({});
        kdr::ReportOutput::setCsvStyle(kdr::ReportFormat::CsvStyle::rfc4180());
    });
    kdr::ReportFormat::setPageStyle(kdr::ReportFormat::PageStyle::local(language, "dd/MM/yyyy"));
    kdr::ReportOutput::setCsvStyle(rfc4180 ? kdr::ReportFormat::CsvStyle::rfc4180()
                                           : kdr::ReportFormat::CsvStyle::local(language));
    const ReportDefinition def = report("KDR31501");
    const QString path = m_dir.filePath("dates-" + language + ".xlsx");
    kdr::ReportOutput::writeXlsx(m_db, def, toParams({{"P_CDFILIAL", "0003"}}),
                                 {{"Filial", "0003"}, {"Período", "13/11/2026"}}, path);
    QString error;
    const QJsonObject book = reportfixture::xlsxContents(path, &error);
    QVERIFY2(!book.isEmpty(), qPrintable(error));
    const QJsonArray sheets = book.value("sheets").toArray();
    const QList<ReportColumn> flat = def.flatColumns();
    int dates = 0;
    for (int c = 0; c < flat.size(); ++c) {
        if (flat[c].format != ReportColumn::Format::DateTime)
            continue;
        // Row 0 holds the labels, so this is the first row of data. The filter on branch 0003 must
        // therefore select at least one.
        const QJsonObject cell = sheets.at(0).toObject().value("rows").toArray().at(1).toArray().at(c).toObject();
        QCOMPARE(cell.value("f").toString(), format + " hh:mm");
        ++dates;
    }
    // Without a date column the loop would check nothing and the test would pass.
    QVERIFY(dates > 0);
    QMap<QString, QJsonArray> lines;
    for (const QJsonValue &r : sheets.at(1).toObject().value("rows").toArray())
        lines.insert(r.toArray().at(0).toObject().value("v").toString(), r.toArray());
    QCOMPARE(lines.value("Emitido em").at(1).toObject().value("f").toString(), format + " hh:mm");
    // The filter was given as the text 13/11/2026. As 13 cannot be a month, reading back 13
    // November shows that the day was taken first, also when the language is English.
    const QJsonObject period = lines.value("Período").at(1).toObject();
    QCOMPARE(period.value("t").toString(), QStringLiteral("d"));
    QCOMPARE(period.value("v").toString().left(10), QStringLiteral("2026-11-13"));
    QCOMPARE(period.value("f").toString(), format);
    // A filter that only looks like a number stays text and keeps its zeros.
    QCOMPARE(lines.value("Filial").at(1).toObject().value("v").toString(), QStringLiteral("0003"));
}

void TestReportRun::streamedEqualsInMemory_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QVariantMap>("overrides");
    QTest::addColumn<int>("piecePages"); // for a PDF: 0 as the writer chooses

    QTest::newRow("csv, detailed") << "csv" << "KDR31501" << QVariantMap{} << 0;
    QTest::newRow("csv, summary") << "csv" << "KDR31502" << QVariantMap{} << 0;
    // Without rows the two ways must still agree, which for a CSV means the line of labels alone.
    QTest::newRow("csv, no rows") << "csv" << "KDR31501" << QVariantMap{{"P_CDFILIAL", "ZZZZ"}} << 0;
    QTest::newRow("pdf, detailed") << "pdf" << "KDR31501" << QVariantMap{} << 0;
    QTest::newRow("pdf, registry in pieces") << "pdf" << "KDR31503" << QVariantMap{} << 3;
    QTest::newRow("pdf, summary in pieces") << "pdf" << "KDR31502" << QVariantMap{} << 1;
    QTest::newRow("pdf, no rows") << "pdf" << "KDR31501" << QVariantMap{{"P_CDFILIAL", "ZZZZ"}} << 0;
}

// A file written straight from the query, rows never all in memory, is the file written
// from the rows read first: the same bytes for a CSV, the same pages and text for a PDF.
void TestReportRun::streamedEqualsInMemory()
{
    QFETCH(QString, kind);
    QFETCH(QString, code);
    QFETCH(QVariantMap, overrides);
    QFETCH(int, piecePages);
    if (kind == QLatin1String("pdf") && !reportfixture::havePdfTools())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are needed");
    const ReportDefinition def = report(code);
    const Params params = toParams(overrides);
    const QString fromMemory = m_dir.filePath(code + "-memory." + kind);
    const QString streamed = m_dir.filePath(code + "-streamed." + kind);
    if (kind == QLatin1String("csv")) {
        kdr::ReportOutput::writeCsv(def, ReportRunner::run(m_db, def, params), fromMemory);
        // Starts at -1, so that a callback never called cannot be mistaken for a report of no
        // rows.
        qint64 rowsSeen = -1;
        kdr::ReportOutput::writeCsv(m_db, def, params, streamed, [&](qint64 rows) {
            rowsSeen = rows;
            return true;
        });
        QFile a(fromMemory), b(streamed);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray expected = a.readAll();
        QCOMPARE(b.readAll(), expected);
        // Each line ends in a line feed and the first holds the labels, so 3 rows give 4 line
        // feeds. This counts correctly as long as no cell contains a line break.
        QCOMPARE(rowsSeen, qint64(expected.count('\n') - 1));
        return;
    }
    // Applies to both writes below, so they differ only in where the rows come from.
    const reportfixture::PdfPiecePages pieces(piecePages);
    const QList<QPair<QString, QString>> filters{{"Filial", "Todas"}};
    kdr::ReportOutput::writePdf(def, ReportRunner::run(m_db, def, params), filters, fromMemory);
    kdr::ReportOutput::writePdf(m_db, def, params, filters, streamed);
    QCOMPARE(reportfixture::pdfPageCount(streamed), reportfixture::pdfPageCount(fromMemory));
    // The two files may have been written in different minutes, so the stamp is left out of the
    // comparison.
    const QRegularExpression stamp(QStringLiteral("Emitido em [0-9/: ]+"));
    QCOMPARE(reportfixture::pdfText(streamed).replace(stamp, QString()),
             reportfixture::pdfText(fromMemory).replace(stamp, QString()));
}

void TestReportRun::dataChangedBetweenReadingsFails_data()
{
    QTest::addColumn<int>("piecePages");
    QTest::newRow("one writer") << 1000000;
    QTest::newRow("in pieces") << 1;
}

// A PDF reads its rows twice. When they change in between, the columns and page numbers
// measured no longer hold: the write fails, says so, and the previous file stays.
void TestReportRun::dataChangedBetweenReadingsFails()
{
    QFETCH(int, piecePages);
    const reportfixture::PdfPiecePages pieces(piecePages);
    // This test deletes a row, so it works on a database of its own and leaves the shared one as
    // the other tests expect it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString connection = QStringLiteral("tst_reportrun_changed");
    const QString other = QStringLiteral("tst_reportrun_changer");
    // Declared before the two connections, so it runs after their handles are gone, and the close
    // finds none in use.
    auto close = qScopeGuard([&] {
        kdr::Database::close(connection);
        kdr::Database::close(other);
    });
    QSqlDatabase db = reportfixture::openDemoDatabase(dir, connection);
    // A second connection to the same database plays the other program, changing the data while
    // the first one reads.
    QSqlDatabase changer = reportfixture::openDemoDatabase(dir, other);
    QVERIFY(db.isOpen() && changer.isOpen());
    const ReportDefinition def = report("KDR31501");
    const QString previous = reportfixture::writeFile(dir, "report.pdf", "the previous report");
    bool changed = false;
    // The rows' count tells the end of a reading: read them once to know it.
    const qint64 total = ReportRunner::run(db, def, toParams({})).rows.size();
    // The table must keep rows after the deletion, so that the second reading differs from the
    // first without being empty.
    QVERIFY(total > 10);
    // The first reading ends with a call at its full count, after the one at each interval.
    const int callsAtEnd = total % ReportRunner::ProgressInterval == 0 ? 2 : 1;
    int callsAtTotal = 0;
    QString refused;
    const auto onRowsAtEnd = [&](qint64 rows) {
        if (rows == total)
            ++callsAtTotal;
        // Tries the deletion once, at the end of the first reading. If it is refused, the error is
        // kept and there is no second try in the later reading.
        if (!changed && refused.isEmpty() && callsAtTotal == callsAtEnd) {
            QSqlQuery remove(changer);
            changed = remove.exec("DELETE FROM PROGSERV WHERE rowid = (SELECT MIN(rowid) FROM PROGSERV)");
            refused = remove.lastError().text();
        }
        // The callback goes on in every case, so the write can only fail because of the data and
        // not as a cancel.
        return true;
    };
    QString message;
    try {
        kdr::ReportOutput::writePdf(db, def, toParams({}), {}, previous, {}, onRowsAtEnd);
    } catch (const kdr::Exception &e) {
        message = e.message();
    }
    // Checked first: if the row could not be deleted, the test has failed to set up its case, and
    // the reason is shown.
    QVERIFY2(changed, qPrintable(refused));
    QVERIFY2(message.contains("mudaram"), qPrintable(message));
    QFile kept(previous);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the previous report"));
}

QTEST_MAIN(TestReportRun)
#include "tst_reportrun.moc"
