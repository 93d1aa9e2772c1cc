#include "appserver/serverprocess.h"
#include "components/tserverconnection.h"
#include "core/exception.h"
#include "db/database.h"
#include "net/clientsecurity.h"
#include "net/rpcclient.h"
#include "services/hostcontext.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString serverObject = QStringLiteral("KDR31570.RdmPrgrServ");

// A fresh random key for this run: tests never carry a built-in secret.
QByteArray randomKey()
{
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes.toHex();
}

bool writeFile(const QString &path, const QByteArray &contents, QFile::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size())
        return false;
    file.close();
    return QFile::setPermissions(path, permissions);
}

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions everyoneReads = ownerOnly | QFile::ReadGroup | QFile::ReadOther;

} // namespace

// The access key and TLS, with a server that demands both on loopback (--require-key) and a
// certificate made for this run.
class TestServerSecurity : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void startRefused_data();
    void startRefused();
    void keyOnOpen_data();
    void keyOnOpen();
    void connectionRefused_data();
    void connectionRefused();
    void stalledHandshakeIsCut();
    void hostSettings_data();
    void hostSettings();
    void cleanupTestCase();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    bool openssl(const QStringList &arguments);
    QString serverSettings(const QString &keyLine) const;
    kdr::ClientSecurity trusted(const QByteArray &key) const { return {true, path("ca.pem"), key}; }

    QTemporaryDir m_dir;
    QString m_dbPath;
    QByteArray m_key;
    ServerProcess m_server;
};

bool TestServerSecurity::openssl(const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        qWarning().noquote() << "openssl" << arguments.join(' ') << process.readAllStandardError();
        return false;
    }
    return true;
}

void TestServerSecurity::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QSKIP("openssl is needed to make the test certificates (apt-get install openssl)");
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    QVERIFY(openssl(QStringList{"req", "-x509"} + ec + QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
                                                                   "-subj", "/CN=kdr test CA"}));
    QVERIFY(openssl(QStringList{"req"} + ec + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj",
                                                          "/CN=kdr test server"}));
    QVERIFY(writeFile(path("ext.cnf"), "subjectAltName=IP:127.0.0.1,IP:127.0.0.2\n", ownerOnly));
    QVERIFY(openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                     "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"}));
    QVERIFY(openssl(QStringList{"req", "-x509"} + ec + QStringList{"-keyout", "other.key", "-out", "other.pem", "-days",
                                                                   "2", "-subj", "/CN=someone else"}));
    QVERIFY(QFile::setPermissions(path("server.key"), ownerOnly));

    m_key = randomKey();
    QVERIFY(writeFile(path("access.key"), m_key + '\n', ownerOnly));
    m_dbPath = path("security.sqlite");
    kdr::DbSettings db;
    db.path = m_dbPath;
    kdr::Database::open(db, QStringLiteral("security.setup"));
    kdr::Database::close(QStringLiteral("security.setup"));

    QVERIFY(writeFile(path("server.ini"), serverSettings(QStringLiteral("accessKeyFile=access.key")).toUtf8(),
                      ownerOnly));
    QString failure;
    QVERIFY2(m_server.start(m_dbPath, path("server.log"),
                            {QStringLiteral("--settings"), path("server.ini"), QStringLiteral("--require-key")},
                            &failure),
             qPrintable(failure));
}

void TestServerSecurity::cleanupTestCase()
{
    m_server.stop();
    QVERIFY2(!m_server.log().contains(QString::fromLatin1(m_key)), "the access key reached the server's log");
}

QString TestServerSecurity::serverSettings(const QString &keyLine) const
{
    return QStringLiteral("[server]\n%1\ntlsCertificate=server.pem\ntlsKey=server.key\nlineTimeoutSeconds=2\n")
        .arg(keyLine);
}

void TestServerSecurity::startRefused_data()
{
    QTest::addColumn<QString>("listen");
    QTest::addColumn<QString>("settings"); // empty: no settings file
    QTest::addColumn<QString>("looseCopyOf"); // copied to loose.key, readable by all; "settings": the file itself
    QTest::addColumn<QString>("expected");
    const QString keyFile = QStringLiteral("accessKeyFile=access.key");
    const QString loose = QStringLiteral("pode ser lido ou alterado por outros usuários");
    QTest::newRow("all addresses, no key") << "0.0.0.0:0" << "" << "" << "exige uma chave de acesso";
    QTest::newRow("all addresses, key without TLS") << "0.0.0.0:0" << "[server]\n" + keyFile + "\n" << ""
                                                    << "exige TLS";
    QTest::newRow("loopback with --require-key, no key") << "127.0.0.1:0" << "" << "" << "exige uma chave de acesso";
    QTest::newRow("key file readable by others")
        << "127.0.0.1:0" << serverSettings("accessKeyFile=loose.key") << "access.key" << loose;
    QTest::newRow("settings holding the key readable by others")
        << "127.0.0.1:0" << serverSettings("accessKey=" + QString::fromLatin1(randomKey())) << "settings" << loose;
    // A folder as others usually may list it; its mode is no matter for a folder.
    const QString folder = path(QStringLiteral("keys"));
    QDir().mkpath(folder);
    QFile::setPermissions(folder, everyoneReads | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    QTest::newRow("access key path is a folder")
        << "127.0.0.1:0" << serverSettings("accessKeyFile=" + folder) << "" << "é uma pasta, não um arquivo";
    // The value is the access key itself, written in the wrong place: the message must not repeat it.
    QTest::newRow("requireKey holding the access key")
        << "127.0.0.1:0" << serverSettings(keyFile) + "requireKey=" + QString::fromLatin1(m_key) + "\n" << ""
        << "(server/requireKey). Use true ou false.";
    QTest::newRow("settings file cut short") << "127.0.0.1:0" << serverSettings(keyFile) + "[datab" << ""
                                             << "na linha 6";
    QTest::newRow("TLS private key readable by others")
        << "127.0.0.1:0" << serverSettings(keyFile).replace("tlsKey=server.key", "tlsKey=loose.key") << "server.key"
        << loose;
}

void TestServerSecurity::startRefused()
{
    QFETCH(QString, listen);
    QFETCH(QString, settings);
    QFETCH(QString, looseCopyOf);
    QFETCH(QString, expected);
    QStringList arguments{QStringLiteral("--listen"), listen, QStringLiteral("--database"), m_dbPath};
    if (listen.startsWith(QLatin1String("127.")))
        arguments << QStringLiteral("--require-key");
    if (!settings.isEmpty()) {
        const QString settingsPath = path(QStringLiteral("refused.ini"));
        QVERIFY(writeFile(settingsPath, settings.toUtf8(),
                          looseCopyOf == QLatin1String("settings") ? everyoneReads : ownerOnly));
        arguments << QStringLiteral("--settings") << settingsPath;
    }
    if (looseCopyOf.endsWith(QLatin1String(".key"))) {
        // The same contents as the good file, only more open.
        QFile source(path(looseCopyOf));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY(writeFile(path(QStringLiteral("loose.key")), source.readAll(), everyoneReads));
    }

    QProcess process;
    process.start(QStringLiteral(KDR_APPSERVER_PATH), arguments);
    QVERIFY(process.waitForStarted(5000));
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
        QFAIL("the server started where it should have refused");
    }
    const QString output = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 2);
    QVERIFY2(output.contains(expected), qPrintable(output));
    QVERIFY(!output.contains(QLatin1String("listening on")));
    QVERIFY(!output.contains(QString::fromLatin1(m_key)));
}

void TestServerSecurity::keyOnOpen_data()
{
    QTest::addColumn<QString>("key"); // "right", "wrong" or empty for none
    QTest::addColumn<QString>("refusal"); // empty: accepted
    QTest::newRow("no key") << "" << "exige uma chave de acesso";
    QTest::newRow("wrong key") << "wrong" << "Chave de acesso incorreta";
    QTest::newRow("right key but one character") << "almost" << "Chave de acesso incorreta";
    QTest::newRow("right key") << "right" << "";
}

void TestServerSecurity::keyOnOpen()
{
    QFETCH(QString, key);
    QFETCH(QString, refusal);
    QByteArray sent;
    if (key == QLatin1String("right"))
        sent = m_key;
    else if (key == QLatin1String("wrong"))
        sent = randomKey();
    else if (key == QLatin1String("almost"))
        sent = m_key.left(m_key.size() - 1);
    kdr::RpcClient client;
    client.setSecurity(trusted(sent));
    client.connectTo(QStringLiteral("127.0.0.1"), m_server.port(), 5000);
    QString message;
    try {
        client.open(serverObject);
        const QJsonObject result =
            client.call(QStringLiteral("GetProgramacao"), {"0001", 46357.0, 46387.0, "_P_", "T", ""}, 10000);
        QVERIFY(result.value("return").toObject().value("ok").toBool());
    } catch (const kdr::Exception &e) {
        message = e.message();
    }
    if (refusal.isEmpty()) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        return;
    }
    QVERIFY2(message.contains(refusal), qPrintable(message));
    // One guess per connection: the server hangs up after refusing.
    QVERIFY(QTest::qWaitFor([&] { return m_server.log().contains(QStringLiteral("open refused: ")); }, 5000));
    QVERIFY(QTest::qWaitFor(
        [&] { return m_server.log().contains(QStringLiteral("(closed after a refused request)")); }, 5000));
    if (!sent.isEmpty())
        QVERIFY(!m_server.log().contains(QString::fromLatin1(sent)));
}

void TestServerSecurity::connectionRefused_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QString>("expected");
    QTest::newRow("certificate from another CA") << true << "other.pem" << "certificado do servidor recusado";
    QTest::newRow("CA file missing") << true << "missing.pem" << "não pôde ser lido";
    QTest::newRow("plain connection to a TLS server") << false << "" << "servidor de aplicação em 127.0.0.1:";
}

void TestServerSecurity::connectionRefused()
{
    QFETCH(bool, tls);
    QFETCH(QString, caFile);
    QFETCH(QString, expected);
    kdr::RpcClient client;
    client.setSecurity({tls, caFile.isEmpty() ? QString() : path(caFile), m_key});
    QString message;
    try {
        client.connectTo(QStringLiteral("127.0.0.1"), m_server.port(), 3000);
        client.open(serverObject);
    } catch (const kdr::Exception &e) {
        message = e.message();
    }
    QVERIFY2(message.contains(expected), qPrintable(message));
    QVERIFY(!client.isOpen());
    QVERIFY(!message.contains(QString::fromLatin1(m_key)));
}

void TestServerSecurity::stalledHandshakeIsCut()
{
    LineClient silent;
    QVERIFY(silent.connectTo(m_server.port()));
    QVERIFY(silent.waitClosed(10000));
    QVERIFY(m_server.log().contains(QStringLiteral("(TLS handshake not finished in time)")));
}

void TestServerSecurity::hostSettings_data()
{
    QTest::addColumn<QString>("keyLine");
    QTest::addColumn<bool>("loose");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("key file") << "accessKeyFile=access.key" << false << "";
    QTest::newRow("key in a private settings file") << "accessKey=RIGHT" << false << "";
    QTest::newRow("key in settings readable by others") << "accessKey=RIGHT" << true << "chmod 600";
    QTest::newRow("no key") << "" << false << "exige uma chave de acesso";
}

void TestServerSecurity::hostSettings()
{
    QFETCH(QString, keyLine);
    QFETCH(bool, loose);
    QFETCH(QString, refusal);
    keyLine.replace(QLatin1String("RIGHT"), QString::fromLatin1(m_key));
    const QString hostIni = path(QStringLiteral("kdr-host.ini"));
    QVERIFY(writeFile(hostIni,
                      QStringLiteral("[server]\naddress=127.0.0.1\nport=%1\ntls=true\ncaFile=ca.pem\n%2\n")
                          .arg(m_server.port())
                          .arg(keyLine)
                          .toUtf8(),
                      loose ? everyoneReads : ownerOnly));
    kdr::HostContext &ctx = kdr::HostContext::current();
    ctx.settingsPath = hostIni;
    kdr::TServerConnection conn;
    conn.setProperty("ServerName", serverObject);
    conn.setHost(QStringLiteral("127.0.0.1"));
    conn.setPort(m_server.port());
    QString message;
    try {
        conn.setConnected(true);
        const QJsonValue answer = conn.call(QStringLiteral("GetProgramacao"),
                                            {kdr::ServerArg::val("0001"), kdr::ServerArg::date(46357),
                                             kdr::ServerArg::date(46387), kdr::ServerArg::val("_P_"),
                                             kdr::ServerArg::val("T"), kdr::ServerArg::val("")});
        QVERIFY(answer.toObject().value("ok").toBool());
    } catch (const kdr::Exception &e) {
        message = e.message();
    }
    ctx.settingsPath.clear();
    if (refusal.isEmpty()) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QVERIFY(conn.Connected());
        return;
    }
    QVERIFY2(message.contains(refusal), qPrintable(message));
    QVERIFY(!message.contains(QString::fromLatin1(m_key)));
    QVERIFY(!conn.Connected());
}

QTEST_GUILESS_MAIN(TestServerSecurity)
#include "tst_serversecurity.moc"
