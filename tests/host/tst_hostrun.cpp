// The built host as a newcomer runs it: no settings file, nothing but the build's own tree, so
// a build made in any folder finds its module, its resources and its report definitions.
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

int freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

const char filters[] = R"({"filial": "0001", "de": "2026-11-01", "ate": "2026-12-31", "companhias": "todas",
 "situacoes": ["Pendente", "Cancelado"], "programacoes": "todas"})";

} // namespace

class TestHostRun : public QObject
{
    Q_OBJECT
private slots:
    void runsWithoutSettings_data();
    void runsWithoutSettings();
    void dataFolderThatCannotBeMade();
};

void TestHostRun::runsWithoutSettings_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QByteArray>("begins");

    QTest::newRow("detailed report to PDF") << QStringList{"--report", "KDR31501", "--no-local-server"} << "r.pdf"
                                            << QByteArray("%PDF");
    QTest::newRow("summary report to CSV") << QStringList{"--report", "KDR31502", "--no-local-server"} << "r.csv"
                                           << QByteArray();
    QTest::newRow("start screen to a picture") << QStringList{"--open", "KDR31570", "--screenshot"} << "s.png"
                                               << QByteArray("\x89PNG");
}

void TestHostRun::runsWithoutSettings()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QFETCH(QByteArray, begins);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile f(dir.filePath("filters.json"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(filters);
    f.close();
    QDir(dir.path()).mkpath("runtime");
    QFile::setPermissions(dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString out = dir.filePath(output);
    if (arguments.contains("--report"))
        arguments << "--filters" << f.fileName() << "--out" << out;
    else
        arguments << out << "--server" << QStringLiteral("127.0.0.1:%1").arg(freePort());
    arguments << "--database" << dir.filePath("demo.sqlite");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess host;
    host.setProcessEnvironment(env);
    host.setWorkingDirectory(dir.path());
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(KDR_HOST_PATH, arguments);
    QVERIFY(host.waitForFinished(60000));
    const QByteArray said = host.readAll();
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, said.constData());

    QFile written(out);
    QVERIFY2(written.open(QIODevice::ReadOnly), said.constData());
    const QByteArray content = written.readAll();
    QVERIFY(content.size() > 100);
    QVERIFY(content.startsWith(begins));
    if (output.endsWith(".png"))
        QVERIFY(!QImage(out).isNull());
}

// The user's data folder cannot hold the default database (here a file stands where its folder
// would go, as root passes permissions): the host says the folder could not be made, and why.
void TestHostRun::dataFolderThatCannotBeMade()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile blocker(dir.filePath("data"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QFile f(dir.filePath("filters.json"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(filters);
    f.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess host;
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(KDR_HOST_PATH, {"--report", "KDR31501", "--no-local-server", "--filters", f.fileName(), "--out",
                               dir.filePath("r.csv")});
    QVERIFY(host.waitForFinished(60000));
    const QString said = QString::fromUtf8(host.readAll());
    QCOMPARE(host.exitCode(), 1);
    QVERIFY2(said.contains(QStringLiteral("%1/kdr\" do banco de dados não pôde ser criada: ").arg(dir.filePath("data"))),
             qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("não existe")), qPrintable(said));
}

QTEST_GUILESS_MAIN(TestHostRun)
#include "tst_hostrun.moc"
