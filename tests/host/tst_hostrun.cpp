// The built host as a newcomer runs it: no settings file, nothing but the build's own tree, so
// a build made in any folder finds its module, its resources and its report definitions.
#include <QDate>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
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
    void unattendedStandardError_data();
    void unattendedStandardError();
    void timerRunsTheService();
    void unitsVerify();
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
    env.insert("XDG_STATE_HOME", dir.filePath("state"));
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

namespace {

// The environment cron and a user's timer start a program in: a home, a path, a language,
// and nothing of a desktop session (no display, no XDG_RUNTIME_DIR, no XDG_* folders).
QProcessEnvironment unattended(const QString &home)
{
    QProcessEnvironment env;
    env.insert("HOME", home);
    env.insert("PATH", "/usr/local/bin:/usr/bin:/bin");
    env.insert("LANG", "C.UTF-8");
    return env;
}

struct Run
{
    int status = -1;
    QByteArray out, err;
};

Run runHost(const QStringList &arguments, const QProcessEnvironment &env, const QString &folder)
{
    QProcess host;
    host.setProcessEnvironment(env);
    host.setWorkingDirectory(folder);
    host.start(KDR_HOST_PATH, arguments);
    if (!host.waitForFinished(60000) || host.exitStatus() != QProcess::NormalExit)
        return {};
    return {host.exitCode(), host.readAllStandardOutput(), host.readAllStandardError()};
}

} // namespace

void TestHostRun::unattendedStandardError_data()
{
    QTest::addColumn<QByteArray>("filters");
    QTest::addColumn<QStringList>("arguments");   // after --filters; %d is the folder
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");            // the one line; empty: nothing
    QTest::addColumn<bool>("logged");             // false: refused with the command line, before any log

    const QStringList toPdf{"--out", "%d/r-{data}.pdf"};
    QTest::newRow("written: nothing said") << QByteArray(filters) << toPdf << 0 << QString() << true;
    QTest::newRow("filter refused: exit 2")
        << QByteArray(R"({"filial": "ZZZZ", "de": "2026-11-01", "ate": "2026-12-31"})") << toPdf << 2
        << QString("kdr-host: Arquivo de filtros '%d/filters.json', \"filial\": Filial não cadastrada.") << true;
    QTest::newRow("filters file broken: exit 1") << QByteArray(R"({"filial": )") << toPdf << 1
                                                 << QString("kdr-host: Arquivo de filtros '%d/filters.json' inválido") << true;
    QTest::newRow("output folder missing: exit 1")
        << QByteArray(filters) << QStringList{"--out", "%d/nada/r.pdf"} << 1
        << QString("kdr-host: Não foi possível gravar o arquivo PDF %d/nada/r.pdf") << true;
    QTest::newRow("database folder missing: exit 1")
        << QByteArray(filters) << QStringList{"--out", "%d/r.pdf", "--database", "%d/nada/demo.sqlite"} << 1
        << QString("kdr-host: A pasta \"%d/nada\" do banco de dados não existe.") << true;
    QTest::newRow("placeholder unknown: exit 1")
        << QByteArray(filters) << QStringList{"--out", "%d/r-{date}.pdf"} << 1
        << QString("kdr-host: --out: o marcador {date} não existe; use {data}") << false;
    QTest::newRow("verbose: the log on standard error")
        << QByteArray(filters) << QStringList{"--out", "%d/r-{data}.pdf", "--verbose"} << 0
        << QString("kdr.host: report run:") << true;
}

void TestHostRun::unattendedStandardError()
{
    QFETCH(QByteArray, filters);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, said);
    QFETCH(bool, logged);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile f(dir.filePath("filters.json"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(filters);
    f.close();
    for (QString &a : arguments)
        a.replace("%d", dir.path());
    said.replace("%d", dir.path());
    const Run run = runHost(QStringList{"--report", "KDR31501", "--filters", f.fileName()} + arguments,
                            unattended(dir.path()), dir.path());

    QCOMPARE(run.status, status);
    QCOMPARE(run.out, QByteArray());
    const QString log = dir.filePath(".local/state/kdr/kdr-host.log");
    const bool verbose = arguments.contains("--verbose");
    if (said.isEmpty() || verbose) {
        const QString day = QDate::currentDate().toString(Qt::ISODate);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("r-%1.pdf").arg(day))));
    }
    if (verbose) {
        QVERIFY2(run.err.contains(said.toUtf8()), run.err.constData());
        QVERIFY(!QFile::exists(log));
        return;
    }
    if (said.isEmpty()) {
        QVERIFY2(run.err.isEmpty(), run.err.constData());
    } else {
        QVERIFY2(run.err.endsWith('\n') && run.err.count('\n') == 1, run.err.constData());
        QVERIFY2(QString::fromUtf8(run.err).startsWith(said), run.err.constData());
    }
    if (!logged) {
        QVERIFY(!QFile::exists(log));
        return;
    }
    // What was not said is in the log, the local server's lines and Qt's among them.
    QFile written(log);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    QVERIFY(text.contains("kdr.host: report run: --report KDR31501"));
    QVERIFY(text.contains("XDG_RUNTIME_DIR"));
    if (status == 0)
        QVERIFY(text.contains("appserver: listening on"));
}

namespace {

// A unit's value of key, its last assignment.
QString unitValue(const QString &unit, const QString &key)
{
    QString value;
    for (const QString &line : unit.split('\n')) {
        if (line.startsWith(key + '='))
            value = line.mid(key.size() + 1).trimmed();
    }
    return value;
}

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// The service of deploy/ as its timer starts it: its settings file where the unit reads it,
// its command line with systemd's substitutions, the environment of a user's manager.
void TestHostRun::timerRunsTheService()
{
    const QString unit = readText(KDR_SOURCE_DIR "/deploy/systemd/kdr-report@.service");
    QVERIFY(!unit.isEmpty());
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString instance = "semana";
    const auto specifiers = [&](QString text) {
        return text.replace("%h", home.path()).replace("%i", instance);
    };

    // The example settings, pointed at this home.
    QString example = readText(KDR_SOURCE_DIR "/deploy/systemd/kdr-report.conf.example");
    QVERIFY(example.contains("RELATORIO=") && example.contains("{data}"));
    example.replace("/home/usuario", home.path());
    const QString settingsPath = specifiers(unitValue(unit, "EnvironmentFile"));
    QVERIFY(settingsPath.startsWith(home.path()));
    QVERIFY(QDir().mkpath(QFileInfo(settingsPath).absolutePath()));
    QFile settings(settingsPath);
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(example.toUtf8());
    settings.close();
    QHash<QString, QString> values;
    for (const QString &line : example.split('\n')) {
        if (!line.startsWith('#') && line.contains('='))
            values.insert(line.section('=', 0, 0), line.section('=', 1));
    }
    QVERIFY(QDir().mkpath(QFileInfo(values.value("FILTROS")).absolutePath()));
    QVERIFY(QDir().mkpath(QFileInfo(values.value("SAIDA")).absolutePath()));
    QFile filtersFile(values.value("FILTROS"));
    QVERIFY(filtersFile.open(QIODevice::WriteOnly));
    filtersFile.write(filters);
    filtersFile.close();

    QStringList words = specifiers(unitValue(unit, "ExecStart")).split(' ', Qt::SkipEmptyParts);
    QCOMPARE(words.takeFirst(), QString("/usr/bin/kdr-host"));
    for (QString &w : words) {
        if (w.startsWith("${") && w.endsWith('}'))
            w = values.value(w.mid(2, w.size() - 3));
    }
    QProcessEnvironment env = unattended(home.path());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        env.insert(it.key(), it.value());
    const Run run = runHost(words, env, home.path());
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QCOMPARE(run.out, QByteArray());
    QString written = values.value("SAIDA");
    written.replace("{data}", QDate::currentDate().toString(Qt::ISODate));
    QFile report(written);
    QVERIFY2(report.open(QIODevice::ReadOnly), qPrintable(written));
    QVERIFY(report.read(4) == "%PDF");
}

void TestHostRun::unitsVerify()
{
    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    if (analyze.isEmpty())
        QSKIP("systemd-analyze is not installed (scripts/install-deps.sh installs it)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An instance of each template, the program at the build's path: systemd checks that
    // the command exists.
    QStringList units;
    for (const QString &suffix : {QString(".service"), QString(".timer")}) {
        QString text = readText(KDR_SOURCE_DIR "/deploy/systemd/kdr-report@" + suffix);
        QVERIFY(!text.isEmpty());
        text.replace("/usr/bin/kdr-host", KDR_HOST_PATH);
        const QString path = dir.filePath("kdr-report@semana" + suffix);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        units << path;
    }
    QProcess verify;
    verify.setProcessChannelMode(QProcess::MergedChannels);
    verify.setWorkingDirectory(dir.path());
    verify.start(analyze, QStringList{"verify"} + units);
    QVERIFY(verify.waitForFinished(60000));
    const QByteArray said = verify.readAll();
    QVERIFY2(verify.exitCode() == 0 && said.isEmpty(), said.constData());
}

QTEST_GUILESS_MAIN(TestHostRun)
#include "tst_hostrun.moc"
