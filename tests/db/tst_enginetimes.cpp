// A schedule that starts in an hour the host's time zone skipped (a daylight-saving change)
// is read as the engine stored it, on every engine in KDR_TEST_ENGINES, and reaches every
// output with that time: the printed page, CSV, XLSX, PDF, a report's aggregates, the
// screen's dialect query and the application server's packet.
//
// CMake runs this program once per zone, with TZ set before the process starts
// (tests/db/CMakeLists.txt); run alone, it needs TZ=America/Sao_Paulo or
// TZ=America/Los_Angeles. The schedule is written into the engines' shared test databases
// for the run and deleted again, so CMake keeps tst_engines from running beside it.

#include "components/tdialectquery.h"
#include "components/tshareddb.h"
#include "core/automationdate.h"
#include "core/datapacket.h"
#include "core/exception.h"
#include "db/database.h"
#include "db/demodata.h"
#include "db/pgstatement.h"
#include "db/sqlvalues.h"
#include "db/sqlitefile.h"
#include "jsonwriter.h"
#include "net/answerreader.h"
#include "rdmprgrserv.h"
#include "reports/reportdefinition.h"
#include "reports/reportformat.h"
#include "reports/reportoutput.h"
#include "reports/reportrunner.h"
#include "reportfixture.h"
#include "support/testengines.h"
#include "vcl/tclientdataset.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Params = QList<QPair<QString, QVariant>>;

// A local time each zone skipped: the clocks went from 23:59 to 01:00 in São Paulo on
// 2018-11-04, and from 01:59 to 03:00 in Los Angeles on 2026-03-08.
struct SkippedTime
{
    const char *zone;
    QDate day;
    QTime time;
};
const SkippedTime kSkipped[] = {
    {"America/Sao_Paulo", QDate(2018, 11, 4), QTime(0, 0)},
    {"America/Los_Angeles", QDate(2026, 3, 8), QTime(2, 30)},
};

// A branch without demonstration schedules, so that the one written here is alone in it.
const QString kBranch = QStringLiteral("0230");
const QString kNumber = QStringLiteral("9900000001");
const QString kCompany = QStringLiteral("0001");

using testsupport::engines;
using testsupport::serverSettings;

kdr::ReportDefinition report(const QString &code)
{
    return kdr::ReportDefinition::load(QStringLiteral(KDR_SOURCE_DIR "/reports/%1.json").arg(code));
}

const kdr::ReportColumn *columnOf(const kdr::ReportDefinition &def, const QString &field)
{
    for (const kdr::ReportColumn &c : def.columns())
        if (c.field == field)
            return &c;
    return nullptr;
}

// The field of the report's line that the schedule is on: KDR31501 lists it by number,
// KDR31503 sums it up in its branch's line.
QString lineKey(const QString &code)
{
    return code == QLatin1String("KDR31501") ? kNumber : kBranch;
}

// The CSV field under label on the line holding key (local styles quote nothing here and
// keep codes as ="...").
QString csvField(const QString &path, QChar separator, const QString &label, const QString &key)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<no file>");
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return QStringLiteral("<empty file>");
    // No field of these lines holds the separator; a quoted one is unquoted.
    const auto fieldsOf = [separator](const QString &line) {
        QStringList fields = line.split(separator);
        for (QString &f : fields)
            if (f.size() >= 2 && f.startsWith(u'"') && f.endsWith(u'"'))
                f = f.mid(1, f.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        return fields;
    };
    const qsizetype column = fieldsOf(lines.first()).indexOf(label);
    for (const QString &line : lines) {
        const QStringList fields = fieldsOf(line);
        if (fields.contains(key) || fields.contains(QStringLiteral("=\"%1\"").arg(key)))
            return fields.value(column, QStringLiteral("<no column %1>").arg(label));
    }
    return QStringLiteral("<no line %1>").arg(key);
}

// The cell of the "Dados" sheet under label on the row holding key, as "type value".
QString xlsxCell(const QString &path, const QString &label, const QString &key)
{
    QString error;
    const QJsonObject book = reportfixture::xlsxContents(path, &error);
    if (book.isEmpty())
        return QStringLiteral("<unreadable: %1>").arg(error);
    const QJsonArray rows = book.value(QLatin1String("sheets")).toArray().at(0).toObject().value(QLatin1String("rows")).toArray();
    qsizetype column = -1;
    const QJsonArray head = rows.at(0).toArray();
    for (qsizetype c = 0; c < head.size(); ++c)
        if (head.at(c).toObject().value(QLatin1String("v")).toString() == label)
            column = c;
    for (const QJsonValue &row : rows) {
        const QJsonArray cells = row.toArray();
        for (const QJsonValue &cell : cells) {
            if (cell.toObject().value(QLatin1String("v")).toString() != key)
                continue;
            const QJsonObject found = cells.at(column).toObject();
            return found.value(QLatin1String("t")).toString() + u' ' + found.value(QLatin1String("v")).toString();
        }
    }
    return QStringLiteral("<no row %1>").arg(key);
}

} // namespace

class TestEngineTimes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void reportOutputs_data();
    void reportOutputs();
    void dialectQuery_data();
    void dialectQuery();
    void serverPacket_data();
    void serverPacket();
    void boundTime_data();
    void boundTime();

private:
    QSqlDatabase connection(const QString &engine);
    kdr::DbSettings settings(const QString &engine) const;
    Params reportParams() const;
    void addEngineColumn();

    QTemporaryDir m_dir;
    QDate m_day;
    QTime m_time;
    QStringList m_opened;
};

namespace {

QString connectionName(const QString &engine)
{
    return QStringLiteral("tst_enginetimes_") + engine;
}

} // namespace

kdr::DbSettings TestEngineTimes::settings(const QString &engine) const
{
    if (engine != QLatin1String("sqlite"))
        return serverSettings(engine);
    kdr::DbSettings s;
    s.path = m_dir.filePath(QStringLiteral("demo.sqlite"));
    return s;
}

void TestEngineTimes::initTestCase()
{
    const QByteArray zone = qgetenv("TZ");
    for (const SkippedTime &s : kSkipped) {
        if (zone == s.zone) {
            m_day = s.day;
            m_time = s.time;
        }
    }
    if (!m_day.isValid())
        QSKIP("run under TZ=America/Sao_Paulo or TZ=America/Los_Angeles (as ctest does)");
    // Without the zone's data the C library runs in UTC, which skips nothing.
    QVERIFY2(!QDateTime(m_day, m_time).isValid(),
             qPrintable(QStringLiteral("%1 %2 exists in %3: is tzdata installed?")
                            .arg(m_day.toString(Qt::ISODate), m_time.toString(), QString::fromLatin1(zone))));
    QVERIFY(m_dir.isValid());
    kdr::DemoData::Options o;
    o.schedules = 60;
    QVERIFY(kdr::SqliteFile::create(settings(QStringLiteral("sqlite")).path, o));

    // The same text on every engine: SQLite keeps the literal, the servers read it as a timestamp.
    const QString start = m_day.toString(Qt::ISODate) + u' ' + m_time.toString(QStringLiteral("HH:mm:ss"));
    for (const QString &engine : engines()) {
        QSqlDatabase db = connection(engine);
        QSqlQuery q(db);
        QVERIFY2(q.exec(QStringLiteral("DELETE FROM PROGSERV WHERE NRPROGSERV = '%1'").arg(kNumber)),
                 qPrintable(q.lastError().text()));
        QVERIFY2(q.exec(QStringLiteral("INSERT INTO PROGSERV (NRPROGSERV, CDCIA, CDFILIAL, DTINICIO, IDSITUACAO, "
                                       "DSSERVICO, NMCLIENTE, QTHORAS, VLSERVICO) VALUES ('%1', '%2', '%3', '%4', 'P', "
                                       "'Inventário', 'Cliente do horário pulado', 2, 300)")
                            .arg(kNumber, kCompany, kBranch, start)),
                 qPrintable(engine + u' ' + q.lastError().text()));
    }
}

void TestEngineTimes::cleanupTestCase()
{
    for (const QString &engine : std::as_const(m_opened)) {
        QSqlQuery(QSqlDatabase::database(connectionName(engine), false))
            .exec(QStringLiteral("DELETE FROM PROGSERV WHERE NRPROGSERV = '%1'").arg(kNumber));
        kdr::Database::close(connectionName(engine));
    }
}

QSqlDatabase TestEngineTimes::connection(const QString &engine)
{
    if (m_opened.contains(engine))
        return QSqlDatabase::database(connectionName(engine), false);
    try {
        QSqlDatabase db = kdr::Database::open(settings(engine), connectionName(engine));
        m_opened.append(engine);
        return db;
    } catch (const kdr::Exception &e) {
        QTest::qFail(qPrintable(QStringLiteral("%1 listado em KDR_TEST_ENGINES mas não abriu: %2").arg(engine, e.message())),
                     __FILE__, __LINE__);
        return QSqlDatabase();
    }
}

Params TestEngineTimes::reportParams() const
{
    return {{QStringLiteral("P_CDFILIAL"), kBranch},         {QStringLiteral("P_TCIA"), QStringLiteral("T")},
            {QStringLiteral("P_CDCIA"), QString()},          {QStringLiteral("P_TPROGR"), QStringLiteral("T")},
            {QStringLiteral("P_PROGR"), QString()},          {QStringLiteral("P_INI"), m_day},
            {QStringLiteral("P_FIM"), m_day},                {QStringLiteral("P_LISTASIT"), QStringLiteral("_P_C_G_")}};
}

void TestEngineTimes::reportOutputs_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("output");

    for (const QString &e : engines()) {
        const auto row = [&](const char *name, const char *code, const char *field, const char *output) {
            QTest::newRow(qPrintable(e + QLatin1String(": ") + QLatin1String(name))) << e << code << field << output;
        };
        row("start on the page", "KDR31501", "DTINICIO", "page");
        row("start in the PDF", "KDR31501", "DTINICIO", "pdf");
        row("start in the CSV for programs", "KDR31501", "DTINICIO", "csv");
        row("start in the Portuguese CSV", "KDR31501", "DTINICIO", "csv pt_BR");
        row("start in the English CSV", "KDR31501", "DTINICIO", "csv en_US");
        row("start in the spreadsheet", "KDR31501", "DTINICIO", "xlsx");
        row("first start on the page", "KDR31503", "DTPRIMEIRA", "page");
        row("last start on the page", "KDR31503", "DTULTIMA", "page");
        row("first start in the PDF", "KDR31503", "DTPRIMEIRA", "pdf");
        row("last start in the CSV for programs", "KDR31503", "DTULTIMA", "csv");
        row("first start in the spreadsheet", "KDR31503", "DTPRIMEIRA", "xlsx");
    }
}

// Every output of the rows read from the engine: in memory (the preview's text), and
// straight from the query (the files the dialog saves).
void TestEngineTimes::reportOutputs()
{
    QFETCH(QString, engine);
    QFETCH(QString, code);
    QFETCH(QString, field);
    QFETCH(QString, output);

    QSqlDatabase db = connection(engine);
    QVERIFY(db.isOpen());
    const kdr::ReportDefinition def = report(code);
    const kdr::ReportColumn *column = columnOf(def, field);
    QVERIFY(column);
    const bool withTime = column->format == kdr::ReportColumn::Format::DateTime;
    // What was stored, written from its parts without any date-time type.
    const auto shown = [&](const QString &dateFormat, const QString &timeFormat) {
        return m_day.toString(dateFormat) + (withTime ? m_time.toString(timeFormat) : QString());
    };
    const QString path = m_dir.filePath(QStringLiteral("%1-%2.%3").arg(code, engine, output.section(u' ', 0, 0)));
    const Params params = reportParams();

    if (output == QLatin1String("page")) {
        const kdr::ReportData data = kdr::ReportRunner::run(db, def, params);
        const int key = data.columnIndex(code == QLatin1String("KDR31501") ? QStringLiteral("NRPROGSERV")
                                                                            : QStringLiteral("CDFILIAL"));
        QString text = QStringLiteral("<no line>");
        for (const QVariantList &row : data.rows)
            if (row.at(key).toString() == lineKey(code))
                text = kdr::ReportFormat::display(row.at(data.columnIndex(field)), *column);
        QCOMPARE(text, shown(QStringLiteral("dd/MM/yyyy"), QStringLiteral(" HH:mm")));
    } else if (output == QLatin1String("pdf")) {
        if (!reportfixture::havePdfTools())
            QSKIP("pdftotext (poppler-utils) is needed to read the PDF back");
        kdr::ReportOutput::writePdf(db, def, params, {}, path);
        const QString text = reportfixture::squeezed(reportfixture::pdfText(path));
        const QString expected = shown(QStringLiteral("dd/MM/yyyy"), QStringLiteral(" HH:mm"));
        QVERIFY2(text.contains(expected), qPrintable(expected + QLatin1String(" not in:\n") + text));
    } else if (output.startsWith(QLatin1String("csv"))) {
        const QString language = output.mid(4);
        const kdr::ReportFormat::CsvStyle style = language.isEmpty() ? kdr::ReportFormat::CsvStyle::rfc4180()
                                                                     : kdr::ReportFormat::CsvStyle::local(language);
        kdr::ReportOutput::writeCsv(db, def, params, path, {}, style);
        const QString expected = language.isEmpty() ? shown(QStringLiteral("yyyy-MM-dd"), QStringLiteral("'T'HH:mm:ss"))
                                                    : shown(QStringLiteral("yyyy-MM-dd"), QStringLiteral(" HH:mm"));
        QCOMPARE(csvField(path, style.separator, column->label, lineKey(code)), expected);
    } else {
        if (!reportfixture::haveXlsxReader())
            QSKIP("Python's openpyxl (python3-openpyxl) is needed to read the spreadsheet back");
        kdr::ReportOutput::writeXlsx(db, def, params, {}, path);
        // A date cell; openpyxl gives its value as ISO text, the time included.
        QCOMPARE(xlsxCell(path, column->label, lineKey(code)),
                 QStringLiteral("d ") + m_day.toString(Qt::ISODate) + u'T'
                     + (withTime ? m_time : QTime(0, 0)).toString(QStringLiteral("HH:mm:ss")));
    }
}

void TestEngineTimes::addEngineColumn()
{
    QTest::addColumn<QString>("engine");
    for (const QString &e : engines())
        QTest::newRow(qPrintable(e + QLatin1String(": the schedule at the skipped time"))) << e;
}

void TestEngineTimes::dialectQuery_data()
{
    addEngineColumn();
}

// The screens' own queries read through the shared connection into a data set.
void TestEngineTimes::dialectQuery()
{
    QFETCH(QString, engine);

    kdr::TSharedDb::instance().open(settings(engine));
    const auto close = qScopeGuard([] { kdr::TSharedDb::instance().close(); });
    kdr::TDialectQuery query;
    query.setObjectName(QStringLiteral("qryInicio"));
    query.setProperty("SQL", QStringList{QStringLiteral("SELECT DTINICIO FROM PROGSERV WHERE NRPROGSERV = '%1'").arg(kNumber)});
    query.Open();
    QCOMPARE(query.Query()->RecordCount(), 1);
    const QVariant value = query.Query()->value(0, 0);
    kdr::ReportFormat::DateParts parts;
    QVERIFY2(kdr::ReportFormat::toDateParts(value, &parts), qPrintable(value.toString()));
    QCOMPARE(QDate(parts.year, parts.month, parts.day), m_day);
    QCOMPARE(QTime(parts.hour, parts.minute, parts.second), m_time);
    // A time handed over as a date-time holds it as a valid one, so every reader shows it.
    if (value.typeId() == QMetaType::QDateTime)
        QVERIFY(value.toDateTime().isValid());
}

void TestEngineTimes::serverPacket_data()
{
    addEngineColumn();
}

// GetProgramacao on the engine, as the server writes it, decoded as the client decodes it
// into the screen's data set: the day whose first hour or night was skipped still holds
// its schedule.
void TestEngineTimes::serverPacket()
{
    QFETCH(QString, engine);

    QVERIFY(connection(engine).isOpen());
    kdr::RdmPrgrServ server(connectionName(engine));
    const double day = kdr::AutomationDate::fromDate(m_day);
    const QJsonArray params{kBranch, day, day, QStringLiteral("_P_C_G_"), QStringLiteral("T"), QString()};
    QByteArray answer = R"({"jsonrpc":"2.0","id":1,"result":)";
    kdr::JsonWriter writer(&answer);
    server.invoke(QStringLiteral("GetProgramacao"), params, writer);
    answer += "}\n";

    kdr::DataPacket::Builder builder;
    kdr::AnswerReader reader(&builder);
    QCOMPARE(reader.feed(answer.constData(), answer.size()), answer.size());
    QVERIFY(reader.done() && !reader.failed());
    QVERIFY2(reader.answer().value(QLatin1String("result")).toObject().value(QLatin1String("return")).toObject()
                 .value(QLatin1String("ok")).toBool(),
             answer.constData());
    const kdr::DataPacket packet = builder.finish();
    QVERIFY2(packet.error().isEmpty(), qPrintable(packet.error()));
    kdr::TClientDataSet schedules;
    schedules.setData(packet);
    QCOMPARE(schedules.RecordCount(), 1);
    QCOMPARE(schedules.value(0, schedules.columnIndex(QStringLiteral("NRPROGSERV"))).toString(), kNumber);
    QCOMPARE(schedules.value(0, schedules.columnIndex(QStringLiteral("P.NRPROGSERV||P.CDCIA"))).toString(),
             kNumber + kCompany);
}

void TestEngineTimes::boundTime_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("ownStatement");
    for (const QString &e : engines()) {
        // SQLite compares the stored text, which no bound date-time matches ('T' against ' '):
        // its row only says so, and keeps the table from being empty on a SQLite-only run.
        QTest::newRow(qPrintable(e + QLatin1String(": through QSqlQuery"))) << e << false;
        if (e == QLatin1String("postgres"))
            QTest::newRow(qPrintable(e + QLatin1String(": through the statement of its own"))) << e << true;
    }
}

// The time as a caller builds it, in the host's zone, where it does not exist: bound, it
// still finds the schedule stored at it.
void TestEngineTimes::boundTime()
{
    QFETCH(QString, engine);
    QFETCH(bool, ownStatement);
    if (engine == QLatin1String("sqlite"))
        QSKIP("SQLite compares the stored text; no bound date-time matches it");

    QSqlDatabase db = connection(engine);
    QVERIFY(db.isOpen());
    const QDateTime start(m_day, m_time);
    const QString sql = QStringLiteral("SELECT NRPROGSERV FROM PROGSERV WHERE DTINICIO = :T AND CDFILIAL = '%1'").arg(kBranch);
    QString found;
    if (ownStatement) {
        kdr::PgStatement statement(db, sql);
        statement.bind(QStringLiteral(":T"), start);
        QVERIFY2(statement.exec(), qPrintable(statement.errorText()));
        if (statement.next())
            found = QString::fromUtf8(statement.text(0));
        statement.finish();
    } else {
        QSqlQuery q(db);
        QVERIFY2(q.prepare(sql), qPrintable(q.lastError().text()));
        kdr::SqlValues::bind(q, QStringLiteral(":T"), start);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        if (q.next())
            found = q.value(0).toString();
    }
    QCOMPARE(found, kNumber);
}

QTEST_MAIN(TestEngineTimes)
#include "tst_enginetimes.moc"
