// A report run without a window, in process: the filters file read, applied through the
// screen, and the exit status with the key blamed.
#include "headlessreport.h"
#include "core/periodrule.h"
#include "screenfixture.h"

#include "appserver/serverprocess.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>

#include <sys/stat.h>

// Runs reports through HeadlessReport::run inside the test process and checks the outcome, the
// message and the file left on disk. A test sets the shared host context, writes a filters file,
// runs, and compares; where contents matter, it reads the output back and sets it against a query
// on the demonstration database. The context outlives a test, so each one sets what it depends on,
// and changes to the CSV form or date format are put back before the checks. One test starts an
// application server of its own; the others do without.
class TestHeadless : public QObject
{
    Q_OBJECT

private slots:
    // Closes a screen that a run left open and clears the picked companies and schedules, which
    // would otherwise carry over into the next row.
    void cleanup() { m_screen.close(); }
    void outcome_data();
    void outcome();
    void inputNotAFiltersFile_data();
    void inputNotAFiltersFile();
    void schedulesFromTheServer_data();
    void schedulesFromTheServer();
    void outputFile_data();
    void outputFile();
    void datesKeepTheirCentury_data();
    void datesKeepTheirCentury();
    void periodRuleOnThePage();

private:
    QString write(const QByteArray &json);
    HeadlessReport::Outcome run(const QString &code, const QString &filters, QString *message);

    ScreenFixture m_screen;
    QTemporaryDir m_dir;
};

// Each call overwrites the same filtros.json, so one filters file exists at a time and its path
// must be used before the next call.
QString TestHeadless::write(const QByteArray &json)
{
    const QString path = m_dir.filePath(QStringLiteral("filtros.json"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(json) != json.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Fixes the output to saida.csv; tests that need another file name or kind call
// HeadlessReport::run themselves.
HeadlessReport::Outcome TestHeadless::run(const QString &code, const QString &filters, QString *message)
{
    return HeadlessReport::run(code, filters, m_dir.filePath(QStringLiteral("saida.csv")), message);
}

// Lets the outcome travel as a test data column. It has to stand at global scope and ahead of the
// first addColumn or QFETCH of this type.
Q_DECLARE_METATYPE(HeadlessReport::Outcome)

namespace {

// A company list of n keys, the two first companies in turn.
QByteArray keys(int n)
{
    // Eight bytes an item is enough: the first takes six and each later one eight with its comma
    // and space. For n = 3 the list is "0001", "0002", "0001", 22 bytes out of 24 reserved.
    QByteArray list;
    list.reserve(n * 8);
    for (int i = 0; i < n; ++i)
        list += i == 0 ? "\"0001\"" : i % 2 ? ", \"0002\"" : ", \"0001\"";
    return list;
}

} // namespace

void TestHeadless::outcome_data()
{
    QTest::addColumn<QString>("hostBranch");
    QTest::addColumn<QString>("reportsDir"); // empty: the project's reports
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("filters");
    // Refused means that a value was understood but turned down, as with an unregistered branch;
    // Failed means that the run could not go ahead, as with a broken file, an unknown report or no
    // server.
    QTest::addColumn<HeadlessReport::Outcome>("expected");
    QTest::addColumn<QString>("message"); // a part of it; empty: no message

    // A fragment without braces, so that `json` can put further keys behind it; rows that need
    // other dates write their whole object.
    const QByteArray period = R"("de": "2026-11-01", "ate": "2026-12-31")";
    const auto json = [&](const char *rest) { return QByteArray("{" + period + ", " + rest + "}"); };
    const QByteArray all = json(R"("filial": "0001", "situacoes": ["Pendente", "Cancelado"], "companhias": "todas",
                                   "programacoes": "todas")");
    using HeadlessReport::Failed;
    using HeadlessReport::Refused;
    using HeadlessReport::Written;

    QTest::newRow("the README's filters") << "0001" << "" << "KDR31501" << all << Written << "";
    // The host's branch is bad but never needed, since the file names one; the next row takes that
    // away and the same host branch is refused.
    QTest::newRow("host branch unregistered, the filters' branch replaces it")
        << "ZZZZ" << "" << "KDR31501" << all << Written << "";
    // The user never typed a branch here, so the message has to say that the value came from the
    // host.
    QTest::newRow("host branch unregistered and none in the filters")
        << "ZZZZ" << "" << "KDR31501" << json(R"("situacoes": ["Pendente"])") << Refused
        << "\"filial\" (não informada; vale a filial do host, ZZZZ): Filial não cadastrada.";
    QTest::newRow("short branch code padded as typed")
        << "0002" << "" << "KDR31501" << json(R"("filial": "1", "situacoes": ["Pendente"])") << Written << "";
    QTest::newRow("unregistered branch in the filters")
        << "0001" << "" << "KDR31501" << json(R"("filial": "9999", "situacoes": ["Pendente"])") << Refused
        << "\"filial\": Filial não cadastrada.";
    // Both dates are valid on their own, so the file reads well and it is the comparison between
    // them that refuses the run.
    QTest::newRow("period reversed blames de")
        << "0001" << "" << "KDR31501" << QByteArray(R"({"de": "2026-12-31", "ate": "2026-11-01", "situacoes": ["Pendente"]})") << Refused
        << "\"de\": Data Inicial deve ser menor que a Data Final.";
    // An empty list is not the same as no list: rows further down leave "situacoes" out and are
    // written with the default situation.
    QTest::newRow("no situation") << "0001" << "" << "KDR31501" << json(R"("situacoes": [])") << Refused
                                  << "\"situacoes\": Situação deve ser informada.";
    QTest::newRow("company not offered") << "0001" << "" << "KDR31501"
                                         << json(R"("situacoes": ["Pendente"], "companhias": ["0001", "ZZ"])") << Refused
                                         << "\"companhias\": Companhia 'ZZ'";
    QTest::newRow("picked companies") << "0001" << "" << "KDR31502"
                                      << json(R"("situacoes": ["Pendente"], "companhias": ["0001", "0002"])") << Written << "";
    QTest::newRow("situations by stored code") << "0001" << "" << "KDR31501" << json(R"("situacoes": ["P", "C", "G"])")
                                               << Written << "";
    QTest::newRow("situations by name in any case")
        << "0001" << "" << "KDR31501" << json(R"("situacoes": ["mapa gerado", "PENDENTE"])") << Written << "";
    // The fixture points at a port where nothing listens. The schedule was never judged, so the
    // run fails and the key is not blamed.
    QTest::newRow("schedules with no server is no refusal")
        << "0001" << "" << "KDR31501" << json(R"("situacoes": ["Pendente"], "programacoes": ["00000000010001"])") << Failed
        << "servidor de aplicação";
    // 200,000 keys make a list of about 1.6 MB, well formed and under the item limit, so length
    // alone must not stop it.
    QTest::newRow("a pick of every schedule of a branch over years is read")
        << "0001" << "" << "KDR31502" << json(("\"situacoes\": [\"P\"], \"companhias\": [" + keys(200'000) + "]").constData())
        << Written << "";
    // 1899-12-30 is day 0 of the automation calendar, the value an empty date box has, so it can't
    // be told from no date. The message shows it in the host's format.
    QTest::newRow("the date value 0 refused as typed")
        << "0001" << "" << "KDR31501" << QByteArray(R"({"de": "1899-12-30", "ate": "2026-12-31"})") << Refused
        << "\"de\": \"30/12/1899\" não é uma data válida.";
    // Day 1 is the first that can be told from an empty box.
    QTest::newRow("the day after it passes")
        << "0001" << "" << "KDR31501" << QByteArray(R"({"de": "1899-12-31", "ate": "1900-01-31"})") << Written << "";
    // A count of 366 days is accepted here, while 367 is turned away as an unknown rule two rows
    // below.
    QTest::newRow("a period rule instead of dates")
        << "0001" << "" << "KDR31501" << QByteArray(R"({"periodo": "ultimos-366-dias", "situacoes": ["Pendente"]})")
        << Written << "";
    // Each key is good alone; it is the pair that is turned away, as there would be two answers to
    // what the period is.
    QTest::newRow("a period rule beside a date")
        << "0001" << "" << "KDR31501" << QByteArray(R"({"periodo": "hoje", "de": "2026-11-01"})") << Failed
        << "\"periodo\" substitui \"de\" e \"ate\"";
    QTest::newRow("an unknown period rule")
        << "0001" << "" << "KDR31501" << QByteArray(R"({"periodo": "proximos-367-dias"})") << Failed
        << "\"periodo\" deve ser uma regra de período";
    QTest::newRow("unknown report code") << "0001" << "" << "KDR31599" << all << Failed << "KDR31599";
    QTest::newRow("missing reports folder") << "0001" << "/nao/existe/relatorios" << "KDR31501" << all << Failed
                                            << "/nao/existe/relatorios";
}

void TestHeadless::outcome()
{
    QFETCH(QString, hostBranch);
    QFETCH(QString, reportsDir);
    QFETCH(QString, code);
    QFETCH(QByteArray, filters);
    QFETCH(HeadlessReport::Outcome, expected);
    QFETCH(QString, message);
    kdr::HostContext &ctx = kdr::HostContext::current();
    ctx.branch = hostBranch;
    // An empty column means the folder compiled in as KDR_REPORTS_DIR. It is set for each row, so
    // the row with a missing folder does not affect its neighbours.
    ctx.reportsDir = reportsDir.isEmpty() ? QStringLiteral(KDR_REPORTS_DIR) : reportsDir;
    const QString out = m_dir.filePath(QStringLiteral("saida.csv"));
    // An earlier row may have written this file; without removing it, the existence check below
    // would say nothing about this run.
    QFile::remove(out);

    QString said;
    QCOMPARE(run(code, write(filters), &said), expected);
    // Checked both ways: a written report leaves a file, and any other outcome leaves none.
    QCOMPARE(QFileInfo::exists(out), expected == HeadlessReport::Written);
    // Success must be silent, so an empty expectation demands no text at all and does not simply
    // skip the check.
    if (message.isEmpty())
        QVERIFY2(said.isEmpty(), qPrintable(said));
    else
        QVERIFY2(said.contains(message), qPrintable(said));
}

// Refused with a message before the screen opens: exit 1, the file named.
void TestHeadless::inputNotAFiltersFile_data()
{
    QTest::addColumn<QString>("path"); // empty: the contents below, written to a file; "fifo": a named pipe
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("message");
    // Reading it would never reach an end, so it has to be turned away by its kind and not by how
    // much was read.
    QTest::newRow("a device with no end") << "/dev/zero" << QByteArray() << "não é um arquivo comum, é um dispositivo";
    // Nobody writes to it: reading it would wait forever.
    QTest::newRow("a named pipe") << "fifo" << QByteArray() << "não é um arquivo comum, é um pipe (FIFO)";
    // 48 MiB is 49152 KiB, and the file goes just past it. Blanks followed by {} are valid JSON,
    // so size is the one thing wrong with it.
    QTest::newRow("far too large") << "" << QByteArray(48 * 1024 * 1024 + 1, ' ') + "{}" << "passa de 49152 KiB";
    // One item over a million, in about 8 MB: well below the size limit, so this row reaches the
    // limit on the count.
    QTest::newRow("a list longer than any pick")
        << "" << "{\"companhias\": [" + keys(1'000'001) + "]}" << "\"companhias\" tem 1000001 itens";
    QTest::newRow("a folder") << "/" << QByteArray() << "é uma pasta";
    QTest::newRow("a JSON list") << "" << QByteArray(R"([{"filial": "0001"}])") << "deve ser um objeto JSON";
    QTest::newRow("not JSON") << "" << QByteArray(R"({"filial": )") << "inválido na posição";
    // The first ten characters are a good date, so a reader that stopped there would accept it.
    QTest::newRow("date with trailing garbage") << "" << QByteArray(R"({"de": "2026-11-01 garbage"})")
                                                << "\"de\" deve ser uma data AAAA-MM-DD";
    QTest::newRow("date in the host's format") << "" << QByteArray(R"({"ate": "31/12/2026"})")
                                               << "\"ate\" deve ser uma data AAAA-MM-DD";
    // 2026 is not a leap year. The form is right and the day is not, and the message has to tell
    // the two apart.
    QTest::newRow("date that does not exist") << "" << QByteArray(R"({"de": "2026-02-29"})")
                                              << "\"de\" está na forma AAAA-MM-DD, mas esse dia não existe";
    QTest::newRow("branch code too long") << "" << QByteArray(R"({"filial": "00001"})") << "\"filial\" deve ter";
    QTest::newRow("situation unknown") << "" << QByteArray(R"({"situacoes": ["Cancelled"]})")
                                       << "\"situacoes\" tem um item desconhecido";
    // An unknown key stops the run; skipping it would write a report for another branch than the
    // one the file's author meant.
    QTest::newRow("unknown key") << "" << QByteArray(R"({"branch": "0001"})") << "chave desconhecida \"branch\"";
}

void TestHeadless::inputNotAFiltersFile()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);
    QString file = path.isEmpty() ? write(contents) : path;
    // The pipe can't be stored in the data row, so it is made here. mkfifo fails on a name that
    // exists, hence the removal first.
    if (path == QLatin1String("fifo")) {
        file = m_dir.filePath(QStringLiteral("filtros.fifo"));
        QFile::remove(file);
        QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
    }
    QString said;
    QCOMPARE(run(QStringLiteral("KDR31501"), file, &said), HeadlessReport::Failed);
    QVERIFY2(said.contains(file) && said.contains(message), qPrintable(said));
    // This is Qt's text for a JSON parse that had no error; it would turn up if a refusal made for
    // another reason quoted the parser.
    QVERIFY2(!said.contains(QLatin1String("no error occurred")), qPrintable(said));
    // The fixture uses the same flag to tell whether there is a screen to close.
    QVERIFY(!boIdCriado);
}

void TestHeadless::schedulesFromTheServer_data()
{
    QTest::addColumn<bool>("offered");
    QTest::addColumn<HeadlessReport::Outcome>("expected");
    QTest::newRow("a schedule the server offers") << true << HeadlessReport::Written;
    QTest::newRow("a schedule it does not offer") << false << HeadlessReport::Refused;
}

void TestHeadless::schedulesFromTheServer()
{
    QFETCH(bool, offered);
    QFETCH(HeadlessReport::Outcome, expected);
    // Local to the test, so it stays alive through the run that asks it for schedules.
    ServerProcess server;
    QString failure;
    // It serves the same database file that the query below reads, so a key found there is one the
    // server can offer.
    QVERIFY2(server.start(ScreenFixture::databasePath(), m_dir.filePath(QStringLiteral("server.log")), {}, &failure),
             qPrintable(failure));
    kdr::HostContext &ctx = kdr::HostContext::current();
    ctx.branch = QStringLiteral("0001");
    // Replaces the fixture's dead port with the one this server got.
    ctx.serverPort = server.port();
    ctx.reportsDir = QStringLiteral(KDR_REPORTS_DIR);
    QSqlQuery q(ScreenFixture::db());
    // The schedule has to pass all the filters sent below: branch 0001, situation P and a start
    // within the period. The first ten characters of DTINICIO are its date without the time.
    QVERIFY(q.exec(QStringLiteral("SELECT NRPROGSERV || CDCIA FROM PROGSERV WHERE CDFILIAL = '0001' AND IDSITUACAO = 'P' "
                                  "AND substr(DTINICIO, 1, 10) BETWEEN '2026-11-01' AND '2026-12-31' LIMIT 1")));
    QVERIFY(q.next());
    // The made-up key has fourteen digits like the one in the rows above, so it is refused for not
    // being offered and not for its form.
    const QString key = offered ? q.value(0).toString() : QStringLiteral("99999999999999");
    const QByteArray filters = R"({"filial": "0001", "de": "2026-11-01", "ate": "2026-12-31", "situacoes": ["P"],
                                   "programacoes": [")" + key.toLatin1() + R"("]})";
    QString said;
    QCOMPARE(run(QStringLiteral("KDR31501"), write(filters), &said), expected);
    // A refusal names both the key of the filters file and the schedule itself, so the user can
    // find it in a long list.
    if (offered)
        QVERIFY2(said.isEmpty(), qPrintable(said));
    else
        QVERIFY2(said.contains(QLatin1String("\"programacoes\": ")) && said.contains(key), qPrintable(said));
}

// The output file's name chooses its kind; the CSV's form follows the host's setting; the PDF's
// filters block names the picked companies as people know them.
void TestHeadless::outputFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("rfc4180");
    QTest::addColumn<HeadlessReport::Outcome>("expected");
    QTest::addColumn<QByteArray>("start"); // of the file; of the message when nothing is written
    // An .xlsx file is a ZIP archive, and these four bytes open one.
    QTest::newRow("spreadsheet") << "saida.xlsx" << false << HeadlessReport::Written << QByteArray("PK\x03\x04");
    // Starts with the UTF-8 byte order mark. The literal is split because the F of "Filial" is a
    // hex digit and would be read as part of the \xBF escape.
    QTest::newRow("CSV for a spreadsheet") << "saida.csv" << false << HeadlessReport::Written
                                           << QByteArray("\xEF\xBB\xBF" "Filial;\"Nome da filial\";\"Companhia\";");
    // The same columns with commas, no byte order mark and no quotes around plain names.
    QTest::newRow("CSV for programs") << "saida.csv" << true << HeadlessReport::Written
                                      << QByteArray("Filial,Nome da filial,Companhia,");
    QTest::newRow("PDF") << "saida.pdf" << false << HeadlessReport::Written << QByteArray("%PDF");
    QTest::newRow("another kind") << "saida.txt" << false << HeadlessReport::Failed
                                  << QByteArray("deve terminar em .pdf, .xlsx ou .csv");
}

void TestHeadless::outputFile()
{
    QFETCH(QString, name);
    QFETCH(bool, rfc4180);
    QFETCH(HeadlessReport::Outcome, expected);
    QFETCH(QByteArray, start);
    kdr::HostContext &ctx = kdr::HostContext::current();
    ctx.branch = QStringLiteral("0001");
    ctx.reportsDir = QStringLiteral(KDR_REPORTS_DIR);
    ctx.csvRfc4180 = rfc4180;
    const QString out = m_dir.filePath(name);
    QString said;
    const HeadlessReport::Outcome outcome = HeadlessReport::run(
        QStringLiteral("KDR31501"),
        write(R"({"filial": "0001", "de": "2026-01-01", "ate": "2026-12-31", "situacoes": ["P", "C"],
                  "companhias": ["0001", "0002"]})"),
        out, &said);
    // Put back before the first check: a failed QCOMPARE returns at once and would leave the
    // setting on for the tests that follow.
    ctx.csvRfc4180 = false;
    QCOMPARE(outcome, expected);
    // For a run that wrote nothing, `start` holds part of the message, so the row ends here before
    // any file is opened.
    if (expected != HeadlessReport::Written) {
        QVERIFY2(said.contains(QString::fromUtf8(start)), qPrintable(said));
        QVERIFY(!QFileInfo::exists(out));
        return;
    }
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(start.size()), start);
    // The contents of the PDF are read only where pdftotext is installed; elsewhere the check of
    // its first bytes has to do.
    if (!name.endsWith(QLatin1String(".pdf")) || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        return;
    QProcess text;
    // "-l 1" stops after the first page and the last "-" sends the text to standard output.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-l"), QStringLiteral("1"), out, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    // Collapses line breaks and runs of blanks, so a list that wraps on the page still matches as
    // one string.
    const QString page = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    QSqlQuery q(ScreenFixture::db());
    // Ordered by code because the filters pick 0001 and then 0002, and the page must list them in
    // that order.
    QVERIFY(q.exec(QStringLiteral("SELECT SGCIA, NMCIA FROM COMPANHIA WHERE CDCIA IN ('0001', '0002') ORDER BY CDCIA")));
    QStringList names;
    while (q.next())
        names << q.value(0).toString() + QStringLiteral(" - ") + q.value(1).toString();
    QVERIFY2(page.contains(QStringLiteral("Companhias: ") + names.join(QStringLiteral(", "))), qPrintable(page));
}

// A filters file means the same whatever the host's date format: a two-digit year shown in
// the boxes never moves the period to another century.
void TestHeadless::datesKeepTheirCentury_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("de");
    QTest::addColumn<QString>("ate");
    for (const char *format : {"dd.MM.yy", "M/d/yy", "yy-MM-dd", "dd/MM/yyyy"}) {
        // 1926 and 2026 both show as 26, and the third period runs from a 60 to another 60, so a
        // year guessed from two digits gets at least one row wrong. The last pair goes from day 1
        // to the last four-digit year. With four formats this makes sixteen rows.
        for (const auto &[de, ate] : {std::pair{"1926-11-01", "1926-12-31"}, std::pair{"2026-11-01", "2026-12-31"},
                                      std::pair{"1960-01-01", "2060-12-31"}, std::pair{"1899-12-31", "9999-12-31"}})
            QTest::addRow("%s, %s to %s", format, de, ate) << format << de << ate;
    }
}

void TestHeadless::datesKeepTheirCentury()
{
    QFETCH(QString, format);
    QFETCH(QString, de);
    QFETCH(QString, ate);
    kdr::HostContext &ctx = kdr::HostContext::current();
    ctx.branch = QStringLiteral("0001");
    ctx.reportsDir = QStringLiteral(KDR_REPORTS_DIR);
    // Changed for this run alone and put back right after it, ahead of the checks, so a failing
    // row can't pass its format on.
    ctx.shortDateFormat = format;
    ctx.csvRfc4180 = true;
    const QString out = m_dir.filePath(QStringLiteral("saida.csv"));
    QString said;
    const HeadlessReport::Outcome outcome = HeadlessReport::run(
        QStringLiteral("KDR31501"),
        write(QStringLiteral(R"({"filial": "0001", "de": "%1", "ate": "%2", "situacoes": ["P", "C", "G"]})")
                  .arg(de, ate)
                  .toUtf8()),
        out, &said);
    ctx.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    ctx.csvRfc4180 = false;
    QCOMPARE(outcome, HeadlessReport::Written);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // With three schedules there are four lines counting the heading, and three newlines once the
    // last is trimmed, so the newlines equal the data rows.
    const qsizetype rows = file.readAll().trimmed().count('\n'); // the head row has no newline of its own after trim
    QSqlQuery q(ScreenFixture::db());
    // No condition on the situation, since the filters ask for P, C and G together. ISO dates sort
    // as text in date order, so BETWEEN works on the strings.
    q.prepare(QStringLiteral("SELECT count(*) FROM PROGSERV WHERE CDFILIAL = '0001' "
                             "AND substr(DTINICIO, 1, 10) BETWEEN ? AND ?"));
    q.addBindValue(de);
    q.addBindValue(ate);
    QVERIFY(q.exec() && q.next());
    // A period moved to another century would select other schedules, and the counts would differ.
    QCOMPARE(rows, q.value(0).toLongLong());
}

// A rule is resolved when the run starts, and the first page says both the rule and its days.
void TestHeadless::periodRuleOnThePage()
{
    kdr::HostContext &ctx = kdr::HostContext::current();
    ctx.branch = QStringLiteral("0001");
    ctx.reportsDir = QStringLiteral(KDR_REPORTS_DIR);
    // Set explicitly because the line looked for below is built with this format.
    ctx.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    const QString pdf = m_dir.filePath(QStringLiteral("regra.pdf"));
    QString said;
    // No "filial" in the file, so the run takes the host's branch set above.
    QCOMPARE(HeadlessReport::run(QStringLiteral("KDR31501"), write(R"({"periodo": "proximo-mes", "situacoes": ["P"]})"), pdf,
                                 &said),
             HeadlessReport::Written);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    // Here the tool is required, unlike in outputFile: the page text is all this test has to
    // check.
    QVERIFY2(text.waitForFinished(30000) && text.exitCode() == 0, "pdftotext (poppler-utils) must be installed");
    const QString page = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    // Resolves the same rule from today's date, so the expected days move with the day the test
    // runs.
    const auto [first, last] = kdr::PeriodRule::parse(QStringLiteral("proximo-mes"))->resolve(QDate::currentDate());
    const QString line = QStringLiteral("Próximo mês: %1 a %2")
                             .arg(first.toString(QStringLiteral("dd/MM/yyyy")), last.toString(QStringLiteral("dd/MM/yyyy")));
    QVERIFY2(page.contains(line), qPrintable(page.left(1500)));
    // The rule's line stands in for the ordinary period line, so that label must not be on the
    // page as well.
    QVERIFY2(!page.contains(QStringLiteral("Início até")), qPrintable(page.left(1500)));
}


QTEST_MAIN(TestHeadless)
#include "tst_headless.moc"
