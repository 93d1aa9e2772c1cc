/*
 * Starts real application servers with certificates and keys made for this run, and checks whom
 * they let in, whom they refuse and what they log. initTestCase makes the files and starts two
 * servers that later tests share; two more are started by the tests that need them, and
 * cleanupTestCase stops all four. Clients range from the program's own connection classes to raw
 * sockets and openssl. The wrong-key guard, the key strength and the parser of the balancer's
 * header are also tested directly, without a server. Logs grow over the whole run, so the order of
 * the tests matters.
 */
#include "appserver/serverprocess.h"
#include "components/tserverconnection.h"
#include "net/rpcprotocol.h"
#include "proxyheader.h"
#include "serversecurity.h"
#include "core/exception.h"
#include "core/translations.h"
#include "db/database.h"
#include "net/clientsecurity.h"
#include "net/rpcclient.h"
#include "services/hostcontext.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {

const QString serverObject = QStringLiteral("KDR31570.RdmPrgrServ");

// A fresh random key for this run: tests never carry a built-in secret.
QByteArray randomKey()
{
    // 24 bytes are six whole quint32 values, and toHex makes 48 characters of them, 192 bits in
    // all. The size must stay a multiple of 4, or the division would leave the last bytes
    // unfilled.
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes.toHex();
}

// Writes a file and sets its mode, returning false on a short write or a failed change of mode as
// well. Opening with Truncate keeps the mode of a file that already exists, so the mode has to be
// set every time: refused.ini, for one, is rewritten from row to row with different modes.
bool writeFile(const QString &path, const QByteArray &contents, QFile::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size())
        return false;
    file.close();
    return QFile::setPermissions(path, permissions);
}

// Mode 0600, which the server and the desktop accept for files that hold a key.
constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
// Mode 0644, used where a test wants a file refused for its mode.
constexpr QFile::Permissions everyoneReads = ownerOnly | QFile::ReadGroup | QFile::ReadOther;

// One "open" over TLS from a chosen loopback address, driven by the event loop so that
// several can wait for their answers at once. Times are on one clock, for ordering.
class OpenAttempt : public QObject
{
public:
    // A header sent in clear first makes this a balancer's connection.
    OpenAttempt(const QString &source, quint16 port, const QString &caFile, const QByteArray &key,
                const QElapsedTimer &clock, const QByteArray &proxyHeader = {})
        : m_clock(clock)
    {
        // The CA list is replaced, not added to, so the server's certificate has to lead back to
        // caFile and the system's own authorities do not count.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates(QSslCertificate::fromPath(caFile));
        m_socket.setSslConfiguration(config);
        // The source address is what the server sees as its peer. Any 127.x.x.x address is
        // loopback on Linux, so one machine can play several clients; port 0 lets the system pick
        // a free port.
        m_socket.bind(QHostAddress(source), 0);
        // The request goes out when the handshake is done, so the key travels encrypted. The key
        // is captured by value because the constructor's argument is gone by then.
        connect(&m_socket, &QSslSocket::encrypted, this, [this, key] {
            const QJsonObject params{{QStringLiteral("server"), serverObject},
                                     {QStringLiteral("key"), QString::fromLatin1(key)}};
            m_socket.write(kdr::Rpc::line(kdr::Rpc::request(1, QString::fromLatin1(kdr::Rpc::openMethod), params)));
            // Taken after the handshake, so waitedMs() measures how long the server held its
            // answer and not how long TLS took.
            m_sentAt = m_clock.elapsed();
        });
        connect(&m_socket, &QSslSocket::readyRead, this, [this] {
            m_buffer.append(m_socket.readAll());
            // An answer is one line of JSON and may arrive in pieces, so nothing is parsed before
            // the newline. Testing m_answeredAt keeps the time and content of the first answer if
            // more data follows.
            if (m_answeredAt < 0 && m_buffer.contains('\n')) {
                m_answeredAt = m_clock.elapsed();
                m_answer = QJsonDocument::fromJson(m_buffer.left(m_buffer.indexOf('\n'))).object();
            }
        });
        if (proxyHeader.isEmpty()) {
            m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
            return;
        }
        // The header has to reach the server ahead of the first TLS byte. The socket therefore
        // connects in clear, writes the header and starts the handshake after it.
        connect(&m_socket, &QSslSocket::connected, this, [this, proxyHeader] {
            m_socket.write(proxyHeader);
            m_socket.startClientEncryption();
        });
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    }

    bool sent() const { return m_sentAt >= 0; }
    bool answered() const { return m_answeredAt >= 0; }
    // Has a meaning once answered() is true; before that m_answeredAt is still -1 and the
    // difference comes out negative.
    qint64 waitedMs() const { return m_answeredAt - m_sentAt; }
    qint64 answeredAt() const { return m_answeredAt; }
    bool opened() const { return m_answer.contains(QStringLiteral("result")); }
    // Missing JSON members read as empty values, so the text is empty both after a successful open
    // and before any answer. Ask answered() first.
    QString refusal() const { return m_answer.value("error").toObject().value("message").toString(); }
    QString localAddress() const { return m_socket.localAddress().toString(); }

private:
    // Held by reference, so the caller's clock must outlive the attempt. Sharing one clock is what
    // makes answeredAt() comparable between attempts.
    const QElapsedTimer &m_clock;
    QSslSocket m_socket;
    QByteArray m_buffer;
    QJsonObject m_answer;
    // -1 stands for "not yet", since 0 is a possible time on the clock.
    qint64 m_sentAt = -1;
    qint64 m_answeredAt = -1;
};

// What a balancer sends for a TCP client over IPv4: version 2, PROXY command.
QByteArray proxyV2(const QByteArray &client, quint16 port)
{
    // Twelve bytes of signature, then 0x21 for version 2 with the PROXY command, 0x11 for TCP over
    // IPv4, and a length of 12: two addresses of 4 bytes and two ports of 2. QByteArrayLiteral
    // keeps the zero bytes, at which a conversion from a C string would stop.
    QByteArray header = QByteArrayLiteral("\r\n\r\n\0\r\nQUIT\n\x21\x11\x00\x0c");
    const quint32 ip = QHostAddress(QString::fromLatin1(client)).toIPv4Address();
    for (const quint32 value : {ip, quint32(0x0a000005)})
        header += QByteArray(1, char(value >> 24)) + char(value >> 16) + char(value >> 8) + char(value);
    // The client's port, also high byte first: 50001 becomes c3 51. The destination port 1b 77 is
    // 7031.
    header += QByteArray(1, char(port >> 8)) + char(port & 0xff) + QByteArrayLiteral("\x1b\x77");
    return header;
}

} // namespace

// The access key and TLS, with a server that demands both on loopback (--require-key) and a
// certificate made for this run.
class TestServerSecurity : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order declared. proxyHeaderRefused must stay after
    // guardCountsTheBalancersClients, which starts the server it talks to, or it is skipped.
    void initTestCase();
    void startRefused_data();
    void startRefused();
    void keyOnOpen_data();
    void keyOnOpen();
    void guessingIsHeldThenRefused();
    void keyGuard_data();
    void keyGuard();
    void keyStrength_data();
    void keyStrength();
    void connectionRefused_data();
    void connectionRefused();
    void stalledHandshakeIsCut();
    void proxyHeader_data();
    void proxyHeader();
    void guardCountsTheBalancersClients();
    void proxyHeaderRefused_data();
    void proxyHeaderRefused();
    void hostSettings_data();
    void hostSettings();
    void tlsProfile_data();
    void tlsProfile();
    void desktopCertificate_data();
    void desktopCertificate();
    void revocationReadAgain();
    void cleanupTestCase();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    bool openssl(const QStringList &arguments);
    QString serverSettings(const QString &keyLine) const;
    // Settings for a client that checks the server against ca.pem and sends the given key. The
    // last two members, left empty here, mean that no desktop certificate is shown; an empty key
    // is passed on as it is.
    kdr::ClientSecurity trusted(const QByteArray &key) const { return {true, path("ca.pem"), key, {}, {}}; }

    // Declared before the servers, and so destroyed after them: the folder with their settings,
    // keys and logs outlasts the processes that use it.
    QTemporaryDir m_dir;
    QString m_dbPath;
    QByteArray m_key;
    // The whole line openssl printed for desk-revoked, "serial=" included. revocationReadAgain
    // needs it to rewrite the list without dropping that desktop.
    QByteArray m_revokedSerial;
    ServerProcess m_server;
    ServerProcess m_proxied; // behind a balancer at 127.0.0.3
    ServerProcess m_rsa;     // with an RSA certificate, for the ciphers that need one
    ServerProcess m_certified; // asks each desktop for a certificate from ca.pem, no access key
    QString desktopSettings(const QString &desktop, quint16 port) const;
    QString openAs(const QString &desktop, const ServerProcess &server);
    bool writeRevoked(const QByteArray &contents);
};

// Runs openssl inside m_dir, so callers can name files without a path. A program that cannot
// start, takes over 30 seconds or ends with a code other than 0 gives false, with its error output
// as a warning in the test's log.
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
    // Skipping from initTestCase skips the tests of the whole class, as they depend on these
    // certificates.
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QSKIP("openssl is needed to make the test certificates (apt-get install openssl)");
    // Shared by every request with an elliptic curve key. -nodes writes the private key without a
    // passphrase, so that a server started by a test can read it unattended.
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    QVERIFY(openssl(QStringList{"req", "-x509"} + ec + QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
                                                                   "-subj", "/CN=kdr test CA"}));
    QVERIFY(openssl(QStringList{"req"} + ec + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj",
                                                          "/CN=kdr test server"}));
    QVERIFY(writeFile(path("ext.cnf"), "subjectAltName=IP:127.0.0.1,IP:127.0.0.2\n", ownerOnly));
    QVERIFY(openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                     "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"}));
    // Signed by itself and unrelated to ca.pem. It serves as a CA that the client has no reason to
    // accept, as a certificate that does not fit server.key, and as the issuer of desk-foreign.
    QVERIFY(openssl(QStringList{"req", "-x509"} + ec + QStringList{"-keyout", "other.key", "-out", "other.pem", "-days",
                                                                   "2", "-subj", "/CN=someone else"}));
    QVERIFY(QFile::setPermissions(path("server.key"), ownerOnly));
    QVERIFY(QFile::setPermissions(path("other.key"), ownerOnly));
    // The server's own key with certificates out of their dates, signed by the same CA.
    QVERIFY(writeFile(path("ca.cnf"),
                      "[ca]\ndefault_ca=test\n[test]\ndatabase=index.txt\nnew_certs_dir=.\nserial=serial\n"
                      "default_md=sha256\npolicy=any\nunique_subject=no\n[any]\ncommonName=supplied\n",
                      ownerOnly));
    // openssl ca records what it issued in index.txt and takes the next number from serial, so
    // both must exist before its first run. unique_subject=no lets expired.pem and future.pem
    // share the subject they get from server.csr.
    QVERIFY(writeFile(path("index.txt"), "", ownerOnly));
    QVERIFY(writeFile(path("serial"), "01\n", ownerOnly));
    // openssl ca is used because it takes explicit start and end dates; the x509 calls in this
    // function give a number of days from now. Both certificates hold the key of server.key, so
    // the pair fits and the dates are what is wrong.
    for (const auto &[name, from, to] : {std::tuple{"expired.pem", "20200101000000Z", "20200102000000Z"},
                                         std::tuple{"future.pem", "20990101000000Z", "20990102000000Z"}}) {
        QVERIFY(openssl({"ca", "-batch", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile", "ca.key", "-in",
                         "server.csr", "-out", name, "-startdate", from, "-enddate", to, "-notext"}));
    }

    // Desktops: a good, an expired and a revoked certificate from the site's CA, one from
    // a foreign CA (other.pem), each with its own key.
    for (const char *desk : {"desk-good", "desk-expired", "desk-revoked", "desk-foreign", "desk-late"}) {
        // The name is also the certificate's common name, which desktopCertificate looks for in
        // the audit line as cert="desk-good".
        const QString name = QString::fromLatin1(desk);
        QVERIFY(openssl(QStringList{"req"} + ec + QStringList{"-keyout", name + ".key", "-out", name + ".csr", "-subj",
                                                              "/CN=" + name}));
        QVERIFY(QFile::setPermissions(path(name + ".key"), ownerOnly));
    }
    // desk-late is as good as desk-good. It is kept apart so that revocationReadAgain can revoke
    // it while the server runs without touching the desktops other tests rely on.
    for (const char *desk : {"desk-good", "desk-revoked", "desk-late"})
        QVERIFY(openssl({"x509", "-req", "-in", QString::fromLatin1(desk) + ".csr", "-CA", "ca.pem", "-CAkey",
                         "ca.key", "-CAcreateserial", "-out", QString::fromLatin1(desk) + ".pem", "-days", "2"}));
    QVERIFY(openssl({"ca", "-batch", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile", "ca.key", "-in",
                     "desk-expired.csr", "-out", "desk-expired.pem", "-startdate", "20200101000000Z", "-enddate",
                     "20200102000000Z", "-notext"}));
    // Valid by its dates and with a key that fits, so its issuer is the one thing to refuse it
    // for.
    QVERIFY(openssl({"x509", "-req", "-in", "desk-foreign.csr", "-CA", "other.pem", "-CAkey", "other.key",
                     "-CAcreateserial", "-out", "desk-foreign.pem", "-days", "2"}));
    QFile good(path("desk-good.key"));
    QVERIFY(good.open(QIODevice::ReadOnly));
    // The same key as desk-good.key, so a refusal in hostSettings has to come from the mode and
    // not from the contents.
    QVERIFY(writeFile(path("loose-desk.key"), good.readAll(), everyoneReads));
    // The list in the form openssl prints a serial, as the enrolment script writes it.
    QProcess serial;
    serial.start(QStringLiteral("openssl"), {"x509", "-noout", "-serial", "-in", path("desk-revoked.pem")});
    QVERIFY(serial.waitForFinished(10000));
    m_revokedSerial = serial.readAllStandardOutput().trimmed();
    // Without this check, an openssl that printed nothing would leave desk-revoked off the list,
    // and the mistake would surface much later as a desktop wrongly served.
    QVERIFY(m_revokedSerial.startsWith("serial="));
    QVERIFY(writeRevoked("# revoked desktops\n" + m_revokedSerial + "\n"));

    m_key = randomKey();
    // The newline ends the line and is not part of the key: keyOnOpen sends m_key without it and
    // has to be let in.
    QVERIFY(writeFile(path("access.key"), m_key + '\n', ownerOnly));
    m_dbPath = path("security.sqlite");
    kdr::DbSettings db;
    db.path = m_dbPath;
    // Opened and closed again before a server is given the path, so the test process holds no
    // connection of its own while the servers use the database.
    kdr::Database::open(db, QStringLiteral("security.setup"));
    kdr::Database::close(QStringLiteral("security.setup"));

    QVERIFY(writeFile(path("server.ini"), serverSettings(QStringLiteral("accessKeyFile=access.key")).toUtf8(),
                      ownerOnly));
    QString failure;
    QVERIFY2(m_server.start(m_dbPath, path("server.log"),
                            {QStringLiteral("--settings"), path("server.ini"), QStringLiteral("--require-key")},
                            &failure),
             qPrintable(failure));
    // No access key is configured here, although the server runs with --require-key: a CA for the
    // desktops' certificates takes its place. Both files are named relative to the settings file.
    QVERIFY(writeFile(path("certified.ini"),
                      serverSettings(QStringLiteral("tlsClientCa=ca.pem\nrevokedCertificates=revoked.txt")).toUtf8(),
                      ownerOnly));
    QVERIFY2(m_certified.start(m_dbPath, path("certified.log"),
                               {QStringLiteral("--settings"), path("certified.ini"), QStringLiteral("--require-key")},
                               &failure),
             qPrintable(failure));
}

bool TestServerSecurity::writeRevoked(const QByteArray &contents)
{
    // Replaced whole, as the enrolment script does, so the server never reads it half-written.
    const QString target = path(QStringLiteral("revoked.txt"));
    // rename() puts the new file in place of the old one in a single step, while QFile::rename
    // refuses to overwrite. Both names lie in one folder, which that step needs. When the write
    // fails, the list in place is left alone.
    return writeFile(target + QStringLiteral(".new"), contents, ownerOnly)
        && std::rename(QFile::encodeName(target + QStringLiteral(".new")).constData(),
                       QFile::encodeName(target).constData())
               == 0;
}

// Builds a desktop's settings, with "desk-good" giving desk-good.pem and desk-good.key. An empty
// name leaves both lines out, so the client shows no certificate. No access key is written in
// either case.
QString TestServerSecurity::desktopSettings(const QString &desktop, quint16 port) const
{
    QString ini = QStringLiteral("[server]\naddress=127.0.0.1\nport=%1\ntls=true\ncaFile=ca.pem\n").arg(port);
    if (!desktop.isEmpty())
        ini += QStringLiteral("certificateFile=%1.pem\nkeyFile=%1.key\n").arg(desktop);
    return ini;
}

// Opens the server object and reads a month as the given desktop (none: without a
// certificate); returns what failed, empty when all went well.
QString TestServerSecurity::openAs(const QString &desktop, const ServerProcess &server)
{
    const QString ini = path(QStringLiteral("desktop.ini"));
    if (!writeFile(ini, desktopSettings(desktop, server.port()).toUtf8(), ownerOnly))
        return QStringLiteral("cannot write the settings");
    try {
        // A new client for each call means a new connection and handshake, so the server judges
        // the certificate afresh. revocationReadAgain depends on this to see the effect of a
        // changed list.
        kdr::RpcClient client;
        client.setSecurity(kdr::ClientSecurity::fromSettingsFile(ini));
        client.connectTo(QStringLiteral("127.0.0.1"), server.port(), 5000);
        client.open(serverObject);
        // The dates are day numbers counted from 30 December 1899: 46357 is 1 December 2026 and
        // 46387 is 31 December, the period desktopCertificate expects in the audit line.
        const QJsonObject result =
            client.call(QStringLiteral("GetProgramacao"), {"0001", 46357.0, 46387.0, "_P_", "T", ""}, 10000);
        // The call can come back without an exception and still say ok is false, so both ways of
        // failing are turned into text.
        if (!result.value("return").toObject().value("ok").toBool())
            return QStringLiteral("GetProgramacao not ok");
    } catch (const kdr::Exception &e) {
        return e.message();
    }
    return {};
}

void TestServerSecurity::cleanupTestCase()
{
    m_rsa.stop();
    m_proxied.stop();
    m_certified.stop();
    m_server.stop();
    // Read after stop(), so that whatever the server wrote while shutting down is covered too.
    QVERIFY2(!m_server.log().contains(QString::fromLatin1(m_key)), "the access key reached the server's log");
}

// Builds the settings of a TLS server around one or more lines given by the caller. The text ends
// with a newline, so rows can append further lines, and file names are relative to the folder of
// the settings file: startRefused does not change the working directory and the files are still
// found.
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
    // With an empty settings column the server gets no --settings at all. Port 0 leaves the choice
    // to the system, so a server that did start would not collide with another.
    QTest::newRow("all addresses, no key") << "0.0.0.0:0" << "" << "" << "exige uma chave de acesso";
    QTest::newRow("all addresses, key without TLS") << "0.0.0.0:0" << "[server]\n" + keyFile + "\n" << ""
                                                    << "exige TLS";
    QTest::newRow("loopback with --require-key, no key") << "127.0.0.1:0" << "" << "" << "exige uma chave de acesso";
    QTest::newRow("key file readable by others")
        << "127.0.0.1:0" << serverSettings("accessKeyFile=loose.key") << "access.key" << loose;
    // Here the key stands in the settings file, so the mode of that file is what counts and
    // startRefused writes it readable by others.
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
    // The first entry is a good address, so the message has to single out the second.
    QTest::newRow("trusted balancer given by name")
        << "127.0.0.1:0" << serverSettings(keyFile) + "trustedProxies=10.0.0.5, balancer.local\n" << ""
        << "Endereço inválido \"balancer.local\"";
    QTest::newRow("settings file cut short") << "127.0.0.1:0" << serverSettings(keyFile) + "[datab" << ""
                                             << "na linha 6";
    // Changing one name in otherwise good settings leaves a single reason for the refusal.
    QTest::newRow("TLS private key readable by others")
        << "127.0.0.1:0" << serverSettings(keyFile).replace("tlsKey=server.key", "tlsKey=loose.key") << "server.key"
        << loose;
    const QString shortKey = QStringLiteral("exige uma chave de acesso de pelo menos 128 bits");
    QTest::newRow("all addresses, key of one character")
        << "0.0.0.0:0" << serverSettings("accessKey=x") << "" << shortKey;
    // A hex character carries 4 bits, so 31 of them make 124, just under the 128 asked for;
    // keyStrength_data has 32 as enough.
    QTest::newRow("all addresses, key of 31 hex characters")
        << "0.0.0.0:0" << serverSettings("accessKey=" + QString::fromLatin1(randomKey().left(31))) << "" << shortKey;
    const QString notThePair = QStringLiteral("não serve para o certificado");
    // Both files are good in themselves. This row swaps the key and the next one the certificate,
    // so a check that looked at each file alone would miss both.
    QTest::newRow("TLS key of another certificate")
        << "127.0.0.1:0" << serverSettings(keyFile).replace("tlsKey=server.key", "tlsKey=other.key") << ""
        << notThePair;
    QTest::newRow("TLS certificate of another key")
        << "127.0.0.1:0" << serverSettings(keyFile).replace("tlsCertificate=server.pem", "tlsCertificate=other.pem")
        << "" << notThePair;
    // Dates are shown day first: the end date 20200102 given to openssl appears as 02/01/2020.
    QTest::newRow("TLS certificate expired")
        << "127.0.0.1:0" << serverSettings(keyFile).replace("server.pem", "expired.pem") << "" << "venceu em 02/01/2020";
    // The first line is a proper serial, so the message has to count lines and name the second.
    writeFile(path(QStringLiteral("bad-revoked.txt")), "serial=0A1B\nnot-a-serial\n", ownerOnly);
    QTest::newRow("revoked list with a line that is no serial")
        << "127.0.0.1:0" << serverSettings(keyFile) + "tlsClientCa=ca.pem\nrevokedCertificates=bad-revoked.txt\n"
        << "" << "A linha 2 de " + path("bad-revoked.txt");
    QTest::newRow("revoked list missing")
        << "127.0.0.1:0" << serverSettings(keyFile) + "tlsClientCa=ca.pem\nrevokedCertificates=nowhere.txt\n" << ""
        << "certificados revogados";
    // The list is malformed as well, but the message has to name the setting that is missing
    // beside it.
    QTest::newRow("revoked list without the desktops' CA")
        << "127.0.0.1:0" << serverSettings(keyFile) + "revokedCertificates=bad-revoked.txt\n" << ""
        << "revokedCertificates sem tlsClientCa";
    // access.key exists and can be read, yet holds no certificate, so being able to open the file
    // is not enough.
    QTest::newRow("desktops' CA unreadable")
        << "127.0.0.1:0" << serverSettings(keyFile) + "tlsClientCa=access.key\n" << ""
        << "A CA dos computadores";
    QTest::newRow("TLS certificate not valid yet")
        << "127.0.0.1:0" << serverSettings(keyFile).replace("server.pem", "future.pem") << ""
        << "ainda não vale: só a partir de 01/01/2099";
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
        // The mode is open to others just for the rows where the settings file itself holds the
        // key; elsewhere it must not add a second reason to refuse.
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
    // A server that accepts the settings runs on, so a timeout here is the failure. It is ended
    // before QFAIL, which returns from the function at once.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
        QFAIL("the server started where it should have refused");
    }
    const QString output = QString::fromUtf8(process.readAllStandardError());
    // Code 2 marks a start the server refused, and the text checked next shows which rule it was
    // refused for.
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
    // The key without its last character, so comparing just the part that was sent would wrongly
    // let it in.
    QTest::newRow("right key but one character") << "almost" << "Chave de acesso incorreta";
    QTest::newRow("right key") << "right" << "";
}

void TestServerSecurity::keyOnOpen()
{
    QFETCH(QString, key);
    QFETCH(QString, refusal);
    // A word not listed below leaves this empty, which is the case of a desktop that sends no key.
    QByteArray sent;
    if (key == QLatin1String("right"))
        sent = m_key;
    else if (key == QLatin1String("wrong"))
        sent = randomKey();
    else if (key == QLatin1String("almost"))
        sent = m_key.left(m_key.size() - 1);
    kdr::RpcClient client;
    client.setSecurity(trusted(sent));
    // Outside the try block on purpose of the test's logic: connecting has to work for every row,
    // because the key is judged at open().
    client.connectTo(QStringLiteral("127.0.0.1"), m_server.port(), 5000);
    QString message;
    try {
        client.open(serverObject);
        const QJsonObject result =
            client.call(QStringLiteral("GetProgramacao"), {"0001", 46357.0, 46387.0, "_P_", "T", ""}, 10000);
        // An accepted open is followed by a real call, so the row also shows that the connection
        // can be used.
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
    // The wrong and the shortened key must stay out of the log too, since either may be close to
    // the right one.
    if (!sent.isEmpty())
        QVERIFY(!m_server.log().contains(QString::fromLatin1(sent)));
}

// Wrong keys from one address at once, on several connections: each answer waits longer,
// none holds up the others or a right key from another address, and once the count is full
// even the right key from that address is refused without being compared.
void TestServerSecurity::guessingIsHeldThenRefused()
{
    // No other test guesses from this address, so its count starts at zero here; the wrong keys of
    // keyOnOpen came from 127.0.0.1.
    const QString guesser = QStringLiteral("127.0.0.2");
    // The wait doubles from 100 ms up to 3200 ms and stays there. The eight entries are also the
    // number of wrong keys that get an answer before the count is full.
    const QList<qint64> heldMs{100, 200, 400, 800, 1600, 3200, 3200, 3200};
    QElapsedTimer clock;
    clock.start();
    // OpenAttempt is a QObject and can be neither copied nor moved, so the vector holds pointers.
    // It is declared after the clock and destroyed before it.
    std::vector<std::unique_ptr<OpenAttempt>> guesses;
    for (qsizetype i = 0; i < heldMs.size(); ++i)
        guesses.push_back(std::make_unique<OpenAttempt>(guesser, m_server.port(), path("ca.pem"), randomKey(), clock));
    const auto all = [&](auto test) {
        return std::all_of(guesses.begin(), guesses.end(), [&](const auto &g) { return test(*g); });
    };
    // All eight requests are on their way before the right key is tried, so that it meets the
    // server while wrong keys are being held.
    QVERIFY(QTest::qWaitFor([&] { return all([](const OpenAttempt &g) { return g.sent(); }); }, 10000));
    QCOMPARE(guesses.front()->localAddress(), guesser);

    OpenAttempt right(QStringLiteral("127.0.0.1"), m_server.port(), path("ca.pem"), m_key, clock);
    QVERIFY(QTest::qWaitFor([&] { return right.answered() && all([](const OpenAttempt &g) { return g.answered(); }); },
                            20000));
    QVERIFY2(right.opened(), qPrintable(right.refusal()));
    // The eight connections reach the server in no fixed order, so which attempt got which wait is
    // unknown. Sorting the waits lets them be compared with heldMs place by place.
    QList<qint64> waited;
    qint64 lastAnswer = 0;
    for (const auto &g : guesses) {
        QVERIFY2(g->refusal().contains(QLatin1String("Chave de acesso incorreta")), qPrintable(g->refusal()));
        waited.append(g->waitedMs());
        lastAnswer = std::max(lastAnswer, g->answeredAt());
    }
    std::sort(waited.begin(), waited.end());
    // Lower bounds alone are checked, because a busy machine can make an answer later but must not
    // make it earlier.
    for (qsizetype i = 0; i < waited.size(); ++i)
        QVERIFY2(waited.at(i) >= heldMs.at(i),
                 qPrintable(QStringLiteral("answer %1 after %2 ms").arg(i).arg(waited.at(i))));
    // The longest waits are at least 3200 ms, so a server that handled the attempts one after
    // another would answer the right key late.
    QVERIFY2(right.answeredAt() < lastAnswer, "the right key waited for another address's wrong ones");

    // The count is still full: a wrong key is forgiven every ten seconds, as keyGuard shows, and
    // the held answers take little more than three.
    OpenAttempt refused(guesser, m_server.port(), path("ca.pem"), m_key, clock);
    QVERIFY(QTest::qWaitFor([&] { return refused.answered(); }, 10000));
    QVERIFY2(refused.refusal().contains(QLatin1String("chaves de acesso erradas demais")),
             qPrintable(refused.refusal()));
    QVERIFY(QTest::qWaitFor(
        [&] { return m_server.log().contains(QStringLiteral("too many wrong access keys from this address")); }, 5000));
    QVERIFY(m_server.log().contains(QStringLiteral("wrong access key, answered 3200 ms late")));
}

// The guard alone, on a clock of its own. Steps: a or b a wrong key from one of two IPv4
// addresses, A a right key from the first, m the first as an IPv4-mapped IPv6 address, x
// and y wrong keys from two addresses of one IPv6 /64, z from another /64, +N N ms passing.
// Each key step gives the answer's delay in ms, "ok" for a right key let through, or R for
// a refusal that did not look at the key.
void TestServerSecurity::keyGuard_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("outcomes");
    // Eight wrong keys fill the count of one address. Rows build on this by adding the steps that
    // follow a full count.
    const QString eight = QStringLiteral("a a a a a a a a");
    const QString held = QStringLiteral("100 200 400 800 1600 3200 3200 3200");
    QTest::newRow("each wrong key waits twice as long, up to a bound, then refused") << eight + " a" << held + " R";
    QTest::newRow("a full count refuses the right key too") << eight + " A" << held + " R";
    QTest::newRow("another address is not held back") << eight + " b b" << held + " 100 200";
    // The last step is the third wrong key and waits 400 ms. Had the two right keys been counted
    // it would be the fifth and wait 1600.
    QTest::newRow("a right key is not counted") << "a a A A a" << "100 200 ok ok 400";
    // At 9900 ms nothing is forgiven yet, so the answer is R. At 10000 ms the count drops to
    // seven, the next key is admitted as the eighth with 3200 ms, and the one after it is refused.
    // The refused try at 9900 ms did not add to the count, or there would be no room at 10000.
    QTest::newRow("one wrong key forgiven every ten seconds") << eight + " +9900 a +100 a a" << held + " R 3200 R";
    // Three wrong keys need three times ten seconds to be forgiven, so after 30000 ms the next one
    // waits 100 ms again.
    QTest::newRow("a drained count starts over") << "a a a +30000 a" << "100 200 400 100";
    QTest::newRow("IPv4-mapped counts as its IPv4 address") << eight + " m" << held + " R";
    // Four keys from x and four from y fill one count between them, so the fifth y is refused. z
    // differs in the fourth group of the address, has a count of its own and waits 100 ms.
    QTest::newRow("one IPv6 /64 counts as one address") << "x x x x y y y y y z" << held + " R 100";
}

void TestServerSecurity::keyGuard()
{
    QFETCH(QString, steps);
    QFETCH(QString, outcomes);
    qint64 now = 0;
    // The guard asks this function for the time, so a step such as +30000 takes no real time. The
    // variable is captured by reference and declared first, as the guard reads it for as long as
    // it lives.
    kdr::ServerSecurity::KeyGuard guard(kdr::ServerSecurity::KeyGuard::Limits(), [&now] { return now; });
    const QHash<QChar, QHostAddress> peers{{'a', QHostAddress("10.0.0.1")},
                                           {'A', QHostAddress("10.0.0.1")},
                                           {'b', QHostAddress("10.0.0.2")},
                                           {'m', QHostAddress("::ffff:10.0.0.1")},
                                           {'x', QHostAddress("2001:db8:0:1::5")},
                                           {'y', QHostAddress("2001:db8:0:1:ffff::9")},
                                           {'z', QHostAddress("2001:db8:0:2::5")}};
    QStringList got;
    for (const QString &step : steps.split(' ')) {
        if (step.startsWith('+')) {
            now += step.mid(1).toLongLong();
            continue;
        }
        const QHostAddress peer = peers.value(step.at(0));
        // No call tells the guard that a key was wrong: admit() counts the attempt in advance, and
        // rightKey() keeps a good one from counting. A caller that left out rightKey() would soon
        // shut out a desktop with the right key.
        const kdr::ServerSecurity::KeyGuard::Admission admission = guard.admit(peer);
        if (admission.refused) {
            // A refused client is told how long to wait, and zero would invite it to try again at
            // once.
            QVERIFY(admission.retrySeconds > 0);
            got << QStringLiteral("R");
        } else if (step == QLatin1String("A")) {
            guard.rightKey(peer);
            got << QStringLiteral("ok");
        } else {
            got << QString::number(admission.delayMs);
        }
    }
    QCOMPARE(got.join(' '), outcomes);
}

void TestServerSecurity::keyStrength_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("enough");
    // 32 hex characters at 4 bits are exactly 128 bits, the least that is enough; the next row has
    // 124.
    QTest::newRow("32 hex characters") << randomKey().left(32) << true;
    QTest::newRow("31 hex characters") << randomKey().left(31) << false;
    // 16 bytes are 128 bits, written as 22 base64 characters and two of padding. A rule that
    // counted characters as if they were hex would find too little here.
    QTest::newRow("16 random bytes in base64") << QByteArray::fromHex(randomKey().left(32)).toBase64() << true;
    // A decimal digit carries about 3.32 bits, so 39 digits give about 129.5 and the 38 of the
    // next row about 126.2.
    QTest::newRow("39 digits") << QByteArray("739146285017364928374650192837465019283") << true;
    QTest::newRow("38 digits") << QByteArray("73914628501736492837465019283746501928") << false;
    QTest::newRow("one character") << QByteArray("x") << false;
    // Long enough by its length, but made of a single character, so repetition must not count as
    // strength.
    QTest::newRow("one character 40 times") << QByteArray(40, 'z') << false;
}

void TestServerSecurity::keyStrength()
{
    QFETCH(QByteArray, key);
    QFETCH(bool, enough);
    QCOMPARE(kdr::ServerSecurity::keyStrengthBits(key) >= kdr::ServerSecurity::minimumKeyBits, enough);
}

void TestServerSecurity::connectionRefused_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QString>("expected");
    QTest::newRow("certificate from another CA") << true << "other.pem" << "certificado do servidor recusado";
    QTest::newRow("CA file missing") << true << "missing.pem" << "não pôde ser lido";
    // The client speaks in clear and cannot make sense of TLS, so the message has to name the
    // server it failed with. The port after the colon changes from run to run and is left out.
    QTest::newRow("plain connection to a TLS server") << false << "" << "servidor de aplicação em 127.0.0.1:";
}

void TestServerSecurity::connectionRefused()
{
    QFETCH(bool, tls);
    QFETCH(QString, caFile);
    QFETCH(QString, expected);
    kdr::RpcClient client;
    // An empty name has to stay empty, as path() would turn it into the folder itself.
    client.setSecurity({tls, caFile.isEmpty() ? QString() : path(caFile), m_key, {}, {}});
    QString message;
    try {
        // Both calls stand inside the try block because the rows may fail at either. If neither
        // throws, message stays empty and the check below fails.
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
    // Connects and sends nothing, so the handshake never begins. The server has to close the
    // connection by itself, or idle clients could hold its connections open.
    LineClient silent;
    QVERIFY(silent.connectTo(m_server.port()));
    QVERIFY(silent.waitClosed(10000));
    QVERIFY(m_server.log().contains(QStringLiteral("(TLS handshake not finished in time)")));
}

// Expected: "client ADDRESS PORT", "local" (the balancer's own address), "more N" (bytes
// to read next), "invalid"; from an untrusted sender "refused" (it began a header) or
// "plain" (it did not).
void TestServerSecurity::proxyHeader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("expected");
    // 28 bytes: a fixed part of 16, then 12 of addresses and ports. The broken variants below are
    // copies with single bytes changed, and offsets 12 to 15 hold version and command, family, and
    // the two bytes of the length.
    const QByteArray v4 = proxyV2("192.0.2.7", 50001);
    // The second 0x21 stands for TCP over IPv6, and the length 0x24 is 36: two addresses of 16
    // bytes and two ports of 2.
    QByteArray v6 = QByteArrayLiteral("\r\n\r\n\0\r\nQUIT\n\x21\x21\x00\x24");
    v6 += QByteArray::fromHex("20010db8000000000000000000000009") + QByteArray(16, '\0') + "\xc3\x51" + "\x1b\x77";
    QByteArray withTlv = v4;
    // The length grows by 7 for an extension of one type byte, two length bytes and four bytes of
    // value. The literal is split before "abcd" because the compiler would read those letters as
    // part of the hex escape.
    withTlv[15] = char(12 + 7);
    withTlv += QByteArrayLiteral("\x04\x00\x04" "abcd"); // an extension, skipped
    QByteArray local = QByteArrayLiteral("\r\n\r\n\0\r\nQUIT\n\x20\x00\x00\x00");
    // Byte 14 is the high byte of the length, which becomes 0x020c, or 524.
    QByteArray oversize = v4;
    oversize[14] = char(0x02); // 512 + 12 bytes of addresses
    // The upper half of byte 12 is the version, changed from 2 to 1; the lower half still says
    // PROXY.
    QByteArray badVersion = v4;
    badVersion[12] = char(0x11);
    // Byte 7 is the Q of the signature, so comparing just the line ends before it would not notice
    // the change.
    QByteArray badSignature = v4;
    badSignature[7] = 'X';
    QTest::newRow("v2 IPv4") << v4 << true << "client 192.0.2.7 50001";
    QTest::newRow("v2 IPv6") << v6 << true << "client 2001:db8::9 50001";
    QTest::newRow("v2 with an extension") << withTlv << true << "client 192.0.2.7 50001";
    QTest::newRow("v2 LOCAL (health check)") << local << true << "local";
    QTest::newRow("v1 TCP4") << QByteArray("PROXY TCP4 192.0.2.8 10.0.0.5 40000 7031\r\n") << true
                             << "client 192.0.2.8 40000";
    QTest::newRow("v1 UNKNOWN") << QByteArray("PROXY UNKNOWN\r\n") << true << "local";
    // 15 bytes is the length of "PROXY UNKNOWN" with its line end, the shortest header of either
    // version. Asking for no more keeps the first read from taking TLS bytes that follow the
    // header.
    QTest::newRow("nothing yet") << QByteArray() << true << "more 15";
    // The fixed part of version 2 has 16 bytes and 15 are here, so one more is asked for before
    // the length can be trusted to be complete.
    QTest::newRow("v2 fixed part cut") << v4.first(15) << true << "more 1";
    // 20 of the 28 bytes are here, and the length already read tells that 8 are left.
    QTest::newRow("v2 addresses cut") << v4.first(20) << true << "more 8";
    // Version 1 carries no length, so bytes are asked for one at a time until the line ends. A
    // larger number could reach into the TLS handshake behind it.
    QTest::newRow("v1 line not ended") << QByteArray("PROXY TCP4 192.0.2.8") << true << "more 1";
    // 111 bytes without a line end, more than the 107 the PROXY protocol allows for version 1.
    // Past that bound the parser has to give up instead of asking for more.
    QTest::newRow("v1 line over its bound") << QByteArray("PROXY TCP4 ").append(100, '1') << true << "invalid";
    QTest::newRow("v1 address of the wrong family") << QByteArray("PROXY TCP4 ::1 ::1 1 2\r\n") << true << "invalid";
    QTest::newRow("bad signature") << badSignature << true << "invalid";
    // 11 bytes are fewer than any header has, yet the first of them already rules both versions
    // out, so the answer is "invalid" and not "more".
    QTest::newRow("TLS instead of a header") << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03") << true
                                             << "invalid";
    QTest::newRow("bad version") << badVersion << true << "invalid";
    QTest::newRow("oversize") << oversize << true << "invalid";
    // The length says 4 and four bytes follow, so the header is complete by its own account but
    // too short for IPv4. Asking for more here would swallow bytes that belong to TLS.
    QTest::newRow("IPv4 family, addresses missing") << QByteArray(v4.first(16)).replace(15, 1, "\x04") + "abcd"
                                                    << true << "invalid";
    QTest::newRow("untrusted sender, v2") << v4 << false << "refused";
    // An unfinished line is enough to recognise the start of a header, so the server need not wait
    // for the rest.
    QTest::newRow("untrusted sender, v1") << QByteArray("PROXY TCP4 1") << false << "refused";
    QTest::newRow("untrusted sender, TLS") << QByteArray("\x16\x03\x01") << false << "plain";
    QTest::newRow("untrusted sender, a request") << QByteArray("{\"jsonrpc\"") << false << "plain";
}

void TestServerSecurity::proxyHeader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, trusted);
    QFETCH(QString, expected);
    if (!trusted) {
        // For a sender that is not a known balancer the header is not parsed at all: what matters
        // is whether the bytes begin one. A result other than 1 counts as plain here.
        QCOMPARE(kdr::ProxyHeader::begins(bytes) == 1 ? QStringLiteral("refused") : QStringLiteral("plain"), expected);
        return;
    }
    const kdr::ProxyHeader::Result result = kdr::ProxyHeader::parse(bytes);
    QString got;
    switch (result.status) {
    case kdr::ProxyHeader::Result::Incomplete:
        got = QStringLiteral("more %1").arg(result.wanted);
        break;
    case kdr::ProxyHeader::Result::Invalid:
        // An invalid header has to come with a reason, which the server's log needs to tell one
        // fault from another.
        QVERIFY(!result.error.isEmpty());
        got = QStringLiteral("invalid");
        break;
    case kdr::ProxyHeader::Result::Complete:
        QCOMPARE(result.length, int(bytes.size())); // all of it, and not a byte past it
        got = result.local ? QStringLiteral("local")
                           : QStringLiteral("client %1 %2").arg(result.source.toString()).arg(result.sourcePort);
        break;
    }
    QCOMPARE(got, expected);
}

// Behind a balancer every connection comes from its address; the wrong-key guard counts the
// client each header names, so one desktop's wrong keys hold back neither another desktop
// nor the balancer.
void TestServerSecurity::guardCountsTheBalancersClients()
{
    QVERIFY(writeFile(path("proxied.ini"),
                      (serverSettings(QStringLiteral("accessKeyFile=access.key")) + "trustedProxies=127.0.0.3\n").toUtf8(),
                      ownerOnly));
    QString failure;
    QVERIFY2(m_proxied.start(m_dbPath, path("proxied.log"),
                             {QStringLiteral("--settings"), path("proxied.ini"), QStringLiteral("--require-key")},
                             &failure),
             qPrintable(failure));
    const QString balancer = QStringLiteral("127.0.0.3");
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<OpenAttempt>> guesses;
    for (int i = 0; i < 8; ++i)
        guesses.push_back(std::make_unique<OpenAttempt>(balancer, m_proxied.port(), path("ca.pem"), randomKey(), clock,
                                                        proxyV2("192.0.2.66", quint16(40000 + i))));
    QVERIFY(QTest::qWaitFor(
        [&] { return std::all_of(guesses.begin(), guesses.end(), [](const auto &g) { return g->answered(); }); },
        20000));
    OpenAttempt other(balancer, m_proxied.port(), path("ca.pem"), m_key, clock, proxyV2("192.0.2.77", 41000));
    OpenAttempt guesser(balancer, m_proxied.port(), path("ca.pem"), m_key, clock, proxyV2("192.0.2.66", 41001));
    QVERIFY(QTest::qWaitFor([&] { return other.answered() && guesser.answered(); }, 10000));
    QVERIFY2(other.opened(), qPrintable(other.refusal()));
    QVERIFY2(guesser.refusal().contains(QLatin1String("chaves de acesso erradas demais")), qPrintable(guesser.refusal()));
    // The log names the client and port from the header; the balancer's address would not tell an
    // administrator which desktop it was.
    QVERIFY(QTest::qWaitFor([&] { return m_proxied.log().contains(QStringLiteral("192.0.2.66:41001")); }, 5000));
}

// What the balancer's side may get wrong, or a peer that is not the balancer.
void TestServerSecurity::proxyHeaderRefused_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("logged");
    QTest::newRow("header from an untrusted address")
        << "127.0.0.1" << proxyV2("192.0.2.9", 1) << "balancer's header from an address not in trustedProxies";
    // 14 of the 16 fixed bytes: nothing is wrong with them yet, so the server waits for the rest
    // until its time runs out.
    QTest::newRow("header cut short") << "127.0.0.3" << proxyV2("192.0.2.9", 2).first(14)
                                      << "balancer's header not sent in time";
    // 15 bytes, as many as the parser asks for first, so the server can judge them at once and has
    // no reason to wait for more.
    QTest::newRow("no header from the balancer") << "127.0.0.3" << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\x00\x00\x00\x00")
                                                 << "bad header from the balancer: no header";
}

void TestServerSecurity::proxyHeaderRefused()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, sent);
    QFETCH(QString, logged);
    // The port is 0 until the server has been started, which happens when this test is run on its
    // own.
    if (m_proxied.port() == 0)
        QSKIP("needs the server guardCountsTheBalancersClients starts");
    // A plain socket, since these connections have to end before TLS begins.
    QTcpSocket socket;
    QVERIFY(socket.bind(QHostAddress(source), 0));
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_proxied.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(sent);
    QVERIFY(socket.waitForBytesWritten(5000));
    QElapsedTimer waited;
    waited.start();
    // The test does not close the socket, so reaching UnconnectedState means that the server hung
    // up. qWaitFor runs the event loop, which the socket needs to notice it.
    QVERIFY(QTest::qWaitFor(
        [&] {
            socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        10000));
    QVERIFY2(waited.elapsed() < 7000, "a stalled header was waited for too long");
    QVERIFY(QTest::qWaitFor([&] { return m_proxied.log().contains(logged); }, 5000));
}

void TestServerSecurity::hostSettings_data()
{
    QTest::addColumn<QString>("keyLine");
    QTest::addColumn<bool>("loose");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("key file") << "accessKeyFile=access.key" << false << "";
    // RIGHT is a placeholder that hostSettings replaces with the key of this run.
    QTest::newRow("key in a private settings file") << "accessKey=RIGHT" << false << "";
    // The contents are those of the row above. The mode alone makes the difference, and the
    // message has to say how to put it right.
    QTest::newRow("key in settings readable by others") << "accessKey=RIGHT" << true << "chmod 600";
    QTest::newRow("no key") << "" << false << "exige uma chave de acesso";
    QTest::newRow("desktop certificate beside the key")
        << "accessKeyFile=access.key\ncertificateFile=desk-good.pem\nkeyFile=desk-good.key" << false << "";
    // A certificate is of no use without its private key, so half of the pair must be reported
    // instead of being left out quietly.
    QTest::newRow("desktop certificate without its key")
        << "accessKeyFile=access.key\ncertificateFile=desk-good.pem" << false
        << "server/certificateFile e server/keyFile juntos";
    QTest::newRow("desktop key readable by others")
        << "accessKeyFile=access.key\ncertificateFile=desk-good.pem\nkeyFile=loose-desk.key" << false
        << "chmod 600 " + path("loose-desk.key");
    // access.key has the right mode and can be read, so the refusal has to come from its contents.
    QTest::newRow("desktop key that is not a key")
        << "accessKeyFile=access.key\ncertificateFile=desk-good.pem\nkeyFile=access.key" << false
        << "A chave privada deste computador";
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
    // The connection finds its settings through this context, which is shared by the whole
    // process, so the path is set before the connection is used.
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
        // TServerConnection::call gives the returned object itself, while RpcClient::call, as used
        // in keyOnOpen, gives a result with that object under "return".
        QVERIFY(answer.toObject().value("ok").toBool());
    } catch (const kdr::Exception &e) {
        message = e.message();
    }
    // Cleared ahead of the checks, which may return early, so that the next row does not start
    // with this row's settings.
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

// What a client may agree on with the server, tried by openssl's own client: TLS 1.3, and
// TLS 1.2 only with forward secrecy and authenticated encryption.
void TestServerSecurity::tlsProfile_data()
{
    QTest::addColumn<bool>("rsa");
    QTest::addColumn<QStringList>("offer");
    QTest::addColumn<bool>("accepted");
    // -cipher rules TLS 1.2 and -ciphersuites TLS 1.3, so each helper offers one version with one
    // cipher. The cipher's name must stay last in the list, as tlsProfile takes it from there.
    const auto tls12 = [](const char *cipher) { return QStringList{"-tls1_2", "-cipher", cipher}; };
    const auto tls13 = [](const char *suite) { return QStringList{"-tls1_3", "-ciphersuites", suite}; };
    // These ciphers need an RSA certificate. Tried against the elliptic curve one they would fail
    // for that reason, and the row would show nothing about the server's choice of ciphers.
    QTest::newRow("AES128-SHA (no forward secrecy)") << true << tls12("AES128-SHA") << false;
    QTest::newRow("AES256-SHA (no forward secrecy)") << true << tls12("AES256-SHA") << false;
    QTest::newRow("AES128-SHA256 (no forward secrecy)") << true << tls12("AES128-SHA256") << false;
    QTest::newRow("AES128-GCM-SHA256 (no forward secrecy)") << true << tls12("AES128-GCM-SHA256") << false;
    QTest::newRow("ECDHE-RSA-AES128-SHA (not AEAD)") << true << tls12("ECDHE-RSA-AES128-SHA") << false;
    // false picks m_server, whose certificate has the elliptic curve key that ECDSA needs.
    QTest::newRow("ECDHE-ECDSA-AES256-SHA384 (not AEAD)") << false << tls12("ECDHE-ECDSA-AES256-SHA384") << false;
    QTest::newRow("ECDHE-RSA-AES128-GCM-SHA256") << true << tls12("ECDHE-RSA-AES128-GCM-SHA256") << true;
    QTest::newRow("ECDHE-RSA-CHACHA20-POLY1305") << true << tls12("ECDHE-RSA-CHACHA20-POLY1305") << true;
    QTest::newRow("ECDHE-ECDSA-AES128-GCM-SHA256") << false << tls12("ECDHE-ECDSA-AES128-GCM-SHA256") << true;
    QTest::newRow("ECDHE-ECDSA-AES256-GCM-SHA384") << false << tls12("ECDHE-ECDSA-AES256-GCM-SHA384") << true;
    QTest::newRow("TLS 1.3 TLS_AES_128_GCM_SHA256") << false << tls13("TLS_AES_128_GCM_SHA256") << true;
    QTest::newRow("TLS 1.3 TLS_CHACHA20_POLY1305_SHA256, RSA")
        << true << tls13("TLS_CHACHA20_POLY1305_SHA256") << true;
}

void TestServerSecurity::tlsProfile()
{
    QFETCH(bool, rsa);
    QFETCH(QStringList, offer);
    QFETCH(bool, accepted);
    // The first row that needs RSA makes the certificate and starts the server; later rows find
    // its port set and use it again.
    if (rsa && m_rsa.port() == 0) {
        QVERIFY(openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "rsa.key", "-out", "rsa.csr", "-subj",
                         "/CN=kdr test server"}));
        QVERIFY(openssl({"x509", "-req", "-in", "rsa.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                         "-out", "rsa.pem", "-days", "2", "-extfile", "ext.cnf"}));
        QVERIFY(QFile::setPermissions(path("rsa.key"), ownerOnly));
        QVERIFY(writeFile(path("rsa.ini"),
                          QStringLiteral("[server]\naccessKeyFile=access.key\ntlsCertificate=rsa.pem\ntlsKey=rsa.key\n")
                              .toUtf8(),
                          ownerOnly));
        QString failure;
        QVERIFY2(m_rsa.start(m_dbPath, path("rsa.log"), {QStringLiteral("--settings"), path("rsa.ini")}, &failure),
                 qPrintable(failure));
    }
    QProcess client;
    client.setWorkingDirectory(m_dir.path());
    client.start(QStringLiteral("openssl"),
                 QStringList{"s_client", "-connect",
                             QStringLiteral("127.0.0.1:%1").arg(rsa ? m_rsa.port() : m_server.port())}
                     + offer);
    // s_client stays connected for as long as it can read input. With its input closed it ends
    // after the handshake instead of running into the timeout below.
    client.closeWriteChannel();
    QVERIFY(client.waitForFinished(20000));
    const QString output = QString::fromUtf8(client.readAllStandardOutput() + client.readAllStandardError());
    const QString cipher = offer.last();
    // s_client also prints a "Cipher is" line when nothing was agreed, with (NONE) in place of a
    // name, so the name is compared along with the exit code.
    const bool agreed = client.exitCode() == 0 && output.contains(QStringLiteral("Cipher is ") + cipher);
    QVERIFY2(agreed == accepted, qPrintable(output.right(600)));
}

void TestServerSecurity::desktopCertificate_data()
{
    QTest::addColumn<QString>("desktop"); // the certificate's file name; empty: none
    QTest::addColumn<QString>("refusal"); // what the desktop shows; empty: served
    QTest::addColumn<QString>("logged");  // the reason the server's log gives
    QTest::addColumn<QString>("language"); // the desktop's; empty: Portuguese
    QTest::newRow("good") << "desk-good" << "" << "" << "";
    // The desktop's own words, not the server's: they come from the reason, translated.
    QTest::newRow("revoked") << "desk-revoked" << "O certificado deste computador foi revogado: o servidor"
                             << "open refused: certificate revoked" << "";
    // The same certificate and the same log entry as the row above. The desktop's language may
    // change what the user reads, but not the reason the server records.
    QTest::newRow("revoked, in English") << "desk-revoked" << "This computer's certificate has been revoked"
                                         << "open refused: certificate revoked" << "en";
    QTest::newRow("expired") << "desk-expired" << "O certificado deste computador venceu: o servidor"
                             << "open refused: certificate expired" << "";
    QTest::newRow("foreign CA") << "desk-foreign" << "não foi emitido pela autoridade certificadora do site"
                                << "open refused: certificate foreign-ca" << "";
    QTest::newRow("none") << "" << "só atende computadores com certificado do site"
                          << "open refused: certificate missing" << "";
}

// A server with tlsClientCa takes the desktops its CA vouches for, without an access key,
// refuses the others at "open" with a reason they can show, and names the caller of each
// call in its audit line.
void TestServerSecurity::desktopCertificate()
{
    QFETCH(QString, desktop);
    QFETCH(QString, refusal);
    QFETCH(QString, logged);
    QFETCH(QString, language);
    if (!language.isEmpty())
        kdr::Translations::install(language);
    const QString failure = openAs(desktop, m_certified);
    if (!language.isEmpty()) {
        // Tells a catalogue that was not found apart from a message that was translated wrongly.
        QVERIFY(kdr::Translations::catalogueLoaded());
        // The language holds for the whole process, and later rows and tests look for Portuguese
        // texts.
        kdr::Translations::install(QStringLiteral("pt_BR"));
    }
    if (refusal.isEmpty()) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString audit = QStringLiteral("cert=\"%1\" serial=").arg(desktop);
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QString log = m_certified.log();
                // The filters are the arguments openAs sends, with its day numbers written as
                // dates. Serial, row count and time differ between runs, so they are matched by
                // shape; the part with the desktop's name is escaped because it is plain text.
                return log.contains(QRegularExpression(
                    QRegularExpression::escape(audit) + QStringLiteral("[0-9a-f]+ method=GetProgramacao filters=branch=0001 "
                                                                       "period=2026-12-01..2026-12-31 situations=_P_ "
                                                                       "companies=all rows=\\d+ ms=\\d+ ok")));
            },
            5000));
        return;
    }
    QVERIFY2(failure.contains(refusal), qPrintable(failure));
    QVERIFY(QTest::qWaitFor([&] { return m_certified.log().contains(logged); }, 5000));
    // The refusal is audited too, with the certificate shown and the documented code.
    const QString who = desktop.isEmpty()
        ? QStringLiteral("cert=-")
        : QStringLiteral("cert=\"%1\" serial=[0-9a-f]+").arg(desktop);
    // A refused open has the same shape as a call, with no rows and one code for the four reasons
    // tested here. A desktop without a certificate appears as cert=- and has no serial.
    const QRegularExpression audit(
        who + QStringLiteral(" method=open filters=server=%1 rows=0 ms=\\d+ error=-32006").arg(serverObject));
    QVERIFY2(m_certified.log().contains(audit), qPrintable(audit.pattern()));
}

// Revoking needs no restart: the list is read again when it changes, before the next
// connection; a list that cannot be read keeps the serials read before; SIGHUP reads it now.
void TestServerSecurity::revocationReadAgain()
{
    // Served first, so that the refusal further down can be put down to the changed list and not
    // to the certificate.
    QCOMPARE(openAs(QStringLiteral("desk-late"), m_certified), QString());
    QProcess serial;
    serial.start(QStringLiteral("openssl"), {"x509", "-noout", "-serial", "-in", path("desk-late.pem")});
    QVERIFY(serial.waitForFinished(10000));
    const QByteArray late = serial.readAllStandardOutput().trimmed();
    // The file is the whole list and not an addition to it, so desk-revoked has to be written
    // again along with desk-late.
    QVERIFY(writeRevoked(m_revokedSerial + "\n" + late + "\n"));
    QVERIFY2(openAs(QStringLiteral("desk-late"), m_certified).contains(QLatin1String("foi revogado")),
             "a desktop revoked while the server ran was still served");

    // desk-late is missing from this file and must still be refused: one bad line makes the server
    // reject the whole file and keep the two serials it had.
    QVERIFY(writeRevoked(m_revokedSerial + "\nnot a serial\n"));
    QVERIFY(openAs(QStringLiteral("desk-late"), m_certified).contains(QLatin1String("foi revogado")));
    QVERIFY(QTest::qWaitFor(
        [&] { return m_certified.log().contains(QLatin1String("revoked certificates NOT read again, the 2 serials")); },
        5000));
    // A broken list must not shut out desktops in good standing either.
    QCOMPARE(openAs(QStringLiteral("desk-good"), m_certified), QString());

    // Put back as before by hand, then read at the signal even with the stamp unchanged.
    QVERIFY(writeRevoked(m_revokedSerial + "\n"));
    // Shows that a serial taken off the list is forgotten, and makes the server read the new file
    // before the count below is taken.
    QCOMPARE(openAs(QStringLiteral("desk-late"), m_certified), QString());
    // The file does not change after this point, so one more entry in the log has to come from the
    // signal.
    const qsizetype readsBefore = m_certified.log().count(QLatin1String("revoked certificates read from"));
    QCOMPARE(::kill(pid_t(m_certified.process().processId()), SIGHUP), 0);
    QVERIFY(QTest::qWaitFor(
        [&] { return m_certified.log().count(QLatin1String("revoked certificates read from")) == readsBefore + 1; },
        5000));
    // SIGHUP ends a process that does not handle it, so the server must still be running
    // afterwards.
    QCOMPARE(m_certified.process().state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestServerSecurity)
#include "tst_serversecurity.moc"
