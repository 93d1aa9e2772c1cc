/*
 * Runs the RPC client against real server processes and bare TCP listeners, and checks both its
 * answers and the state it is left in after a failure. A client goes through connectTo, then open
 * with a server object name, then call; the tests cover that path and what happens when a step is
 * skipped or the other side refuses, stays silent or dies. initTestCase starts one server over a
 * fixture database, which several tests share, while tests that kill the server or need many rows
 * start their own. Failures are recognised by words in the text of the kdr::Exception thrown.
 */
#include "core/automationdate.h"
#include "core/exception.h"
#include "fixturedb.h"
#include "net/rpcclient.h"
#include "serverprocess.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

constexpr char serverName[] = "KDR31570.RdmPrgrServ";

// The six positional arguments of GetProgramacao. The dates travel as automation day numbers, not
// as text. Answers name by-reference arguments by position counted from 1, so index 3 here is "4"
// in byref and index 5 is "6".
QJsonArray fixtureParams()
{
    return QJsonArray{FixtureDb::branch, kdr::AutomationDate::fromDate(FixtureDb::first),
                      kdr::AutomationDate::fromDate(FixtureDb::last), "_P_C_G_", "T", ""};
}

// The message of the kdr::Exception fn throws, or "(nothing thrown)".
QString thrownBy(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const kdr::Exception &e) {
        return e.message();
    }
    // Holds none of the words the tests look for, so a call that wrongly succeeds fails the check
    // and shows this text.
    return QStringLiteral("(nothing thrown)");
}

} // namespace

class TestRpcClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void callsTheServer();
    void errorAnswers_data();
    void errorAnswers();
    void callBeforeOpen();
    void closedPort();
    void silentServerTimesOut();
    void serverKilledBetweenCalls();
    void oversizedRequestLeavesClientClosed();
    void longAnswerDecodedAsItArrives();

private:
    // Declared before the server so that it is destroyed after it: the directory holds the
    // server's database and log, and is removed with this member.
    QTemporaryDir m_dir;
    QString m_dbPath;
    ServerProcess m_server;
};

// QTest runs this once before the other tests and skips them if it fails, so they can rely on
// m_dbPath and a running m_server.
void TestRpcClient::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_dbPath = m_dir.filePath("kdr.db");
    const QString error = FixtureDb::create(m_dbPath);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QString failure;
    QVERIFY2(m_server.start(m_dbPath, m_dir.filePath("server.log"), {}, &failure), qPrintable(failure));
}

void TestRpcClient::callsTheServer()
{
    kdr::RpcClient client;
    client.connectTo("127.0.0.1", m_server.port(), 5000);
    QCOMPARE(client.host(), QString("127.0.0.1"));
    QCOMPARE(client.port(), m_server.port());
    // Connecting alone does not open the client; that takes a server object name.
    QVERIFY(!client.isOpen());
    QCOMPARE(client.open(serverName), QJsonValue(QJsonObject{{"server", serverName}}));
    QVERIFY(client.isOpen());

    // The second round uses the same connection, so it fails if the first answer was not read to
    // its end.
    for (int round = 0; round < 2; ++round) {
        const QJsonObject result = client.call("GetProgramacao", fixtureParams(), 10000);
        const QJsonObject serverResult = result.value("return").toObject();
        QVERIFY(serverResult.value("ok").toBool());
        QCOMPARE(serverResult.value("packet").toObject().value("rows").toArray().size(), 5);
        QCOMPARE(result.value("byref").toObject().value("4"), QJsonValue("_P_C_G_"));
    }
    client.close();
    QVERIFY(!client.isOpen());
}

// An error answer throws the client's own text for it, naming what was refused, and leaves the
// connection usable.
void TestRpcClient::errorAnswers_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonArray>("params");
    QTest::addColumn<QString>("mentions");

    // Here open itself is expected to throw, so the empty method and arguments are not used.
    QTest::newRow("unknown server object") << "KDR99999.Nada" << "" << QJsonArray{} << "KDR99999.Nada";
    QTest::newRow("unknown method") << serverName << "GetNada" << QJsonArray{} << "GetNada";
    QTest::newRow("wrong arguments") << serverName << "GetProgramacao" << QJsonArray{"0001"} << "GetProgramacao";
}

void TestRpcClient::errorAnswers()
{
    QFETCH(QString, server);
    QFETCH(QString, method);
    QFETCH(QJsonArray, params);
    QFETCH(QString, mentions);

    kdr::RpcClient client;
    client.connectTo("127.0.0.1", m_server.port(), 5000);
    const QString message = thrownBy([&] {
        client.open(server);
        client.call(method, params, 5000);
    });
    QVERIFY2(message.contains(mentions), qPrintable(message));
    // A refused open leaves the client closed, while a refused call, as in the other two rows,
    // leaves it open.
    QCOMPARE(client.isOpen(), server == serverName);
    // No new connectTo: the connection that carried the error must serve again.
    client.open(serverName);
    QVERIFY(client.call("GetProgramacao", fixtureParams(), 10000).value("return").toObject().value("ok").toBool());
}

// Each missing step has its own message: without a connection the user is told to connect, and
// with one but no open server object, to open it.
void TestRpcClient::callBeforeOpen()
{
    kdr::RpcClient client;
    QVERIFY(thrownBy([&] { client.call("GetProgramacao", fixtureParams(), 1000); }).contains("Conecte-se"));
    client.connectTo("127.0.0.1", m_server.port(), 5000);
    QVERIFY(thrownBy([&] { client.call("GetProgramacao", fixtureParams(), 1000); }).contains("Abra-o"));
    QVERIFY(!client.isOpen());
}

void TestRpcClient::closedPort()
{
    quint16 port = 0;
    {
        // Port 0 lets the system pick a free port. The probe must go out of scope before the
        // client tries, since its destructor stops the listening and leaves the port closed.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    kdr::RpcClient client;
    const QString message = thrownBy([&] { client.connectTo("127.0.0.1", port, 5000); });
    QVERIFY2(message.contains(QStringLiteral("127.0.0.1:%1").arg(port)), qPrintable(message));
    QVERIFY2(message.contains("Verifique"), qPrintable(message));
    QVERIFY(!client.isOpen());
    QVERIFY(thrownBy([&] { client.open(serverName); }).contains("Conecte-se"));
}

// A listener that never answers: the kernel completes the connection, nobody replies.
void TestRpcClient::silentServerTimesOut()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    kdr::RpcClient client;
    // open takes no wait of its own, so the short one given here has to limit it as well.
    client.connectTo("127.0.0.1", silent.serverPort(), 300);
    const QString message = thrownBy([&] { client.open(serverName); });
    QVERIFY2(message.contains("não respondeu"), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort())), qPrintable(message));
    QVERIFY(!client.isOpen());
}

void TestRpcClient::serverKilledBetweenCalls()
{
    // A server of its own, because the shared one must survive for the other tests.
    ServerProcess doomed;
    QString failure;
    QVERIFY2(doomed.start(m_dbPath, m_dir.filePath("doomed.log"), {}, &failure), qPrintable(failure));
    kdr::RpcClient client;
    client.connectTo("127.0.0.1", doomed.port(), 5000);
    client.open(serverName);
    // A call that works first shows that the later failure comes from the kill and not from the
    // setup.
    client.call("GetProgramacao", fixtureParams(), 10000);
    doomed.kill();

    // A long wait allowed, yet the loss is reported as such rather than as a timeout.
    const QString message = thrownBy([&] { client.call("GetProgramacao", fixtureParams(), 60000); });
    QVERIFY2(message.contains("perdida"), qPrintable(message));
    QVERIFY(!client.isOpen());
    // After the loss the client counts as not connected, so the message is the one for a client
    // that has yet to connect.
    QVERIFY(thrownBy([&] { client.call("GetProgramacao", fixtureParams(), 60000); }).contains("Conecte-se"));
}

void TestRpcClient::oversizedRequestLeavesClientClosed()
{
    kdr::RpcClient client;
    client.connectTo("127.0.0.1", m_server.port(), 5000);
    client.open(serverName);
    QJsonArray params = fixtureParams();
    // 1100 * 1024 is 1,126,400 characters, a little over one MiB, placed in the last argument so
    // that the rest of the request stays valid.
    params[5] = QString(1100 * 1024, 'x');
    const QString message = thrownBy([&] { client.call("GetProgramacao", params, 10000); });
    QVERIFY2(message.contains("grande demais"), qPrintable(message));
    // The server has closed its side: the next call fails, whether the client notices on
    // writing or on reading.
    QVERIFY(thrownBy([&] { client.call("GetProgramacao", fixtureParams(), 10000); }) != "(nothing thrown)");
    QVERIFY(!client.isOpen());
}

// An answer far beyond what the server holds before it starts sending: the server writes it
// in pieces, the client decodes it into a packet as it comes, and both give the same rows
// as the JSON path and as plain C++ over the table.
void TestRpcClient::longAnswerDecodedAsItArrives()
{
    // The many rows go into a separate database, so the shared one keeps the 5 rows that
    // callsTheServer counts.
    const QString path = m_dir.filePath("long.db");
    QString error = FixtureDb::create(path);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString branch = QStringLiteral("ZZ09");
    error = FixtureDb::addMany(path, branch, 20000);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    ServerProcess server;
    QString failure;
    QVERIFY2(server.start(path, m_dir.filePath("long.log"), {}, &failure), qPrintable(failure));

    kdr::RpcClient client;
    client.connectTo("127.0.0.1", server.port(), 5000);
    client.open(serverName);
    QJsonArray params = fixtureParams();
    params[0] = branch;
    for (int round = 0; round < 2; ++round) {
        kdr::DataPacket packet;
        // With a packet passed in, the rows go there and the returned object must no longer carry
        // them; the return value and the by-reference arguments still come back in it.
        const QJsonObject result = client.call("GetProgramacao", params, 30000, &packet);
        QVERIFY(result.value("return").toObject().value("ok").toBool());
        QVERIFY(!result.value("return").toObject().contains("packet"));
        QCOMPARE(result.value("byref").toObject().value("6"), QJsonValue(""));
        QCOMPARE(packet.error(), QString());
        QStringList keys;
        for (qsizetype r = 0; r < packet.rowCount(); ++r) {
            // Builds the key in the form expectedKeys uses: column 1, a slash, then column 3
            // without as many leading characters as column 1 has. With "12" and "12AB" the key is
            // "12/AB".
            const QString number = packet.value(r, 1).toString();
            keys << number + '/' + packet.value(r, 3).toString().mid(number.size());
        }
        // Reads the table directly with the same six criteria as params. The list comparison below
        // is by position, so the order of the rows must match too.
        const QStringList expected = FixtureDb::expectedKeys(path, {branch, FixtureDb::first, FixtureDb::last,
                                                                    "_P_C_G_", true, {}},
                                                             &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(keys.size(), 20000);
        QCOMPARE(keys, expected);
        QVERIFY(packet.isNull(2, 2)); // Z003 has no short name

        // The same call without a packet returns the rows as JSON; turning both into packets and
        // back to JSON compares the two decoding paths.
        const QJsonObject json = client.call("GetProgramacao", params, 30000);
        QCOMPARE(kdr::DataPacket::fromJson(json.value("return").toObject().value("packet").toObject()).toJson(),
                 packet.toJson());
    }
}

QTEST_GUILESS_MAIN(TestRpcClient)
#include "tst_rpcclient.moc"
