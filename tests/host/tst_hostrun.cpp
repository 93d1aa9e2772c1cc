// The built host as a newcomer runs it: no settings file, nothing but the build's own tree, so
// a build made in any folder finds its module, its resources and its report definitions.
#include <QDate>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Binding to port 0 lets the system choose a port, and serverPort() reads back which one. The
// socket closes on return, so the number names a port nothing listened on at that moment; nothing
// reserves it for the host.
int freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// The file at path holding bytes; its path, or empty when it could not be written.
QString writtenFile(const QString &path, const QByteArray &bytes)
{
    // The file closes as f goes out of scope, so the bytes are on disk before a host is started on
    // the path. A short write counts as a failure, like a failed open, and callers test for the
    // empty path.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? path : QString();
}

// Valid filters, shared by the tests that need a report to succeed or to fail for another reason
// than its filters.
const char filters[] = R"({"filial": "0001", "de": "2026-11-01", "ate": "2026-12-31", "companhias": "todas",
 "situacoes": ["Pendente", "Cancelado"], "programacoes": "todas"})";

} // namespace

// QtTest runs each slot once per row of the table its _data slot fills, or once when it has none.
// The tests share no state: each makes its own temporary folder and passes what the host needs
// through arguments and environment.
class TestHostRun : public QObject
{
    Q_OBJECT
private slots:
    void runsWithoutSettings_data();
    void runsWithoutSettings();
    void windowFitsTheScreen_data();
    void windowFitsTheScreen();
    void versionWithoutADisplay();
    void dataFolderThatCannotBeMade();
    void opensWithFilters_data();
    void opensWithFilters();
    void unattendedStandardError_data();
    void unattendedStandardError();
    void timerRunsTheService();
    void unitsVerify();
};

void TestHostRun::runsWithoutSettings_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");
    // The bytes the output must start with. An empty value accepts any content, since every array
    // starts with an empty one.
    QTest::addColumn<QByteArray>("begins");

    QTest::newRow("detailed report to PDF") << QStringList{"--report", "KDR31501", "--no-local-server"} << "r.pdf"
                                            << QByteArray("%PDF");
    // A CSV has no signature, so this row relies on the exit code and the size check alone.
    QTest::newRow("summary report to CSV") << QStringList{"--report", "KDR31502", "--no-local-server"} << "r.csv"
                                           << QByteArray();
    // The hex escape ends at P, which is no hex digit, so the literal is the four bytes 89 50 4E
    // 47 that open a PNG file.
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
    const QString filtersFile = writtenFile(dir.filePath("filters.json"), filters);
    QVERIFY(!filtersFile.isEmpty());
    // XDG_RUNTIME_DIR has to be an existing folder that only its owner can enter, and Qt warns
    // about one with other permissions.
    QDir(dir.path()).mkpath("runtime");
    QFile::setPermissions(dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString out = dir.filePath(output);
    if (arguments.contains("--report"))
        arguments << "--filters" << filtersFile << "--out" << out;
    else
        arguments << out << "--server" << QStringLiteral("127.0.0.1:%1").arg(freePort());
    // No database exists at this path yet; the host has to manage from an empty folder.
    arguments << "--database" << dir.filePath("demo.sqlite");

    // The caller's environment is kept, but the XDG folders move into the temporary one, so
    // settings, data or logs of the person running the tests neither influence the host nor get
    // changed by it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    env.insert("XDG_STATE_HOME", dir.filePath("state"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess host;
    host.setProcessEnvironment(env);
    host.setWorkingDirectory(dir.path());
    // Both streams go into one, so a failed check below can show everything the host printed.
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(KDR_HOST_PATH, arguments);
    // False when the host could not be started as well as when it is still running after a minute.
    QVERIFY(host.waitForFinished(60000));
    const QByteArray said = host.readAll();
    // An exit code means something only after a normal exit, so a crash is ruled out first.
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, said.constData());

    QFile written(out);
    QVERIFY2(written.open(QIODevice::ReadOnly), said.constData());
    const QByteArray content = written.readAll();
    // Catches an output that was created but holds next to nothing, which the empty signature of
    // the CSV row would let through.
    QVERIFY(content.size() > 100);
    QVERIFY(content.startsWith(begins));
    // The signature covers only the first bytes; loading the picture shows that the rest decodes
    // too.
    if (output.endsWith(".png"))
        QVERIFY(!QImage(out).isNull());
}

void TestHostRun::windowFitsTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("factor");

    // Three screens by three factors give nine rows, named like "1024x768 at 1.5". The factor
    // stays text because it goes into an environment variable as it is.
    for (const QSize &screen : {QSize(1024, 768), QSize(1366, 768), QSize(1600, 1000)}) {
        for (const char *factor : {"1", "1.5", "2"})
            QTest::addRow("%dx%d at %s", screen.width(), screen.height(), factor) << screen << QString::fromLatin1(factor);
    }
}

// The host's own start, with the screen open, on a screen of that size and scale (the
// off-screen platform's): the picture of the window is no larger than the screen, in its
// pixels. A second start opens at the place the user left, which a picture's run does not
// overwrite.
void TestHostRun::windowFitsTheScreen()
{
    QFETCH(QSize, screen);
    QFETCH(QString, factor);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir(dir.path()).mkpath("runtime");
    QFile::setPermissions(dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile config(dir.filePath("screen.json"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The screen description the off-screen platform reads. Its own scale stays at 1, so
    // QT_SCALE_FACTOR is the one thing that enlarges the window.
    config.write(QStringLiteral(R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": %1, "height": %2,
 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                     .arg(screen.width())
                     .arg(screen.height())
                     .toUtf8());
    // Closing flushes the text; the host opens this file from another process.
    config.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_STATE_HOME", dir.filePath("state"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName());
    // Qt lays windows out in units divided by this factor while the picture is in device pixels.
    // At factor 2 a 1024x768 screen leaves only 512x384 units for the window, which makes the
    // large factors the hard rows.
    env.insert("QT_SCALE_FACTOR", factor);
    QProcess host;
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::MergedChannels);
    const QString picture = dir.filePath("window.png");
    host.start(KDR_HOST_PATH, {"--open", "KDR31570", "--screenshot", picture, "--database", dir.filePath("demo.sqlite"),
                               "--server", QStringLiteral("127.0.0.1:%1").arg(freePort())});
    QVERIFY(host.waitForFinished(60000));
    const QByteArray said = host.readAll();
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, said.constData());

    // A null image has size 0x0 and would pass the size comparison, so it has to be refused before
    // that.
    const QImage shot(picture);
    QVERIFY(!shot.isNull());
    QVERIFY2(shot.width() <= screen.width() && shot.height() <= screen.height(),
             qPrintable(QStringLiteral("a window of %1x%2 on a screen of %3x%4 at %5")
                            .arg(shot.width())
                            .arg(shot.height())
                            .arg(screen.width())
                            .arg(screen.height())
                            .arg(factor)));
    // Must come before state.sync() below, which creates this very file.
    QVERIFY(!QFile::exists(dir.filePath("config/kdr/kdr-state.ini")));

    // Plays the part of an earlier session: the same keys the host reads its window's place from,
    // in the file it reads them from.
    QSettings state(dir.filePath("config/kdr/kdr-state.ini"), QSettings::IniFormat);
    const QSize left(400, 300);
    state.setValue("hostWindow/geometry", QRect(QPoint(20, 30), left));
    state.setValue("hostWindow/maximized", false);
    // QSettings keeps changes in memory for a while; sync() puts them on disk before the host
    // starts.
    state.sync();
    // The same QProcess can start again once its first run has finished, and it keeps its
    // environment. Without --open, this run shows the main window with no screen asked for.
    host.start(KDR_HOST_PATH, {"--screenshot", picture, "--database", dir.filePath("demo.sqlite"), "--no-local-server"});
    QVERIFY(host.waitForFinished(60000));
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, host.readAll().constData());
    const qreal scale = factor.toDouble();
    // The stored size is in Qt's scaled units and the picture in pixels: 400x300 at factor 1.5
    // must give 600x450.
    QCOMPARE(QImage(picture).size(), QSize(qRound(left.width() * scale), qRound(left.height() * scale)));
    // Here sync() works the other way, picking up what another process may have written to the
    // file, so the comparison is with the disk and not with the values set above.
    state.sync();
    QCOMPARE(state.value("hostWindow/geometry").toRect(), QRect(QPoint(20, 30), left));
}

// Read before any display is opened, as --help is; the versions of the module come from its
// file.
void TestHostRun::versionWithoutADisplay()
{
    // With the display variables gone, and no off-screen platform named in their place, a host
    // that opened a display first would have none to connect to.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    QTemporaryDir dir;
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    QProcess host;
    host.setProcessEnvironment(env);
    host.start(KDR_HOST_PATH, {"--version"});
    QVERIFY(host.waitForFinished(30000));
    const QString err = QString::fromUtf8(host.readAllStandardError());
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, qPrintable(err));
    // The streams are read apart, so a warning on standard error cannot slip in among the version
    // lines. Skipping empty parts drops the piece after the last newline.
    const QStringList lines = QString::fromUtf8(host.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The whole output is compared, so one more line, one less or another order fails. KDR_VERSION
    // is a string literal that the compiler joins to the text before it.
    QCOMPARE(lines, (QStringList{"kdr-host " KDR_VERSION, "Framework " KDR_VERSION,
                                 "Módulo kdr31570, Programação de Serviços: " KDR_VERSION}));
}

// The user's data folder cannot hold the default database (here a file stands where its folder
// would go, as root passes permissions): the host says the folder could not be made, and why.
void TestHostRun::dataFolderThatCannotBeMade()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // XDG_DATA_HOME will name this plain file, so no folder can be created beneath it.
    QFile blocker(dir.filePath("data"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString filtersFile = writtenFile(dir.filePath("filters.json"), filters);
    QVERIFY(!filtersFile.isEmpty());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_STATE_HOME", dir.filePath("state"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess host;
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::MergedChannels);
    // There is no --database here, which is what makes the host fall back on the default place in
    // the data folder.
    host.start(KDR_HOST_PATH, {"--report", "KDR31501", "--no-local-server", "--filters", filtersFile, "--out",
                               dir.filePath("r.csv")});
    QVERIFY(host.waitForFinished(60000));
    const QString said = QString::fromUtf8(host.readAll());
    QCOMPARE(host.exitCode(), 1);
    // The message names the kdr folder under the blocked path; the reason follows the colon and is
    // left open, as its wording is not fixed here.
    QVERIFY2(said.contains(QStringLiteral("%1/kdr\" do banco de dados não pôde ser criada: ").arg(dir.filePath("data"))),
             qPrintable(said));
    // "Não existe" is the answer for a missing folder that --database names, as a row of
    // unattendedStandardError_data() expects. A default folder that cannot be made has to be told
    // apart from it.
    QVERIFY2(!said.contains(QStringLiteral("não existe")), qPrintable(said));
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
    // The kept file is compared with this byte for byte, so the indentation, the order of the keys
    // and the last newline all count.
    const QByteArray set = "{\n"
                           "    \"filial\": \"0002\",\n"
                           "    \"periodo\": \"proximo-mes\",\n"
                           "    \"situacoes\": [\"Pendente\",\"Cancelado\"],\n"
                           "    \"companhias\": [\"0001\"],\n"
                           "    \"programacoes\": \"todas\"\n"
                           "}\n";
    const QString filtersFile = writtenFile(dir.filePath("set.json"), set);
    QVERIFY(!filtersFile.isEmpty());
    QDir(dir.path()).mkpath("config/kdr");
    // In the other row no state file is written at all, so that row also covers the default, which
    // is not to keep filters.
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
    env.insert("XDG_STATE_HOME", dir.filePath("state"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Starts the host once on the shared folder and waits for it. A normal exit with code 0 gives
    // an empty array; otherwise the host's output comes back for the failure message. The list is
    // taken by value, so the options added here stay out of the caller's.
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
    // Empty when there is no such file, which is just what the row that keeps nothing expects.
    const auto remembered = [&] {
        QFile r(dir.filePath("config/kdr/filtros-KDR31570.json"));
        return r.open(QIODevice::ReadOnly) ? r.readAll() : QByteArray();
    };

    QByteArray failed = run({"--filters", filtersFile});
    QVERIFY2(failed.isEmpty(), failed.constData());
    QCOMPARE(remembered(), remember ? set : QByteArray());
    if (!remember)
        return;
    // No filters file this time: the kept filters are the only source. Closing the screen saves
    // again, so finding the same bytes shows they survived both the reading and the writing.
    failed = run({});
    QVERIFY2(failed.isEmpty(), failed.constData());
    QCOMPARE(remembered(), set);
}

namespace {

// The environment cron and a user's timer start a program in: a home, a path, a language,
// and nothing of a desktop session (no display, no XDG_RUNTIME_DIR, no XDG_* folders).
QProcessEnvironment unattended(const QString &home)
{
    // Starts empty rather than from systemEnvironment(), so nothing of the session running the
    // tests gets through. With no XDG folders set, the host's own fall under HOME, which is why
    // the log is looked for in .local/state.
    QProcessEnvironment env;
    env.insert("HOME", home);
    env.insert("PATH", "/usr/local/bin:/usr/bin:/bin");
    env.insert("LANG", "C.UTF-8");
    return env;
}

// The -1 stays when the host did not finish in time or crashed; no row expects it, so the status
// check fails in both cases.
struct Run
{
    int status = -1;
    QByteArray out, err;
};

// Unlike the tests above, this keeps the two streams apart, because what goes to which of them is
// the point of its callers.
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

    // {data} is for the host to fill in with today's date, as in r-2026-11-01.pdf; %d is replaced
    // by the test before the host sees it.
    const QStringList toPdf{"--out", "%d/r-{data}.pdf"};
    QTest::newRow("written: nothing said") << QByteArray(filters) << toPdf << 0 << QString() << true;
    // The file parses but names a branch that is not registered. That ends with 2, where the
    // failures in the rows below end with 1.
    QTest::newRow("filter refused: exit 2")
        << QByteArray(R"({"filial": "ZZZZ", "de": "2026-11-01", "ate": "2026-12-31"})") << toPdf << 2
        << QString("kdr-host: Arquivo de filtros '%d/filters.json', \"filial\": Filial não cadastrada.") << true;
    // The expected text is only the start of the line, so any detail after "inválido" may vary.
    QTest::newRow("filters file broken: exit 1") << QByteArray(R"({"filial": )") << toPdf << 1
                                                 << QString("kdr-host: Arquivo de filtros '%d/filters.json' inválido") << true;
    QTest::newRow("output folder missing: exit 1")
        << QByteArray(filters) << QStringList{"--out", "%d/nada/r.pdf"} << 1
        << QString("kdr-host: Não foi possível gravar o arquivo PDF %d/nada/r.pdf") << true;
    QTest::newRow("database folder missing: exit 1")
        << QByteArray(filters) << QStringList{"--out", "%d/r.pdf", "--database", "%d/nada/demo.sqlite"} << 1
        << QString("kdr-host: A pasta \"%d/nada\" do banco de dados não existe.") << true;
    // The marker is {data}, not {date}. The host refuses the name while reading its arguments,
    // hence no log file.
    QTest::newRow("placeholder unknown: exit 1")
        << QByteArray(filters) << QStringList{"--out", "%d/r-{date}.pdf"} << 1
        << QString("kdr-host: --out: o marcador {date} não existe; use {data}") << false;
    QTest::newRow("verbose: the log on standard error")
        << QByteArray(filters) << QStringList{"--out", "%d/r-{data}.pdf", "--verbose"} << 0
        << QString("kdr.host: report run:") << true;
}

void TestHostRun::unattendedStandardError()
{
    // This local hides the constant of the same name: from here on, filters is the row's own text,
    // broken or not.
    QFETCH(QByteArray, filters);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, said);
    QFETCH(bool, logged);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString filtersFile = writtenFile(dir.filePath("filters.json"), filters);
    QVERIFY(!filtersFile.isEmpty());
    // For a folder /tmp/x, "%d/nada/r.pdf" becomes /tmp/x/nada/r.pdf. The nada folder is never
    // created.
    for (QString &a : arguments)
        a.replace("%d", dir.path());
    said.replace("%d", dir.path());
    const Run run = runHost(QStringList{"--report", "KDR31501", "--filters", filtersFile} + arguments,
                            unattended(dir.path()), dir.path());

    QCOMPARE(run.status, status);
    // Nothing may reach standard output in any row, --verbose included; cron mails whatever a job
    // prints.
    QCOMPARE(run.out, QByteArray());
    const QString log = dir.filePath(".local/state/kdr/kdr-host.log");
    const bool verbose = arguments.contains("--verbose");
    // The two kinds of row that succeed, and so the ones that must leave a report with today's
    // date in its name.
    if (said.isEmpty() || verbose) {
        const QString day = QDate::currentDate().toString(Qt::ISODate);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("r-%1.pdf").arg(day))));
    }
    // With --verbose the log goes to standard error instead of the file. It has many lines, so the
    // text is looked for anywhere in it.
    if (verbose) {
        QVERIFY2(run.err.contains(said.toUtf8()), run.err.constData());
        QVERIFY(!QFile::exists(log));
        return;
    }
    if (said.isEmpty()) {
        QVERIFY2(run.err.isEmpty(), run.err.constData());
    } else {
        // Exactly one line: a single newline, and that at the very end.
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
    // Qt warns when this variable is not set, and unattended() leaves it out. The warning has to
    // land in the log and not on standard error.
    QVERIFY(text.contains("XDG_RUNTIME_DIR"));
    // A run that fails may end before its server is up, so only the successful row has to show
    // this line.
    if (status == 0)
        QVERIFY(text.contains("appserver: listening on"));
}

namespace {

// A unit's value of key, its last assignment.
QString unitValue(const QString &unit, const QString &key)
{
    // The '=' belongs to the match, so ExecStart does not pick up a line such as ExecStartPre=. A
    // value is read from one line only and is empty when the key is missing.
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
        // Stands in for systemd, which expands %h to the user's home and %i to the part after the
        // @. With home /tmp/h, "%h/%i.conf" becomes /tmp/h/semana.conf.
        return text.replace("%h", home.path()).replace("%i", instance);
    };

    // The example settings, pointed at this home.
    QString example = readText(KDR_SOURCE_DIR "/deploy/systemd/kdr-report.conf.example");
    // Makes sure the example still has the parts the steps below build on, and that it could be
    // read at all.
    QVERIFY(example.contains("RELATORIO=") && example.contains("{data}"));
    example.replace("/home/usuario", home.path());
    const QString settingsPath = specifiers(unitValue(unit, "EnvironmentFile"));
    // The unit has to place its settings under %h. This also stops the test from writing outside
    // its temporary home.
    QVERIFY(settingsPath.startsWith(home.path()));
    QVERIFY(QDir().mkpath(QFileInfo(settingsPath).absolutePath()));
    QFile settings(settingsPath);
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(example.toUtf8());
    settings.close();
    QHash<QString, QString> values;
    for (const QString &line : example.split('\n')) {
        // Only the first '=' separates, so A=b=c gives the value b=c. Comment lines are left out.
        if (!line.startsWith('#') && line.contains('='))
            values.insert(line.section('=', 0, 0), line.section('=', 1));
    }
    // The folders come first because the host does not create the one for its output: a missing
    // one ends with exit code 1.
    QVERIFY(QDir().mkpath(QFileInfo(values.value("FILTROS")).absolutePath()));
    QVERIFY(QDir().mkpath(QFileInfo(values.value("SAIDA")).absolutePath()));
    QFile filtersFile(values.value("FILTROS"));
    QVERIFY(filtersFile.open(QIODevice::WriteOnly));
    filtersFile.write(filters);
    filtersFile.close();

    // A plain split at spaces, with no quoting, so the unit's command line must not rely on
    // quotes.
    QStringList words = specifiers(unitValue(unit, "ExecStart")).split(' ', Qt::SkipEmptyParts);
    // Checks the installed path the unit names, then drops it; runHost() supplies the built host
    // instead.
    QCOMPARE(words.takeFirst(), QString("/usr/bin/kdr-host"));
    for (QString &w : words) {
        // For "${SAIDA}", 8 characters long, mid(2, 5) gives SAIDA. Replacing after the split
        // keeps a value with spaces as one argument, as systemd does for this form.
        if (w.startsWith("${") && w.endsWith('}'))
            w = values.value(w.mid(2, w.size() - 3));
    }
    // systemd also passes the variables of an EnvironmentFile to the program, so they go into its
    // environment as well as its command line.
    QProcessEnvironment env = unattended(home.path());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        env.insert(it.key(), it.value());
    const Run run = runHost(words, env, home.path());
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QCOMPARE(run.out, QByteArray());
    QString written = values.value("SAIDA");
    // Does the host's own substitution over again to find the file it should have written.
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
    // Both units go into one folder under the same instance name, so the timer and the service it
    // starts are checked together.
    for (const QString &suffix : {QString(".service"), QString(".timer")}) {
        QString text = readText(KDR_SOURCE_DIR "/deploy/systemd/kdr-report@" + suffix);
        QVERIFY(!text.isEmpty());
        text.replace("/usr/bin/kdr-host", KDR_HOST_PATH);
        const QString path = dir.filePath("kdr-report@semana" + suffix);
        // Closed at the end of each pass, so both files are complete when systemd-analyze reads
        // them.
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
    // A warning may leave the exit code at 0, so any output at all counts as a failure.
    QVERIFY2(verify.exitCode() == 0 && said.isEmpty(), said.constData());
}

// The test itself needs no display: the windows belong to the host processes, and QImage loads
// pictures without a GUI application.
QTEST_GUILESS_MAIN(TestHostRun)
#include "tst_hostrun.moc"
