// The built host as a newcomer runs it: no settings file, nothing but the build's own tree, so
// a build made in any folder finds its module, its resources and its report definitions.
#include <QDir>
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
    void opensWithFilters_data();
    void opensWithFilters();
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

void TestHostRun::opensWithFilters_data()
{
    QTest::addColumn<bool>("remember");
    QTest::newRow("filters last used kept") << true;
    QTest::newRow("filters last used not kept") << false;
}

// --open with --filters starts the screen from the file; when the user keeps the filters last
// used, closing the screen keeps them, and the next screen starts from them.
void TestHostRun::opensWithFilters()
{
    QFETCH(bool, remember);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray set = "{\n"
                           "    \"filial\": \"0002\",\n"
                           "    \"periodo\": \"proximo-mes\",\n"
                           "    \"situacoes\": [\"Pendente\",\"Cancelado\"],\n"
                           "    \"companhias\": [\"0001\"],\n"
                           "    \"programacoes\": \"todas\"\n"
                           "}\n";
    QFile f(dir.filePath("set.json"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(set);
    f.close();
    QDir(dir.path()).mkpath("config/kdr");
    if (remember) {
        QFile state(dir.filePath("config/kdr/kdr-state.ini"));
        QVERIFY(state.open(QIODevice::WriteOnly));
        state.write("[filters]\nremember=true\n");
    }
    QDir(dir.path()).mkpath("runtime");
    QFile::setPermissions(dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const auto run = [&](QStringList arguments) {
        arguments << "--open" << "KDR31570" << "--screenshot" << dir.filePath("s.png") << "--server"
                  << QStringLiteral("127.0.0.1:%1").arg(freePort()) << "--database" << dir.filePath("demo.sqlite");
        QProcess host;
        host.setProcessEnvironment(env);
        host.setWorkingDirectory(dir.path());
        host.setProcessChannelMode(QProcess::MergedChannels);
        host.start(KDR_HOST_PATH, arguments);
        const bool finished = host.waitForFinished(60000);
        const QByteArray said = host.readAll();
        return finished && host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0 ? QByteArray() : said;
    };
    const auto remembered = [&] {
        QFile r(dir.filePath("config/kdr/filtros-KDR31570.json"));
        return r.open(QIODevice::ReadOnly) ? r.readAll() : QByteArray();
    };

    QByteArray failed = run({"--filters", f.fileName()});
    QVERIFY2(failed.isEmpty(), failed.constData());
    QCOMPARE(remembered(), remember ? set : QByteArray());
    if (!remember)
        return;
    failed = run({});
    QVERIFY2(failed.isEmpty(), failed.constData());
    QCOMPARE(remembered(), set);
}

QTEST_GUILESS_MAIN(TestHostRun)
#include "tst_hostrun.moc"
