// The CSV for a spreadsheet read back by the spreadsheets themselves, as a user opening it
// gets it: LibreOffice with its import dialog's defaults and Gnumeric, each converting the CSV
// to XLSX, which openpyxl then reads. Every value must land in its column, numbers as numbers
// and dates as dates.
#include "reportfixture.h"

#include "db/database.h"
#include "reports/reportformat.h"
#include "reports/reportoutput.h"
#include "reports/reportrunner.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using kdr::ReportColumn;

namespace {

const QString kConnection = QStringLiteral("tst_spreadsheetreaders");

// LibreOffice's import dialog as it first opens (its shipped settings): fields split at
// commas, semicolons and tabs, '"' quotes, quoted fields not forced to text, no detection of
// "special" numbers (dates other than ISO 8601 stay text), formulas not evaluated. The
// language is the user's.
QString libreOfficeDefaults(int languageId)
{
    return QStringLiteral("Text - txt - csv (StarCalc):44/59/9,34,76,1,,%1,false,false,false,false,false,-1,false")
        .arg(languageId);
}

// A glibc locale of the language for Gnumeric, which reads dates and numbers by it: the
// system's when it has one, else made into a folder of the test's (LOCPATH).
bool prepareLocale(const QString &name, const QTemporaryDir &dir, QProcessEnvironment *env)
{
    env->insert(QStringLiteral("LC_ALL"), name + QStringLiteral(".UTF-8"));
    QProcess check;
    check.setProcessEnvironment(*env);
    check.start(QStringLiteral("locale"), {QStringLiteral("-k"), QStringLiteral("decimal_point")});
    check.waitForFinished(10000);
    if (check.readAllStandardError().isEmpty())
        return true;
    QDir(dir.path()).mkpath(QStringLiteral("locales"));
    QProcess make;
    make.start(QStringLiteral("localedef"), {QStringLiteral("-i"), name, QStringLiteral("-f"), QStringLiteral("UTF-8"),
                                             dir.filePath(QStringLiteral("locales/") + name + QStringLiteral(".UTF-8"))});
    if (!make.waitForFinished(60000) || make.exitCode() != 0)
        return false;
    env->insert(QStringLiteral("LOCPATH"), dir.filePath(QStringLiteral("locales")));
    return true;
}

} // namespace

class TestSpreadsheetReaders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void readsRightColumnsNumbersAndDates_data();
    void readsRightColumnsNumbersAndDates();

private:
    QTemporaryDir m_dir;
    QSqlDatabase m_db;
};

void TestSpreadsheetReaders::initTestCase()
{
    if (!reportfixture::haveXlsxReader())
        QSKIP("Python's openpyxl (python3-openpyxl) is needed to read the converted files");
    QVERIFY(m_dir.isValid());
    m_db = reportfixture::openDemoDatabase(m_dir, kConnection);
    QVERIFY(m_db.isOpen());
}

void TestSpreadsheetReaders::cleanupTestCase()
{
    m_db = QSqlDatabase();
    kdr::Database::close(kConnection);
}

void TestSpreadsheetReaders::readsRightColumnsNumbersAndDates_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("languageId"); // LibreOffice's
    for (const char *reader : {"libreoffice", "gnumeric"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, Portuguese").arg(reader))) << reader << "pt_BR" << 1046;
        QTest::newRow(qPrintable(QStringLiteral("%1, English").arg(reader))) << reader << "en_US" << 1033;
    }
}

void TestSpreadsheetReaders::readsRightColumnsNumbersAndDates()
{
    QFETCH(QString, reader);
    QFETCH(QString, language);
    QFETCH(int, languageId);
    const bool libreOffice = reader == QLatin1String("libreoffice");
    const QString program = QStandardPaths::findExecutable(libreOffice ? QStringLiteral("libreoffice")
                                                                       : QStringLiteral("ssconvert"));
    if (program.isEmpty())
        QSKIP(libreOffice ? "LibreOffice (libreoffice-calc-nogui) is not installed"
                          : "Gnumeric's ssconvert (gnumeric) is not installed");

    // A report with codes, names with commas, date-times and decimal numbers; a definition of
    // the test's own adds a text with the separators and quotes, and a date column.
    const kdr::ReportDefinition detailed =
        kdr::ReportDefinition::listDirectory(QStringLiteral(KDR_REPORTS_DIR), QStringLiteral("KDR31501")).value(0);
    QVERIFY(!detailed.code().isEmpty());
    const QList<QPair<QString, QVariant>> params = {
        {"P_CDFILIAL", "0001"}, {"P_CDCIA", QString()}, {"P_TCIA", "T"}, {"P_PROGR", QString()}, {"P_TPROGR", "T"},
        {"P_INI", QDate(2026, 11, 1)}, {"P_FIM", QDate(2026, 12, 31)}, {"P_LISTASIT", "_P_C_G_"}};
    kdr::ReportData data = kdr::ReportRunner::run(m_db, detailed, params);
    QVERIFY(data.rows.size() > 10);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const kdr::ReportDefinition small = reportfixture::loadSmall(work);
    kdr::ReportData awkward;
    awkward.columnNames = {"G", "A", "D", "N"};
    awkward.rows.append({"0002", "Silva; Souza, \"Filhos\" e Cia.", "2026-12-18", -1234.5});
    awkward.rows.append({"0003", "Linha\r\nquebrada", "2026-02-03", 0.25});

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!libreOffice && !prepareLocale(language, work, &env))
        QSKIP("no glibc locale of the language for Gnumeric (localedef and the locales package)");
    const auto read = [&](const kdr::ReportDefinition &def, const kdr::ReportData &rows, const QString &name) {
        const QString csv = work.filePath(name + QStringLiteral(".csv"));
        kdr::ReportOutput::writeCsv(def, rows, csv, kdr::ReportFormat::CsvStyle::local(language));
        const QString xlsx = work.filePath(name + QStringLiteral(".xlsx"));
        QProcess convert;
        convert.setProcessEnvironment(env);
        convert.setProcessChannelMode(QProcess::MergedChannels);
        if (libreOffice)
            convert.start(program, {QStringLiteral("-env:UserInstallation=file://") + work.filePath(QStringLiteral("profile")),
                                    QStringLiteral("--headless"), QStringLiteral("--infilter=") + libreOfficeDefaults(languageId),
                                    QStringLiteral("--convert-to"), QStringLiteral("xlsx"), QStringLiteral("--outdir"),
                                    work.path(), csv});
        else
            convert.start(program, {csv, xlsx});
        if (!convert.waitForFinished(180000) || !QFileInfo::exists(xlsx))
            qWarning("%s", convert.readAll().constData());
        QString error;
        const QJsonObject book = reportfixture::xlsxContents(xlsx, &error);
        if (book.isEmpty())
            qWarning("%s", qPrintable(error));
        return book.value("sheets").toArray().at(0).toObject().value("rows").toArray();
    };

    for (const auto &[def, rows, name] : {std::tuple{detailed, data, QStringLiteral("detailed")},
                                          std::tuple{small, awkward, QStringLiteral("awkward")}}) {
        const QJsonArray sheet = read(def, rows, name);
        const QList<ReportColumn> columns = def.flatColumns();
        QCOMPARE(sheet.size(), rows.rows.size() + 1);
        for (int c = 0; c < columns.size(); ++c)
            QCOMPARE(sheet.at(0).toArray().at(c).toObject().value("v").toString(), columns[c].label);
        for (qsizetype r = 0; r < rows.rows.size(); ++r) {
            const QJsonArray cells = sheet.at(r + 1).toArray();
            // Nothing spills into a column past the last.
            for (qsizetype c = columns.size(); c < cells.size(); ++c)
                QVERIFY2(cells.at(c).toObject().value("t").toString().isEmpty(), qPrintable(QStringLiteral("row %1").arg(r)));
            for (int c = 0; c < columns.size(); ++c) {
                const ReportColumn &column = columns[c];
                const QVariant value = rows.rows[r].at(rows.columnIndex(column.field));
                const QJsonObject cell = cells.at(c).toObject();
                const QString type = cell.value("t").toString();
                const QString where = QStringLiteral("%1 row %2, %3: %4 read as %5 %6")
                                          .arg(name).arg(r).arg(column.field, value.toString(), type,
                                                                cell.value("v").toVariant().toString());
                switch (column.format) {
                case ReportColumn::Format::Number:
                    QVERIFY2(type == "n" && qAbs(cell.value("v").toDouble() - value.toDouble()) < 0.006, qPrintable(where));
                    break;
                case ReportColumn::Format::Date:
                    QVERIFY2(type == "d" && cell.value("v").toString().left(10) == value.toString().left(10), qPrintable(where));
                    break;
                case ReportColumn::Format::DateTime: {
                    const QString minute = value.toString().left(16);
                    if (libreOffice) {
                        // LibreOffice's default import takes no date with a time but ISO's with
                        // 'T', which Gnumeric and Excel read as text: the time goes after a
                        // space, and LibreOffice shows it as that text (docs/reports.md).
                        QVERIFY2(type == "s" && cell.value("v").toString() == minute, qPrintable(where));
                    } else {
                        QVERIFY2(type == "d" && cell.value("v").toString().left(16) == QString(minute).replace(u' ', u'T'),
                                 qPrintable(where));
                    }
                    break;
                }
                case ReportColumn::Format::Text: {
                    bool digits = false;
                    const qlonglong code = value.toString().toLongLong(&digits);
                    // Codes arrive as numbers: their leading zeros are lost (docs/reports.md).
                    if (digits)
                        QVERIFY2(type == "n" && qlonglong(cell.value("v").toDouble()) == code, qPrintable(where));
                    else
                        QVERIFY2(type == "s" && cell.value("v").toString().remove(u'\r') == value.toString().remove(u'\r'),
                                 qPrintable(where));
                    break;
                }
                }
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestSpreadsheetReaders)
#include "tst_spreadsheetreaders.moc"
