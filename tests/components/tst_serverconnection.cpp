// The server connection's failure rules, against a small scripted server on the loopback.
#include "components/tserverconnection.h"
#include "core/exception.h"
#include "net/rpcprotocol.h"
#include "services/hostcontext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace kdr;

namespace {

// Answers "open" and then a given number of calls on each connection it accepts, then closes
// that connection, the way a restarted server drops its idle clients. Each call's return
// names the connection it came on; the second argument comes back changed by reference.
class ScriptedServer : public QThread
{
public:
    explicit ScriptedServer(QList<int> callsPerConnection, bool refuseOpen = false)
        : m_script(std::move(callsPerConnection)), m_refuseOpen(refuseOpen)
    {
    }
    ~ScriptedServer() override { wait(); }

    quint16 startAndWait()
    {
        start();
        m_ready.acquire();
        return m_port;
    }
    int connections() const { return m_connections; }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        m_ready.release();
        for (int calls : std::as_const(m_script)) {
            if (!server.waitForNewConnection(5000))
                return;
            std::unique_ptr<QTcpSocket> s(server.nextPendingConnection());
            ++m_connections;
            int answered = 0;
            QByteArray buffer;
            // -1: read the first call and never answer it, like a server stuck on a query.
            const bool hang = calls < 0;
            if (hang)
                calls = 1;
            while (answered < calls) {
                if (!buffer.contains('\n') && !s->waitForReadyRead(5000))
                    return;
                buffer += s->readAll();
                for (int nl = buffer.indexOf('\n'); nl >= 0; nl = buffer.indexOf('\n')) {
                    const QJsonObject req = QJsonDocument::fromJson(buffer.left(nl)).object();
                    buffer.remove(0, nl + 1);
                    const QString method = req.value(QLatin1String("method")).toString();
                    QJsonValue result;
                    if (hang && method != QLatin1String(Rpc::openMethod)) {
                        QThread::msleep(700);
                        ++answered;
                        continue;
                    }
                    if (m_refuseOpen && method == QLatin1String(Rpc::openMethod)) {
                        // As a server refuses a wrong access key: the error, then the close.
                        const QJsonObject error{{"code", -32003},
                                                {"message", "Chave de acesso incorreta (o texto do servidor)."},
                                                {"data", QJsonObject{{"reason", "wrong-key"}}}};
                        s->write(Rpc::line(QJsonObject{{"jsonrpc", "2.0"}, {"id", req.value(QLatin1String("id"))},
                                                       {"error", error}}));
                        s->waitForBytesWritten(5000);
                        answered = calls;
                        break;
                    }
                    if (method == QLatin1String(Rpc::openMethod)) {
                        result = QJsonObject{{"server", req.value(QLatin1String("params")).toObject().value("server")}};
                    } else {
                        result = QJsonObject{{"return", QStringLiteral("%1#%2").arg(method).arg(m_connections)},
                                             {"byref", QJsonObject{{"2", "ALTERADO"}}}};
                        ++answered;
                    }
                    s->write(Rpc::line(Rpc::resultAnswer(req.value(QLatin1String("id")), result)));
                    s->waitForBytesWritten(5000);
                }
            }
            s->disconnectFromHost();
            if (s->state() != QAbstractSocket::UnconnectedState)
                s->waitForDisconnected(1000);
        }
    }

public:
    // The client's own text for a wrong key, not the server's.
    static constexpr char refusal[] = "Chave de acesso incorreta: o servidor de aplicação em 127.0.0.1:";

private:
    QList<int> m_script;
    bool m_refuseOpen = false;
    QSemaphore m_ready;
    quint16 m_port = 0;
    std::atomic<int> m_connections{0};
};

// A loopback port nothing listens on.
quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

} // namespace

class TestServerConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void failedConnection_data();
    void failedConnection();
    void droppedIdleConnection_data();
    void droppedIdleConnection();
    void timedOutCallIsNotSentAgain();
    void openSentAhead_data();
    void openSentAhead();
};

void TestServerConnection::initTestCase()
{
    HostContext::current().connectTimeoutMs = 2000;
    HostContext::current().callTimeoutMs = 5000;
}

void TestServerConnection::failedConnection_data()
{
    QTest::addColumn<bool>("throwException");
    QTest::newRow("ThrowException false: logged, left closed") << false;
    QTest::newRow("ThrowException true: raised at once") << true;
}

void TestServerConnection::failedConnection()
{
    QFETCH(bool, throwException);

    const quint16 port = closedPort();
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
    TServerConnection conn;
    conn.setProperty("ServerName", QStringLiteral("TsmProgServ"));
    conn.setHost(QStringLiteral("127.0.0.1"));
    conn.setPort(port);
    conn.setProperty("ThrowException", throwException);
    int before = 0;
    conn.BeforeConnect.set([&](QObject *) { ++before; });

    bool raised = false;
    try {
        conn.setConnected(true);
    } catch (const Exception &e) {
        raised = true;
        QVERIFY2(e.message().contains(address), qPrintable(e.message()));
    }
    QCOMPARE(raised, throwException);
    QVERIFY(!conn.Connected());
    QVERIFY2(conn.lastError().contains(address), qPrintable(conn.lastError()));
    QCOMPARE(before, 1);

    // The next call tries once more and fails with a message naming the address.
    try {
        conn.call(QStringLiteral("GetProgramacao"), {});
        QFAIL("a call without a server answered");
    } catch (const Exception &e) {
        QVERIFY2(e.message().contains(address), qPrintable(e.message()));
    }
    QCOMPARE(conn.connectCount(), 2);
    QCOMPARE(before, 2);
    QVERIFY(!conn.Connected());
}

void TestServerConnection::droppedIdleConnection_data()
{
    QTest::addColumn<bool>("noticedWhileIdle"); // the event loop ran and saw the close
    QTest::addColumn<bool>("secondServes");     // the server answers on the new connection
    QTest::addColumn<QString>("answer");        // empty: the call fails

    QTest::newRow("drop seen while idle: connects again") << true << true << "Ping#2";
    QTest::newRow("drop found by the call: reconnects once") << false << true << "Ping#2";
    QTest::newRow("dropped again: the error, no chase") << false << false << "";
}

void TestServerConnection::droppedIdleConnection()
{
    QFETCH(bool, noticedWhileIdle);
    QFETCH(bool, secondServes);
    QFETCH(QString, answer);

    ScriptedServer server({1, secondServes ? 1 : 0});
    const quint16 port = server.startAndWait();
    TServerConnection conn;
    conn.setProperty("ServerName", QStringLiteral("TsmProgServ"));
    conn.setHost(QStringLiteral("127.0.0.1"));
    conn.setPort(port);
    conn.setConnected(true);
    QVERIFY(conn.Connected());

    QString ref = QStringLiteral("original");
    QCOMPARE(conn.call(QStringLiteral("Ping"), {ServerArg::val(QStringLiteral("x")), ServerArg::byRef(ref)}).toString(),
             QStringLiteral("Ping#1"));
    QCOMPARE(ref, QStringLiteral("ALTERADO"));

    // Meanwhile the server has closed the connection.
    if (noticedWhileIdle)
        QTest::qWait(100);
    else
        QThread::msleep(100);

    ref = QStringLiteral("original");
    QString message;
    QJsonValue result;
    try {
        result = conn.call(QStringLiteral("Ping"), {ServerArg::val(QStringLiteral("x")), ServerArg::byRef(ref)});
    } catch (const Exception &e) {
        message = e.message();
    }
    if (answer.isEmpty()) {
        QVERIFY2(message.contains(QStringLiteral("127.0.0.1:%1").arg(port)), qPrintable(message));
        QCOMPARE(ref, QStringLiteral("original")); // nothing copied back from a failed call
    } else {
        QCOMPARE(message, QString());
        QCOMPARE(result.toString(), answer);
        QCOMPARE(ref, QStringLiteral("ALTERADO"));
    }
    QCOMPARE(conn.connectCount(), 2); // one reconnect, whichever way the drop showed
    QCOMPARE(server.connections(), 2);
}

void TestServerConnection::timedOutCallIsNotSentAgain()
{
    // A call that ran out of time is not a dropped connection: sending it again would only
    // make the user wait twice as long.
    ScriptedServer server({-1});
    const quint16 port = server.startAndWait();
    TServerConnection conn;
    conn.setProperty("ServerName", QStringLiteral("TsmProgServ"));
    conn.setHost(QStringLiteral("127.0.0.1"));
    conn.setPort(port);
    conn.setConnected(true);
    HostContext::current().callTimeoutMs = 300;
    QString message;
    try {
        conn.call(QStringLiteral("GetProgramacao"), {});
    } catch (const Exception &e) {
        message = e.message();
    }
    HostContext::current().callTimeoutMs = 5000;
    QVERIFY2(message.contains(QStringLiteral("127.0.0.1:%1").arg(port)), qPrintable(message));
    QCOMPARE(conn.connectCount(), 1);
    QVERIFY(!conn.Connected());
}

// With ThrowException false the open goes out without waiting for its answer. The answer is
// read later, however long it waited unread, and a refusal ends as a failed connection would:
// Connected false with the server's message, then one more try at the next call.
void TestServerConnection::openSentAhead_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("askConnected"); // Connected read before the call
    QTest::newRow("served, answer read by the call") << false << false;
    QTest::newRow("served, answer read by Connected") << false << true;
    QTest::newRow("refused, found by the call") << true << false;
    QTest::newRow("refused, found by Connected") << true << true;
}

void TestServerConnection::openSentAhead()
{
    QFETCH(bool, refused);
    QFETCH(bool, askConnected);

    ScriptedServer server(refused ? QList<int>{1, 1} : QList<int>{1}, refused);
    const quint16 port = server.startAndWait();
    TServerConnection conn;
    conn.setProperty("ServerName", QStringLiteral("TsmProgServ"));
    conn.setHost(QStringLiteral("127.0.0.1"));
    conn.setPort(port);
    conn.setProperty("ThrowException", false);
    HostContext::current().connectTimeoutMs = 200;
    conn.setConnected(true);
    QThread::msleep(400); // longer than the open may wait, with no event loop running
    HostContext::current().connectTimeoutMs = 2000;

    if (askConnected) {
        QCOMPARE(conn.Connected(), !refused);
        QCOMPARE(conn.lastError().contains(QString::fromUtf8(ScriptedServer::refusal)), refused);
    }
    QString message;
    QJsonValue result;
    try {
        result = conn.call(QStringLiteral("Ping"), {});
    } catch (const Exception &e) {
        message = e.message();
    }
    if (refused) {
        QVERIFY2(message.startsWith(QString::fromUtf8(ScriptedServer::refusal)), qPrintable(message));
        QCOMPARE(conn.connectCount(), 2);
        QCOMPARE(server.connections(), 2);
        QVERIFY(!conn.Connected());
    } else {
        QCOMPARE(message, QString());
        QCOMPARE(result.toString(), QStringLiteral("Ping#1"));
        QCOMPARE(conn.connectCount(), 1);
    }
}

QTEST_MAIN(TestServerConnection)
#include "tst_serverconnection.moc"
