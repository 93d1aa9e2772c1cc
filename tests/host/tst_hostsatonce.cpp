/*
 * Starts six hosts at the same moment on one database and checks that every one ends well with its
 * own report. Each row varies the [server] section of the settings: nothing named, a port nobody
 * serves, or a running server, with or without leave to start a local one. The test prepares the
 * port or server first, writes the settings, starts all hosts before waiting for any, and only
 * then reads their files. The log each run leaves shows which way it found its server.
 */
#include "appserver/fixturedb.h"
#include "appserver/serverprocess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

// Real kdr-host processes, started together, each writing a report of one picked schedule,
// so each needs an application server for the whole run.
namespace {

constexpr int hostCount = 6;
// Applies to each wait, not to the whole group.
constexpr int runTimeoutMs = 60000;

// The one schedule picked here starts with 0000000010, the text each CSV is searched for at the
// end.
const QByteArray filters = R"({"filial": "ZZ01", "de": "2026-03-01", "ate": "2026-03-31", "companhias": "todas",
 "situacoes": ["Pendente", "Cancelado", "Mapa Gerado"], "programacoes": ["0000000010Z001"]})";

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// The folder and the database last for the whole class: every row and every host uses the same
// ones, while each row gets a new folder for its output.
class TestHostsAtOnce : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void severalHostsAtOnce_data();
    void severalHostsAtOnce();

private:
    QTemporaryDir m_dir;
    QString m_dbPath;
};

// Runs once before the rows; if it fails, QtTest runs none of them. FixtureDb::create() answers
// with an error text, empty when all went well.
void TestHostsAtOnce::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_dbPath = m_dir.filePath(QStringLiteral("kdr.db"));
    const QString error = FixtureDb::create(m_dbPath);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("filters.json")), filters));
}

void TestHostsAtOnce::severalHostsAtOnce_data()
{
    // @PORT@: a port with a server of this user on it; @FREE@: a port nothing listens on.
    QTest::addColumn<QString>("serverSection");
    QTest::addColumn<bool>("namedServer");
    // Text that must appear in the log of every host, telling a server the host started itself
    // from one it was pointed to.
    QTest::addColumn<QString>("logSays");

    const QString ownStarted = QStringLiteral("local application server started on port");
    QTest::newRow("defaults") << "" << false << ownStarted;
    QTest::newRow("settings name a port nobody serves") << "address=127.0.0.1\nport=@FREE@\n" << false << ownStarted;
    QTest::newRow("settings name a server of this user")
        << "address=127.0.0.1\nport=@PORT@\n" << true << "a server of this user answers on";
    QTest::newRow("settings name a server, no local one")
        << "address=127.0.0.1\nport=@PORT@\nstartLocal=false\n" << true << "using the application server at";
}

void TestHostsAtOnce::severalHostsAtOnce()
{
    QFETCH(QString, serverSection);
    QFETCH(bool, namedServer);
    QFETCH(QString, logSays);
    // Declared before the hosts, so it is destroyed after them and its server outlasts their runs.
    ServerProcess named;
    if (namedServer) {
        QString failure;
        QVERIFY2(named.start(m_dbPath, m_dir.filePath(QStringLiteral("named.log")), {}, &failure),
                 qPrintable(failure));
        // The port is known only once the server has started, so the marker cannot be filled in
        // earlier.
        serverSection.replace(QLatin1String("@PORT@"), QString::number(named.port()));
    }
    if (serverSection.contains(QLatin1String("@FREE@"))) {
        // Below the system's range for chosen ports, so no host's own server gets it by chance.
        quint16 free = 0;
        // Tries 20000, 20097, 20194 and so on until one can be bound. The probe closes at the end
        // of its pass, which leaves the port with no listener.
        for (quint16 candidate = 20000; candidate < 32000 && free == 0; candidate += 97) {
            QTcpServer probe;
            if (probe.listen(QHostAddress::LocalHost, candidate))
                free = candidate;
        }
        QVERIFY(free != 0);
        serverSection.replace(QLatin1String("@FREE@"), QString::number(free));
    }
    const QString settings = m_dir.filePath(QStringLiteral("kdr-host.ini"));
    // Passing all four texts to one arg() call replaces them in a single pass, so a % inside a
    // path is not taken for a marker.
    QVERIFY(writeFile(settings, QStringLiteral("[server]\n%1\n[database]\npath=%2\n[reports]\ndir=%3\n"
                                               "[modules]\nlist=%4\n")
                                    .arg(serverSection, m_dbPath, QStringLiteral(KDR_REPORTS_DIR),
                                         QStringLiteral(KDR31570_LIBRARY))
                                    .toUtf8()));

    // New for each row, so a log or report of an earlier row cannot satisfy the checks.
    QTemporaryDir out;
    std::vector<std::unique_ptr<QProcess>> hosts;
    for (int i = 0; i < hostCount; ++i) {
        auto host = std::make_unique<QProcess>();
        // To a file: a pipe nobody reads while another host is awaited could fill and stall it.
        host->setProcessChannelMode(QProcess::MergedChannels);
        host->setStandardOutputFile(out.filePath(QStringLiteral("run%1.log").arg(i)));
        host->start(QStringLiteral(KDR_HOST_PATH),
                    {QStringLiteral("--settings"), settings, QStringLiteral("--report"), QStringLiteral("KDR31501"),
                     QStringLiteral("--filters"), m_dir.filePath(QStringLiteral("filters.json")),
                     QStringLiteral("--out"), out.filePath(QStringLiteral("run%1.csv").arg(i)),
                     QStringLiteral("--verbose")});
        hosts.push_back(std::move(host));
    }
    QList<int> exitCodes;
    // Waiting in order costs nothing, as the others run on meanwhile. All codes are gathered
    // before the comparison, with -1 for a crash.
    for (int i = 0; i < hostCount; ++i) {
        QProcess &host = *hosts[i];
        QVERIFY2(host.waitForFinished(runTimeoutMs), qPrintable(QStringLiteral("host %1 still running").arg(i)));
        exitCodes << (host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1);
    }
    QCOMPARE(exitCodes, QList<int>(hostCount, 0));
    for (int i = 0; i < hostCount; ++i) {
        QFile log(out.filePath(QStringLiteral("run%1.log").arg(i)));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromLocal8Bit(log.readAll());
        // --verbose is what brings the log into the captured output.
        QVERIFY2(text.contains(logSays), qPrintable(text));
        QFile csv(out.filePath(QStringLiteral("run%1.csv").arg(i)));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QVERIFY2(csv.readAll().contains("0000000010"), qPrintable(csv.fileName()));
    }
}

QTEST_GUILESS_MAIN(TestHostsAtOnce)
#include "tst_hostsatonce.moc"
