/*
 * Runs the real server as a separate process and checks its answers to JSON requests sent one per
 * line over loopback sockets. initTestCase creates the fixture database and starts a server that
 * most tests share; tests that need other settings, another database file or a shutdown start
 * their own. A client connects, opens the server object and only then calls GetProgramacao, and
 * the helpers below build that request and reduce its answer to sorted keys. Failures come in two
 * forms, a protocol error with a code or a result whose ok is false, and the tests tell them
 * apart. Since the database and log are shared, a test that alters them must put them back.
 */
#include "core/automationdate.h"
#include "core/selectiontext.h"
#include "fixturedb.h"
#include "serverprocess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Builds the request without its line ending, which the caller adds when it sends raw bytes. The
// compact form holds no line breaks, so the request stays on one line, and quotes inside the
// selection are escaped by the JSON writer.
QByteArray getProgramacao(int id, const QString &branch, double ini, double fim, const QString &situations,
                          const QString &marker, const QString &selection)
{
    const QJsonObject request{{"jsonrpc", "2.0"},
                              {"id", id},
                              {"method", "GetProgramacao"},
                              {"params", QJsonArray{branch, ini, fim, situations, marker, selection}}};
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

// Days are counted from 30/12/1899, which is zero: 1 March 2026 is 46082 and 31 March 2026 is
// 46112.
double day(const QDate &date)
{
    return kdr::AutomationDate::fromDate(date);
}

// With its defaults this asks for the whole fixture period, every situation and all companies,
// which gives five rows. The tests that compare a row count with 5 rely on that.
QByteArray fixtureRequest(int id, const QString &situations = QStringLiteral("_P_C_G_"),
                          const QString &marker = QStringLiteral("T"), const QString &selection = {})
{
    return getProgramacao(id, FixtureDb::branch, day(FixtureDb::first), day(FixtureDb::last), situations, marker,
                          selection);
}

// A missing member gives an empty object instead of a failure, so for a protocol error or no
// answer at all the caller reads ok as false.
QJsonObject serverResult(const QJsonObject &answer)
{
    return answer.value("result").toObject().value("return").toObject();
}

// "NRPROGSERV/CDCIA" per row, after checking each row holds the four columns the packet
// promises.
QStringList rowKeys(const QJsonObject &answer)
{
    QStringList keys;
    // An answer that carries no packet also gives an empty list, so a test that may expect no rows
    // has to check ok before it compares keys.
    const QJsonArray rows = serverResult(answer).value("packet").toObject().value("rows").toArray();
    for (const QJsonValue &value : rows) {
        const QJsonArray row = value.toArray();
        const QString number = row.at(1).toString();
        const QString joined = row.at(3).toString();
        // The last column is the ten-digit number followed by the four-character company code,
        // hence 14. A row that breaks this replaces the whole list with its own text, so the
        // comparison in the test fails and shows the row.
        if (row.size() != 4 || row.at(0).toString() != "N" || number.size() != 10 || joined.size() != 14
            || !joined.startsWith(number))
            return {QStringLiteral("bad row: ") + QString::fromUtf8(QJsonDocument(row).toJson())};
        // Cutting after the tenth character turns 0000000010Z002 into 0000000010/Z002, the form
        // that expectedKeys returns.
        keys.append(number + '/' + joined.mid(10));
    }
    return keys;
}

} // namespace

class TestAppServer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order they are declared, with initTestCase once before the
    // others, and takes the rows of each test from the slot of the same name ending in _data.
    void initTestCase();
    void documentedExamples_data();
    void documentedExamples();
    void errorAnswers_data();
    void errorAnswers();
    void errorEchoesAShortName_data();
    void errorEchoesAShortName();
    void oversizedRequestClosesOnlyItsConnection();
    void schedules_data();
    void schedules();
    void matchesDirectQuery_data();
    void matchesDirectQuery();
    void periodWithinFourDigitYears_data();
    void periodWithinFourDigitYears();
    void hundredThousandKeySelection();
    void malformedSelection_data();
    void malformedSelection();
    void databaseFailureIsServerResult();
    void replacedDatabaseIsNotServedStale();
    void concurrentClients();
    void settingsFileAndIdleTimeout();
    void databaseSettingsReplaceTheGroup();
    void badStartArguments_data();
    void badStartArguments();
    void stopsCleanly_data();
    void stopsCleanly();

private:
    bool startServer(ServerProcess &server, const QString &logName, const QStringList &extra = {});

    // Declared before m_server and therefore destroyed after it, so the directory with the
    // database and the log outlives the process that uses them.
    QTemporaryDir m_dir;
    QString m_dbPath;
    ServerProcess m_server;
};

// Starts a server on the shared database and prints the reason when it does not come up, because
// the caller's QVERIFY would show only a false value. Each caller passes its own log name, so that
// a search in the log finds lines of that server alone.
bool TestAppServer::startServer(ServerProcess &server, const QString &logName, const QStringList &extra)
{
    QString failure;
    const bool started = server.start(m_dbPath, m_dir.filePath(logName), extra, &failure);
    if (!started)
        qWarning().noquote() << failure;
    return started;
}

// A failure here keeps Qt Test from running the other tests. The database has to exist before the
// server starts, since its path is handed over as a start argument.
void TestAppServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_dbPath = m_dir.filePath("kdr.db");
    const QString error = FixtureDb::create(m_dbPath);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(startServer(m_server, "server.log"));
}

// The lines of docs/protocol.md, sent as they are written there.
void TestAppServer::documentedExamples_data()
{
    QTest::addColumn<QByteArray>("request");
    // Left empty where the rows depend on the data; the test then checks the shape of the answer
    // instead of its exact text.
    QTest::addColumn<QByteArray>("answer");

    QTest::newRow("open") << QByteArray(openLine)
                          << QByteArray(R"({"jsonrpc":"2.0","id":1,"result":{"server":"KDR31570.RdmPrgrServ"}})");
    QTest::newRow("GetProgramacao")
        << QByteArray(R"({"jsonrpc":"2.0","id":2,"method":"GetProgramacao","params":["0001",46357,46387,"_P_C_","T",""]})")
        << QByteArray();
    QTest::newRow("GetProgramacao for two companies")
        << QByteArray(R"({"jsonrpc":"2.0","id":3,"method":"GetProgramacao","params":["0001",46357,46387,"_P_C_G_","N","[\"0001\",\"0002\"]"]})")
        << QByteArray();
    // 2958466 is one day past 31/12/9999, the last day accepted.
    QTest::newRow("GetProgramacao past year 9999")
        << QByteArray(R"({"jsonrpc":"2.0","id":7,"method":"GetProgramacao","params":["0001",46082,2958466,"_P_","T",""]})")
        << QByteArray(R"({"jsonrpc":"2.0","id":7,"error":{"code":-32602,"message":"Argumentos inválidos para GetProgramacao: o argumento 3 (data final) deve ser uma data de 01/01/0001 (-693593) a 31/12/9999 (2958465)."}})");
}

void TestAppServer::documentedExamples()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);

    LineClient client;
    QVERIFY(client.connectTo(m_server.port()));
    // The row that documents open sends it itself; the others need the object opened on the same
    // connection first.
    if (!request.contains(R"("method":"open")"))
        QVERIFY(client.openServer());
    QVERIFY(client.send(request + '\n'));
    const QByteArray line = client.readLine();
    if (!answer.isEmpty()) {
        // Compared byte for byte, so the order of members and the spacing count here, unlike in
        // the parsed comparisons below.
        QCOMPARE(line, answer);
        return;
    }
    const QJsonObject got = QJsonDocument::fromJson(line).object();
    const QJsonObject result = got.value("result").toObject();
    QVERIFY2(serverResult(got).value("ok").toBool(), line.left(300).constData());
    const QJsonArray fields = serverResult(got).value("packet").toObject().value("fields").toArray();
    // Both the order and the sizes of the columns are checked. The joined column has size 14
    // because it holds a number of 10 and a company code of 4.
    const QJsonArray expectedFields = QJsonDocument::fromJson(R"([
        {"name":"IDMARCADO","type":"string","size":1,"fixed":true},
        {"name":"NRPROGSERV","type":"string","size":10},
        {"name":"SGCIA","type":"string","size":5},
        {"name":"P.NRPROGSERV||P.CDCIA","type":"string","size":14}])").array();
    QCOMPARE(fields, expectedFields);
    const QJsonArray params = QJsonDocument::fromJson(request).object().value("params").toArray();
    // The keys are argument positions counted from 1 while the array counts from 0, so "4" is
    // params.at(3), the situations. The server has to return the last three arguments with the
    // values it was given.
    const QJsonObject byref{{"4", params.at(3)}, {"5", params.at(4)}, {"6", params.at(5)}};
    QCOMPARE(result.value("byref").toObject(), byref);
}

void TestAppServer::errorAnswers_data()
{
    // Says whether the object is opened before the request, which separates errors of the call
    // itself from those of calling too early.
    QTest::addColumn<bool>("openFirst");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("code");
    // The id comes back whenever the request yields exactly one; for text that does not parse, a
    // batch, a missing id or a repeated id, the answer carries null.
    QTest::addColumn<QJsonValue>("id");

    QTest::newRow("unknown server object")
        << false << QByteArray(R"({"jsonrpc":"2.0","id":7,"method":"open","params":{"server":"KDR99999.Nada"}})")
        << -32001 << QJsonValue(7);
    // The word segredo stands in the arguments of many rows so that errorAnswers can check that
    // the log does not repeat what a client sent.
    QTest::newRow("call before open")
        << false << getProgramacao(8, "segredo", 46082, 46112, "_P_", "T", "") << -32002 << QJsonValue(8);
    QTest::newRow("unknown method")
        << true << QByteArray(R"({"jsonrpc":"2.0","id":"a","method":"GetNada","params":["segredo"]})") << -32601
        << QJsonValue("a");
    // The JSON escape decodes to a real line break, so a log that wrote the name as received would
    // gain a line beginning with forjado.
    QTest::newRow("method name that would forge a log line")
        << true << QByteArray(R"({"jsonrpc":"2.0","id":"b","method":"GetNada\nforjado","params":[]})") << -32601
        << QJsonValue("b");
    QTest::newRow("too few arguments")
        << true << QByteArray(R"({"jsonrpc":"2.0","id":9,"method":"GetProgramacao","params":["segredo",46082]})")
        << -32602 << QJsonValue(9);
    QTest::newRow("too many arguments")
        << true
        << QByteArray(R"({"jsonrpc":"2.0","id":9,"method":"GetProgramacao","params":["0001",1,2,"_P_","T","","x"]})")
        << -32602 << QJsonValue(9);
    QTest::newRow("date given as text")
        << true
        << QByteArray(R"({"jsonrpc":"2.0","id":10,"method":"GetProgramacao","params":["segredo","2026-03-01",46112,"_P_","T",""]})")
        << -32602 << QJsonValue(10);
    QTest::newRow("branch given as number")
        << true << QByteArray(R"({"jsonrpc":"2.0","id":11,"method":"GetProgramacao","params":[1,46082,46112,"_P_","T",""]})")
        << -32602 << QJsonValue(11);
    QTest::newRow("arguments not a list")
        << true << QByteArray(R"({"jsonrpc":"2.0","id":12,"method":"GetProgramacao","params":{"filial":"segredo"}})")
        << -32602 << QJsonValue(12);
    QTest::newRow("open without a server name")
        << false << QByteArray(R"({"jsonrpc":"2.0","id":13,"method":"open","params":{}})") << -32602
        << QJsonValue(13);
    // The closing braces are missing, so the id 14 in the text cannot be relied on and the answer
    // has null.
    QTest::newRow("unparsable JSON")
        << false << QByteArray(R"({"jsonrpc":"2.0","id":14,"method":"open","params":{"server":"segredo")") << -32700
        << QJsonValue(QJsonValue::Null);
    QTest::newRow("request without id")
        << true << QByteArray(R"({"jsonrpc":"2.0","method":"GetProgramacao","params":["segredo"]})") << -32600
        << QJsonValue(QJsonValue::Null);
    QTest::newRow("wrong protocol version")
        << false << QByteArray(R"({"jsonrpc":"1.0","id":15,"method":"open","params":{"server":"segredo"}})") << -32600
        << QJsonValue(15);
    QTest::newRow("batch of requests") << false << QByteArray(R"([)") + openLine + "]" << -32600
                                       << QJsonValue(QJsonValue::Null);
    QTest::newRow("method given twice")
        << true << QByteArray(R"({"jsonrpc":"2.0","id":16,"method":"GetNada","method":"GetProgramacao","params":[]})")
        << -32600 << QJsonValue(16);
    QTest::newRow("method given twice, once escaped")
        << true
        << QByteArray(R"({"jsonrpc":"2.0","id":17,"method":"GetNada","m\u0065thod":"GetProgramacao","params":[]})")
        << -32600 << QJsonValue(17);
    QTest::newRow("id given twice")
        << false << QByteArray(R"({"jsonrpc":"2.0","id":18,"id":19,"method":"open","params":{"server":"segredo"}})")
        << -32600 << QJsonValue(QJsonValue::Null);
    // The repetition is inside params, so the id itself is unambiguous and comes back. The request
    // is refused even though the second name is a valid server object.
    QTest::newRow("server name given twice")
        << false
        << QByteArray(R"({"jsonrpc":"2.0","id":20,"method":"open","params":{"server":"segredo","server":"KDR31570.RdmPrgrServ"}})")
        << -32600 << QJsonValue(20);
}

// A bad name comes back as a short piece of itself, whatever its size or characters.
void TestAppServer::errorEchoesAShortName_data()
{
    QTest::addColumn<bool>("openFirst");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("shown");

    // At 900 KB the line is still read as a request, unlike the one of 1.5 MB in
    // oversizedRequestClosesOnlyItsConnection, so the whole name reaches the code that writes the
    // message.
    const QByteArray huge(900 * 1024, 'N');
    QTest::newRow("unknown method of 900 KB")
        << true << QByteArray(R"({"jsonrpc":"2.0","id":1,"method":")") + huge + R"(","params":[]})"
        << QStringLiteral("NNNNNNNNNN");
    QTest::newRow("call before open with a method of 900 KB")
        << false << QByteArray(R"({"jsonrpc":"2.0","id":1,"method":")") + huge + R"(","params":[]})"
        << QStringLiteral("NNNNNNNNNN");
    QTest::newRow("unknown server object of 900 KB")
        << false << QByteArray(R"({"jsonrpc":"2.0","id":1,"method":"open","params":{"server":")") + huge + R"("}})"
        << QStringLiteral("NNNNNNNNNN");
    QTest::newRow("method with a line break and a control character")
        << true << QByteArray(R"({"jsonrpc":"2.0","id":1,"method":"Get\nNada\u001b[2J","params":[]})")
        << QStringLiteral("Get\\u000aNada\\u001b[2J");
}

void TestAppServer::errorEchoesAShortName()
{
    QFETCH(bool, openFirst);
    QFETCH(QByteArray, request);
    QFETCH(QString, shown);

    LineClient client;
    QVERIFY(client.connectTo(m_server.port()));
    if (openFirst)
        QVERIFY(client.openServer());
    const QString message = client.request(request).value("error").toObject().value("message").toString();
    QVERIFY2(message.contains(shown), qPrintable(message));
    // With a name of 900 KB this limit holds only when the message quotes a small part of it.
    QVERIFY2(message.size() < 400, qPrintable(message.left(400)));
    // Looks at the decoded message, where a control character would show up as itself even if the
    // answer escaped it in the JSON text.
    for (const QChar c : message)
        QVERIFY2(c.category() != QChar::Other_Control, qPrintable(message));
}

// Checks the answer to one bad request, then that the error did no harm beyond it, and last what
// the log says. The order matters for the connection: the valid call that follows is made on the
// same client that caused the error.
void TestAppServer::errorAnswers()
{
    QFETCH(bool, openFirst);
    QFETCH(QByteArray, request);
    QFETCH(int, code);
    QFETCH(QJsonValue, id);

    LineClient client;
    QVERIFY(client.connectTo(m_server.port()));
    if (openFirst)
        QVERIFY(client.openServer());
    const QJsonObject answer = client.request(request);
    const QJsonObject error = answer.value("error").toObject();
    QCOMPARE(error.value("code").toInt(), code);
    QCOMPARE(answer.value("id"), id);
    // An answer holds either a result or an error, and a client may decide by which member is
    // present.
    QVERIFY(!answer.contains("result"));
    QVERIFY(!error.value("message").toString().isEmpty());

    // The same connection and a new one both go on being served.
    QVERIFY(client.openServer());
    QVERIFY(serverResult(client.request(fixtureRequest(20))).value("ok").toBool());
    LineClient other;
    QVERIFY(other.connectTo(m_server.port()));
    QVERIFY(other.openServer());

    // The server writes its log from another process, so the line may arrive after the answer; the
    // macro polls until it is there or the time runs out.
    QTRY_VERIFY(m_server.log().contains(QStringLiteral("failed: %1").arg(code)));
    // The log belongs to the shared server and keeps growing, so this covers the requests of
    // earlier rows too.
    QVERIFY(!m_server.log().contains("segredo"));
    QVERIFY(!m_server.log().contains("\nforjado"));
}

// Sends a line of a little over 1.5 MB and expects an error followed by the end of that
// connection. The bystander was connected before, so its later call shows that the closing did not
// reach the other clients.
void TestAppServer::oversizedRequestClosesOnlyItsConnection()
{
    LineClient bystander;
    QVERIFY(bystander.connectTo(m_server.port()));
    QVERIFY(bystander.openServer());

    LineClient client;
    QVERIFY(client.connectTo(m_server.port()));
    QVERIFY(client.openServer());
    const QByteArray huge = R"({"jsonrpc":"2.0","id":2,"method":"GetProgramacao","params":[")"
        + QByteArray(1536 * 1024, 'x') + R"("]})" + '\n';
    client.socket().write(huge);
    const QJsonObject answer = QJsonDocument::fromJson(client.readLine()).object();
    QCOMPARE(answer.value("error").toObject().value("code").toInt(), -32600);
    // The request carried id 2, but the server answers without it. isNull() holds only for a null
    // that is present, as a missing member would be undefined.
    QVERIFY(answer.value("id").isNull());
    QVERIFY(client.waitClosed());

    QVERIFY(serverResult(bystander.request(fixtureRequest(3))).value("ok").toBool());
}

void TestAppServer::schedules_data()
{
    QTest::addColumn<double>("ini");
    QTest::addColumn<double>("fim");
    QTest::addColumn<QString>("situations");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QStringList>("keys");

    const double ini = day(FixtureDb::first);
    const double fim = day(FixtureDb::last);
    // In the order the server must return them, by number and then by company; the comparison of
    // lists is sensitive to order.
    const QStringList all{"0000000009/Z003", "0000000010/Z001", "0000000010/Z002", "0000000011/Z002",
                          "0000000014/Z001"};
    QTest::newRow("all companies, every situation, ends of the period included")
        << ini << fim << "_P_C_G_" << "T" << "" << all;
    // 46082.75 is 18:00 on 1 March and 46112.25 is 06:00 on 31 March. The schedules at 00:00:00 on
    // the first day and 23:59:59 on the last still belong to the period, because only the whole
    // days count.
    QTest::newRow("time of day does not narrow the period") << ini + 0.75 << fim + 0.25 << "_P_C_G_" << "T" << ""
                                                             << all;
    QTest::newRow("pending and cancelled") << ini << fim << "_P_C_" << "T" << ""
                                           << QStringList{"0000000009/Z003", "0000000010/Z001", "0000000010/Z002",
                                                          "0000000011/Z002"};
    QTest::newRow("map generated only") << ini << fim << "_G_" << "T" << "" << QStringList{"0000000014/Z001"};
    QTest::newRow("no situation ticked") << ini << fim << "_" << "T" << "" << QStringList{};
    // The only schedule on 31 March starts at 23:59:59, so the row fails if the end of the period
    // is taken as midnight at the start of that day.
    QTest::newRow("one day") << fim << fim << "_P_C_G_" << "T" << "" << QStringList{"0000000011/Z002"};
    QTest::newRow("period backwards") << fim << ini << "_P_C_G_" << "T" << "" << QStringList{};
    QTest::newRow("one company selected") << ini << fim << "_P_C_G_" << "N" << R"(["Z002"])"
                                          << QStringList{"0000000010/Z002", "0000000011/Z002"};
    QTest::newRow("company without short name") << ini << fim << "_P_" << "N" << R"(["Z003","Z002"])"
                                                << QStringList{"0000000009/Z003", "0000000010/Z002"};
    QTest::newRow("marker T ignores the selection") << ini << fim << "_P_C_G_" << "T" << R"(["Z002"])" << all;
    // With marker N an empty text is a valid selection of no companies and answers ok with no
    // rows, whereas malformedSelection covers texts that make the call fail.
    QTest::newRow("empty selection picks nothing") << ini << fim << "_P_C_G_" << "N" << "" << QStringList{};
    QTest::newRow("selection of an unknown company") << ini << fim << "_P_C_G_" << "N" << R"(["Z999"])"
                                                     << QStringList{};
    // Each entry is one company code as a whole. The quote must not end a text in the SQL, and
    // Z001,Z002 must not be split into two codes, which would bring rows back.
    QTest::newRow("key with quote and separator") << ini << fim << "_P_C_G_" << "N" << R"(["Z0'1","Z001,Z002"])"
                                                  << QStringList{};
}

void TestAppServer::schedules()
{
    QFETCH(double, ini);
    QFETCH(double, fim);
    QFETCH(QString, situations);
    QFETCH(QString, marker);
    QFETCH(QString, selection);
    QFETCH(QStringList, keys);

    LineClient client;
    QVERIFY(client.connectTo(m_server.port()));
    QVERIFY(client.openServer());
    const QJsonObject answer =
        client.request(getProgramacao(5, FixtureDb::branch, ini, fim, situations, marker, selection));
    // Comes before the comparison of keys, since a failed answer has no rows and would pass for
    // the cases that expect none.
    QVERIFY2(serverResult(answer).value("ok").toBool(), qPrintable(serverResult(answer).value("message").toString()));
    QCOMPARE(rowKeys(answer), keys);

    // Short names come from COMPANHIA; a company without one gives null.
    const QJsonArray rows = serverResult(answer).value("packet").toObject().value("rows").toArray();
    for (const QJsonValue &row : rows) {
        const QString company = row.toArray().at(3).toString().mid(10);
        const QJsonValue shortName = row.toArray().at(2);
        if (company == "Z001")
            QCOMPARE(shortName, QJsonValue("ZUM"));
        else if (company == "Z002")
            QCOMPARE(shortName, QJsonValue("ZDOIS"));
        else
            QVERIFY(shortName.isNull());
    }
}

void TestAppServer::matchesDirectQuery_data()
{
    QTest::addColumn<bool>("allCompanies");
    QTest::newRow("all companies") << true;
    QTest::newRow("company selection") << false;
}

// Puts the same filter to the server and to expectedKeys, using a branch, period and companies
// taken from the demonstration data instead of the few rows of the fixture. That gives the
// server's SQL a larger set of rows to agree on, in content and in order.
void TestAppServer::matchesDirectQuery()
{
    QFETCH(bool, allCompanies);

    QString error;
    const FixtureDb::Sample sample = FixtureDb::sample(m_dbPath, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The companies are passed in both cases, since the filter ignores them while allCompanies is
    // true.
    const FixtureDb::Filter filter{sample.branch, sample.first, sample.last, "_P_C_", allCompanies,
                                   sample.companies};
    const QStringList expected = FixtureDb::expectedKeys(m_dbPath, filter, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Two empty lists would compare as equal, so the sample has to select something for the test
    // to mean anything.
    QVERIFY(!expected.isEmpty());

    LineClient client;
    QVERIFY(client.connectTo(m_server.port()));
    QVERIFY(client.openServer());
    const QString selection = allCompanies ? QString() : kdr::SelectionText::encode(sample.companies);
    const QJsonObject answer = client.request(getProgramacao(6, sample.branch, day(sample.first), day(sample.last),
                                                             "_P_C_", allCompanies ? "T" : "N", selection));
    QVERIFY(serverResult(answer).value("ok").toBool());
    QCOMPARE(rowKeys(answer), expected);
}

// The days of the period are the whole parts of the automation dates, whatever their sign or
// time of day, from the first day of year 1 to the last of 9999.
void TestAppServer::periodWithinFourDigitYears_data()
{
    QTest::addColumn<double>("ini");
    QTest::addColumn<double>("fim");
    QTest::addColumn<QDate>("first"); // the days whose rows come back
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QString>("refused"); // empty: answered with the rows of first to last

    const QDate first(1, 1, 1);
    const QDate last(9999, 12, 31);
    const QDate dayBefore(1899, 12, 29);
    const QDate epoch(1899, 12, 30);
    // The time 23:59:59.999 as a fraction of a day, the last millisecond that still belongs to it.
    const double lastMillisecond = 86399999.0 / 86400000.0;
    const double ini = day(FixtureDb::first);
    const double fim = day(FixtureDb::last);
    QTest::newRow("from the first day to the last") << day(first) << day(last) << first << last << "";
    QTest::newRow("to the last day of 9999") << ini << day(last) << FixtureDb::first << last << "";
    // Below zero the time of day moves the number away from zero, so noon on the first day is
    // -693593 - 0.5. Its whole part is still -693593, and the day is accepted.
    QTest::newRow("from the first day at noon") << day(first) - 0.5 << fim << first << FixtureDb::last << "";
    QTest::newRow("last milliseconds of the first and the last day")
        << day(first) - lastMillisecond << day(last) + lastMillisecond << first << last << "";
    // Both -1.25 and -1.75 have the whole part -1 and mean 29/12/1899, at 06:00 and at 18:00.
    // Rounding down instead would give -2 and bring back the schedule of 28/12/1899.
    QTest::newRow("the day before the epoch at 06:00") << -1.25 << -1.25 << dayBefore << dayBefore << "";
    QTest::newRow("the day before the epoch at 18:00") << -1.75 << -1.75 << dayBefore << dayBefore << "";
    QTest::newRow("two days before the epoch at noon") << -2.5 << -2.5 << epoch.addDays(-2) << epoch.addDays(-2)
                                                       << "";
    // The whole part of -0.5 is zero, so this is the epoch itself and not the day before it.
    QTest::newRow("half a day below zero: the epoch at noon") << -0.5 << -0.5 << epoch << epoch << "";
    QTest::newRow("zero: the epoch") << 0.0 << 0.0 << epoch << epoch << "";
    QTest::newRow("to the first day of 10000") << ini << day(last) + 1 << QDate() << QDate()
                                               << "argumento 3 (data final)";
    QTest::newRow("from 10000 to 2026") << day(last) + 1 << fim << QDate() << QDate() << "argumento 2 (data inicial)";
    QTest::newRow("from the day before year 1") << day(first) - 1 << day(last) << QDate() << QDate()
                                                << "argumento 2 (data inicial)";
    // The whole part is -693594, one day below the lowest accepted, so the time of day does not
    // bring it back into range.
    QTest::newRow("from noon of the day before year 1") << day(first) - 1.5 << day(last) << QDate() << QDate()
                                                        << "argumento 2 (data inicial)";
    // Far beyond any date with a four-digit year; it must be refused by the same rule and message
    // as the day just past the limit.
    QTest::newRow("to a day no calendar reaches") << ini << 1.0e7 << QDate() << QDate() << "argumento 3 (data final)";
    QTest::newRow("from a day long before year 1") << -2.9e6 << fim << QDate() << QDate() << "argumento 2";
}

// A refused date is a protocol error that names the argument and the accepted range. Any other row
// must agree with expectedKeys for the days given in the data, which are written out there and not
// computed from the numbers.
void TestAppServer::periodWithinFourDigitYears()
{
    QFETCH(double, ini);
    QFETCH(double, fim);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QString, refused);

    LineClient client;
    QVERIFY(client.connectTo(m_server.port()));
    QVERIFY(client.openServer());
    const QJsonObject answer = client.request(getProgramacao(7, FixtureDb::branch, ini, fim, "_P_C_G_", "T", ""));
    if (!refused.isEmpty()) {
        const QJsonObject error = answer.value("error").toObject();
        QCOMPARE(error.value("code").toInt(), -32602);
        QVERIFY2(error.value("message").toString().contains(refused), qPrintable(error.value("message").toString()));
        QVERIFY2(error.value("message").toString().contains("31/12/9999"), qPrintable(error.value("message").toString()));
        return;
    }
    QString failure;
    const QStringList expected =
        FixtureDb::expectedKeys(m_dbPath, {FixtureDb::branch, first, last, "_P_C_G_", true, {}}, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Each accepted period was chosen to hold at least one schedule of the fixture, so an empty
    // expectation means the data has changed.
    QVERIFY(!expected.isEmpty());
    QVERIFY2(serverResult(answer).value("ok").toBool(), qPrintable(serverResult(answer).value("message").toString()));
    QCOMPARE(rowKeys(answer), expected);
}

void TestAppServer::hundredThousandKeySelection()
{
    QStringList keys;
    keys.reserve(100000);
    // Lower-case base 36 never meets the upper-case codes of the fixture.
    for (int i = 0; keys.size() < 99998; ++i)
        keys.append(QString::number(46656 + i, 36));
    // One real company sits in the middle and the other at the very end, so a list cut short or
    // read only in part would lose rows.
    keys.insert(50000, "Z002");
    keys.append("Z003");
    LineClient client;
    QVERIFY(client.connectTo(m_server.port()));
    QVERIFY(client.openServer());
    const QJsonObject answer = client.request(fixtureRequest(7, "_P_C_G_", "N", kdr::SelectionText::encode(keys)));
    QVERIFY2(serverResult(answer).value("ok").toBool(), qPrintable(serverResult(answer).value("message").toString()));
    QCOMPARE(rowKeys(answer), (QStringList{"0000000009/Z003", "0000000010/Z002", "0000000011/Z002"}));
}

void TestAppServer::malformedSelection_data()
{
    QTest::addColumn<QString>("selection");
    QTest::newRow("unfinished list") << R"(["Z001")";
    QTest::newRow("numbers instead of texts") << "[1,2]";
    QTest::newRow("object instead of list") << R"({"Z001":true})";
    QTest::newRow("bare key") << "Z001";
}

void TestAppServer::malformedSelection()
{
    QFETCH(QString, selection);

    LineClient client;
    QVERIFY(client.connectTo(m_server.port()));
    QVERIFY(client.openServer());
    // Marker N is needed here, because with T the selection is ignored and a malformed one would
    // not be noticed.
    const QJsonObject answer = client.request(fixtureRequest(8, "_P_", "N", selection));
    // The arguments have the right types, so the call is accepted and the fault is reported in the
    // result, not as a protocol error.
    QVERIFY(answer.contains("result"));
    const QJsonObject result = serverResult(answer);
    QCOMPARE(result.value("ok"), QJsonValue(false));
    QVERIFY2(result.value("message").toString().contains("seleção"), qPrintable(result.value("message").toString()));
    // The arguments come back unchanged even when the call fails.
    QCOMPARE(answer.value("result").toObject().value("byref").toObject().value("6"), QJsonValue(selection));
    QVERIFY(!m_server.log().contains(selection));
    QVERIFY(serverResult(client.request(fixtureRequest(9))).value("ok").toBool());
}

void TestAppServer::databaseFailureIsServerResult()
{
    LineClient client;
    QVERIFY(client.connectTo(m_server.port()));
    QVERIFY(client.openServer());
    QString error = FixtureDb::hideSchedules(m_dbPath, true);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonObject failed = serverResult(client.request(fixtureRequest(10)));
    // The table is restored before the failed answer is examined. QVERIFY and QCOMPARE return from
    // the test when they fail, and a table still renamed would then break the tests that follow.
    error = FixtureDb::hideSchedules(m_dbPath, false);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QCOMPARE(failed.value("ok"), QJsonValue(false));
    QVERIFY(failed.value("message").toString().contains("banco de dados"));
    // Sent over the connection that has just seen the failure, so the server must recover without
    // a restart or a new connection.
    QCOMPARE(rowKeys(client.request(fixtureRequest(11))).size(), 5);
}

namespace {

// A copy of the fixture, less the schedules numbered in drop, put at path the way tools replace
// a file: written beside it, then renamed over it.
bool replaceWithCopy(const QString &source, const QString &path, const QStringList &drop)
{
    const QString next = path + QStringLiteral(".next");
    // QFile::copy does not overwrite, so a file left by an earlier attempt would make the copy
    // fail.
    QFile::remove(next);
    if (!QFile::copy(source, next))
        return false;
    bool done = true;
    {
        // The handle and its queries live in this inner block because Qt requires them to be gone
        // before removeDatabase is called on their connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
        db.setDatabaseName(next);
        done = db.open();
        for (const QString &number : drop) {
            QSqlQuery query(db);
            // Once a step has failed, done stays false and the later steps are skipped, but the
            // connection is still closed and removed below.
            done = done && query.prepare(QStringLiteral("DELETE FROM PROGSERV WHERE NRPROGSERV = ?"));
            query.addBindValue(number);
            done = done && query.exec();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("copy"));
    // On POSIX systems std::rename replaces an existing target in one step, which QFile::rename
    // refuses to do. The path then names a new file, while a process that still holds the old one
    // open goes on seeing the old contents.
    return done && std::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) == 0;
}

} // namespace

// Takes a server through three changes of its database file: replaced, deleted and put back. It
// uses its own copy and its own server, so the shared database is only read.
void TestAppServer::replacedDatabaseIsNotServedStale()
{
    const QString path = m_dir.filePath("replaced.db");
    QVERIFY(replaceWithCopy(m_dbPath, path, {}));
    ServerProcess server;
    QString failure;
    QVERIFY2(server.start(path, m_dir.filePath("replaced.log"), {}, &failure), qPrintable(failure));
    // One client per worker, so every worker's connection is asked.
    constexpr int workers = 4;
    std::vector<std::unique_ptr<LineClient>> clients;
    for (int i = 0; i < workers; ++i) {
        clients.push_back(std::make_unique<LineClient>());
        QVERIFY(clients.back()->connectTo(server.port()));
        QVERIFY(clients.back()->openServer());
        // Each client asks once before the file changes, so that a connection to the old file is
        // already open when the replacement comes.
        QCOMPARE(rowKeys(clients.back()->request(fixtureRequest(30))).size(), 5);
    }

    // Number 0000000014 occurs once in the fixture, so five rows become four; a worker still
    // reading the old file would return five.
    QVERIFY(replaceWithCopy(m_dbPath, path, {QStringLiteral("0000000014")}));
    for (auto &client : clients)
        QCOMPARE(rowKeys(client->request(fixtureRequest(31))).size(), 4);

    // Gone: no worker reads on from the deleted file.
    QVERIFY(QFile::remove(path));
    for (auto &client : clients) {
        const QJsonObject gone = serverResult(client->request(fixtureRequest(32)));
        QCOMPARE(gone.value("ok"), QJsonValue(false));
        QVERIFY2(gone.value("message").toString().contains(path), qPrintable(gone.value("message").toString()));
    }

    QVERIFY(replaceWithCopy(m_dbPath, path, {}));
    for (auto &client : clients)
        QCOMPARE(rowKeys(client->request(fixtureRequest(33))).size(), 5);
    QVERIFY(server.log().contains("was replaced since"));
}

void TestAppServer::concurrentClients()
{
    constexpr int count = 20;
    std::vector<std::unique_ptr<LineClient>> clients;
    for (int i = 0; i < count; ++i) {
        clients.push_back(std::make_unique<LineClient>());
        QVERIFY(clients.back()->connectTo(m_server.port()));
    }
    // Every request is out before any answer is read, so the server holds them all at once.
    for (auto &client : clients)
        QVERIFY(client->send(QByteArray(openLine) + '\n' + fixtureRequest(2) + '\n'));
    for (auto &client : clients) {
        // The first line read answers open and the second answers GetProgramacao; the test depends
        // on the answers keeping the order of the requests.
        QVERIFY(QJsonDocument::fromJson(client->readLine()).object().contains("result"));
        const QJsonObject answer = QJsonDocument::fromJson(client->readLine()).object();
        QCOMPARE(rowKeys(answer).size(), 5);
    }
}

void TestAppServer::settingsFileAndIdleTimeout()
{
    const QString settingsPath = m_dir.filePath("idle.ini");
    {
        // The inner block closes the file, and so flushes it, before the server is started and
        // reads it.
        QFile file(settingsPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[server]\nlisten=127.0.0.1:1\nworkers=2\nidleTimeoutSeconds=1\n");
    }
    ServerProcess server;
    QVERIFY(startServer(server, "idle.log", {"--settings", settingsPath}));
    LineClient client;
    QVERIFY(client.connectTo(server.port()));
    QVERIFY(client.openServer());
    // The client sends nothing after open, so the timeout of one second should end the connection
    // well within the five seconds allowed.
    QVERIFY(client.waitClosed(5000));
    QTRY_VERIFY2(server.log().contains("idle timeout"), qPrintable(server.log()));
}

// The group comes whole from --database-settings (what a host passes its local server): a host
// on SQLite by default names no driver, and the server engine of --settings must not fill it in.
void TestAppServer::databaseSettingsReplaceTheGroup()
{
    const QString settingsPath = m_dir.filePath("other-database.ini");
    const QString hostPath = m_dir.filePath("host-database.ini");
    // The first file describes a database server on port 1 whose password variable is not meant to
    // exist, and the second sets only cacheKiB. If the driver of the first were kept, the server
    // would head for that address instead of the file it is given.
    for (const auto &[path, text] :
         {std::pair{settingsPath, "[database]\ndriver=postgres\nhost=127.0.0.1\nport=1\nname=outro\nuser=kdr\n"
                                  "passwordEnv=KDR_TEST_NO_SUCH_VARIABLE\n"},
          std::pair{hostPath, "[database]\ncacheKiB=0\n"}}) {
        // Declared inside the loop, so each file is closed and written out before the server
        // starts.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    ServerProcess server;
    QVERIFY(startServer(server, "database-settings.log", {"--settings", settingsPath, "--database-settings", hostPath}));
    LineClient client;
    QVERIFY(client.connectTo(server.port()));
    QVERIFY(client.openServer());
}

void TestAppServer::badStartArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("listen without port") << QStringList{"--listen", "127.0.0.1"} << "--listen";
    QTest::newRow("listen on a name, not an address") << QStringList{"--listen", "servidor:7031"} << "servidor:7031";
    QTest::newRow("missing settings file") << QStringList{"--settings", "/nao/existe.ini"} << "/nao/existe.ini";
    QTest::newRow("missing database settings file") << QStringList{"--database-settings", "/nao/existe.ini"}
                                                    << "/nao/existe.ini";
    QTest::newRow("unknown option") << QStringList{"--porta", "7031"} << "porta";
}

// Runs the program directly, since ServerProcess waits for a server that listens and here the
// process must end by itself. The valid database is added to each row, which leaves the argument
// under test as the only thing wrong.
void TestAppServer::badStartArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, mentions);

    QProcess process;
    process.start(KDR_APPSERVER_PATH, arguments << "--database" << m_dbPath);
    QVERIFY(process.waitForFinished(10000));
    // Exit code 2 marks a start refused for its arguments, and the message must also name the
    // option or value at fault.
    QCOMPARE(process.exitCode(), 2);
    const QString message = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(message.contains(mentions), qPrintable(message));
}

void TestAppServer::stopsCleanly_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestAppServer::stopsCleanly()
{
    QFETCH(int, signalNumber);

    ServerProcess server;
    // The signal number goes into the name, so the two rows do not share a log.
    QVERIFY(startServer(server, QStringLiteral("stop%1.log").arg(signalNumber)));
    LineClient client;
    QVERIFY(client.connectTo(server.port()));
    // An open connection has to exist when the signal arrives, because the test also checks that
    // the server closes it and says so in the log.
    QVERIFY(client.openServer());
    QCOMPARE(::kill(pid_t(server.process().processId()), signalNumber), 0);
    QVERIFY(server.process().waitForFinished(10000));
    // A process ended by the signal's default action is reported as CrashExit, so this passes only
    // when the server handles the signal and leaves by itself.
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.process().exitCode(), 0);
    QVERIFY(client.waitClosed());
    QVERIFY2(server.log().contains("closed (server stopping)"), qPrintable(server.log()));
}

// Provides a main with a QCoreApplication, enough for sockets and processes and with no need for a
// display. The moc file is included after it because the Q_OBJECT class is declared in this source
// file.
QTEST_GUILESS_MAIN(TestAppServer)
#include "tst_appserver.moc"
