/*
 * Drives PackageLoader over test modules from the build and over small files written on the spot,
 * and checks both what the loader reports and what the module really did. The module's side is
 * seen through a log file in a temporary folder, and its behaviour is steered by environment
 * variables, since test and module share one process. Those variables, the log and the set of
 * loaded libraries are state shared by all tests, so the log and variables are reset before each
 * row and the main test module must be gone after it. A loader goes through load, initialize, run,
 * finalize and unload in that order, with shutdown covering the closing steps.
 */
#include "core/exception.h"
#include "core/version.h"
#include "packageloader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

using kdr::PackageInfo;
using kdr::PackageLoader;
using Stage = kdr::PackageLoader::Stage;
// failingStepNamesItsStage_data has a column of this type, and QTest carries column values through
// Qt's metatype system.
Q_DECLARE_METATYPE(Stage)

namespace {

const QString modulePath = QStringLiteral(KDR_TESTMODULE_PATH);
const QString bareModulePath = QStringLiteral(KDR_TESTMODULE_BARE_PATH);
const QString otherFrameworkModulePath = QStringLiteral(KDR_TESTMODULE_OTHER_FRAMEWORK_PATH);

// The host's own packages plus the one that the test module requires and the host lacks. Tests
// that want the module to load pass this list; the refusal test passes the plain list.
QStringList withAbsent()
{
    return kdr::availablePackages() << QStringLiteral("kdr.absent");
}

// Tells whether the library at path is loaded in this process, without loading it.
bool inProcess(const QString &path)
{
    // RTLD_NOLOAD gives a handle only if the library is already resident. A successful call still
    // adds a reference, which the dlclose below gives back; without that, asking the question
    // would itself keep the module loaded.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// Returns the text of a kdr::Exception thrown by fn, or an empty string when nothing is thrown, so
// a refusal that does not happen fails the later search for a fragment.
QString message(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const kdr::Exception &e) {
        return e.message();
    }
    return {};
}

} // namespace

class TestPackageLoader : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void refusesBeforeModuleCodeRuns_data();
    void refusesBeforeModuleCodeRuns();
    void runsTheLifeInOrder();
    void keepsModuleWithOpenScreen_data();
    void keepsModuleWithOpenScreen();
    void failingStepNamesItsStage_data();
    void failingStepNamesItsStage();
    void exportsBothNamesOfEachRoutine_data();
    void exportsBothNamesOfEachRoutine();
    void loadsEachListedModuleOnce_data();
    void loadsEachListedModuleOnce();

private:
    QStringList calls() const;
    QTemporaryDir m_dir;
};

// QTest calls this before every row of every test. The log must start empty because tests compare
// it as a whole, and a failure or open screen requested by one row must not reach the next.
void TestPackageLoader::init()
{
    QFile::remove(m_dir.filePath(QStringLiteral("calls.log")));
    qputenv("KDR_TESTMODULE_LOG", QFile::encodeName(m_dir.filePath(QStringLiteral("calls.log"))));
    qunsetenv("KDR_TESTMODULE_FAIL");
    qunsetenv("KDR_TESTMODULE_SCREEN_OPEN");
}

// Runs after each row, also after a failed one. A module left resident would not run its library
// entry on the next load, so later rows would see other calls than they expect. Only the main test
// module is checked: the bare one is kept loaded on purpose.
void TestPackageLoader::cleanup()
{
    QVERIFY2(!inProcess(modulePath), "a test left the module loaded");
}

// The module's calls so far, one per line of the log, oldest first. The list is empty when no file
// exists, which after init means that no module code has written anything.
QStringList TestPackageLoader::calls() const
{
    QFile f(m_dir.filePath(QStringLiteral("calls.log")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestPackageLoader::refusesBeforeModuleCodeRuns_data()
{
    QTest::addColumn<QString>("path"); // a built module, or empty for the fixture
    QTest::addColumn<QByteArray>("fixture");
    QTest::addColumn<QStringList>("available");
    QTest::addColumn<QString>("error");

    const QString host = kdr::frameworkVersion();
    const QString major = host.section(QLatin1Char('.'), 0, 0);
    // The next major version with zeros behind it: a host at 3.2.1 gives "3", then 4, then
    // "4.0.0". The module for this row has to be built for exactly that version, as the expected
    // text quotes it.
    const QString other = QString::number(major.toInt() + 1) + QStringLiteral(".0.0");
    QTest::newRow("required package missing") << modulePath << QByteArray() << kdr::availablePackages()
                                              << QStringLiteral("não oferece: kdr.absent.");
    // The list with kdr.absent is passed so that the package requirement is met and only the
    // version can be the cause of the refusal.
    QTest::newRow("built for another major framework version")
        << otherFrameworkModulePath << QByteArray() << withAbsent()
        << QStringLiteral("feito para a versão %1 do framework, e este sistema tem a versão %2").arg(other, host);
    QTest::newRow("no framework version named")
        << QString() << PackageInfo::frame(R"({"name": "kdrold", "runtimeOnly": true})") << kdr::availablePackages()
        << QStringLiteral("não diz para que versão do framework foi feito");
    // This fixture names no framework version either, yet the expected message is about
    // runtimeOnly, so that check has to be reported ahead of the version one.
    QTest::newRow("not a runtime package")
        << QString() << PackageInfo::frame(R"({"name": "kdrdesign", "runtimeOnly": false})")
        << kdr::availablePackages() << QStringLiteral("runtimeOnly");
    QTest::newRow("no package information") << QString() << QByteArray("\x7f" "ELF plain library")
                                            << kdr::availablePackages()
                                            << QStringLiteral("não contém as informações de pacote");
    // The information passes every check, with the host's own framework version, so the loader
    // goes on to the system's library loading. That fails because the file holds nothing but the
    // frame.
    QTest::newRow("information but no library")
        << QString()
        << PackageInfo::frame(R"({"name": "kdrfake", "runtimeOnly": true, "framework": ")" KDR_FRAMEWORK_VERSION R"("})")
        << kdr::availablePackages() << QStringLiteral("não pôde ser carregada");
}

void TestPackageLoader::refusesBeforeModuleCodeRuns()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, fixture);
    QFETCH(QStringList, available);
    QFETCH(QString, error);
    // Rows without a path bring their own bytes. The file object ends with this block, which
    // closes the file before the loader reads it.
    if (path.isEmpty()) {
        path = m_dir.filePath(QStringLiteral("libfixture.so"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(fixture);
    }

    PackageLoader loader(path, available);
    const QString text = message([&] { loader.load(); });
    QVERIFY2(text.contains(error), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("etapa de carga")), qPrintable(text));
    // A refused module leaves the loader where it began, not half way.
    QCOMPARE(loader.stage(), Stage::NotLoaded);
    // Loading writes "load" to the log by itself, before any routine is called, so an empty log
    // shows that not even the library's entry code ran.
    QCOMPARE(calls(), QStringList());
}

void TestPackageLoader::runsTheLifeInOrder()
{
    PackageLoader loader(modulePath, withAbsent());
    loader.load();
    QCOMPARE(loader.stage(), Stage::Loaded);
    QCOMPARE(loader.info().name, QStringLiteral("kdrtest"));
    loader.initialize();
    QCOMPARE(loader.stage(), Stage::Initialised);
    loader.run();
    // Running again is allowed: the stage stays Running, and the log below has IniProc twice.
    // Initialize and Finalize appear once.
    loader.run();
    QCOMPARE(loader.stage(), Stage::Running);
    loader.finalize();
    QCOMPARE(loader.stage(), Stage::Finalised);
    QVERIFY(loader.unload());
    QCOMPARE(loader.stage(), Stage::Unloaded);

    // "load" and "unload" come from the library being brought in and let go, the other four from
    // the exported routines. Comparing the whole list checks order and count at once.
    QCOMPARE(calls(), (QStringList{"load", "Initialize", "IniProc", "IniProc", "Finalize", "unload"}));
    // unload has to release the last reference: a true result and the Unloaded stage would mean
    // little if the library were still resident.
    QVERIFY(!inProcess(modulePath));
}

void TestPackageLoader::keepsModuleWithOpenScreen_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("screenOpen");
    QTest::addColumn<bool>("unloaded");
    QTest::addColumn<QStringList>("calls"); // besides the library entry

    QTest::newRow("module reports no open screen")
        << modulePath << false << true << QStringList{"Initialize", "IniProc", "Finalize", "unload"};
    // With a screen open neither Finalize nor "unload" may appear: the module must stay fully
    // usable, not merely mapped.
    QTest::newRow("module reports an open screen") << modulePath << true << false
                                                   << QStringList{"Initialize", "IniProc"};
    // This module gives no answer about its screens. It is finalised, but its library is kept,
    // since a screen might still be using its code.
    QTest::newRow("module cannot tell") << bareModulePath << false << false
                                        << QStringList{"Initialize", "Finalize"};
}

void TestPackageLoader::keepsModuleWithOpenScreen()
{
    QFETCH(QString, path);
    QFETCH(bool, screenOpen);
    QFETCH(bool, unloaded);
    QFETCH(QStringList, calls);
    qputenv("KDR_TESTMODULE_SCREEN_OPEN", screenOpen ? "1" : "0");

    PackageLoader loader(path, withAbsent());
    loader.load();
    loader.initialize();
    // The bare module does not export IniProc, so run would throw there.
    if (path == modulePath)
        loader.run();
    // shutdown returns true only when the library was let go, and the next line checks that claim
    // against the process itself.
    QCOMPARE(loader.shutdown(), unloaded);
    QCOMPARE(inProcess(path), !unloaded);
    // The QFETCH above declares a local named calls that hides the method, hence the explicit
    // this.
    QStringList seen = this->calls();
    // A library that an earlier row left resident does not run its entry code again, so "load" may
    // or may not be in the log. Removing it makes the result independent of the order of tests.
    seen.removeAll(QStringLiteral("load"));
    QCOMPARE(seen, calls);

    // Left running with its screen open; once the screen is gone the same loader finishes.
    if (screenOpen) {
        QCOMPARE(loader.stage(), Stage::Running);
        // The module is asked again on each shutdown, so changing the variable is enough. This
        // second shutdown is also needed to leave the process without the module, as cleanup
        // demands.
        qputenv("KDR_TESTMODULE_SCREEN_OPEN", "0");
        QVERIFY(loader.shutdown());
    }
}

void TestPackageLoader::failingStepNamesItsStage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("failing");  // routine made to throw
    QTest::addColumn<int>("steps");           // steps tried: 1 initialise, 2 run, 3 finalise
    QTest::addColumn<QString>("error");
    QTest::addColumn<Stage>("stays");

    // In each row "stays" is the stage reached before the failing step. With Initialize failing,
    // the loader remains Loaded; with Finalize failing, it remains Running.
    QTest::newRow("Initialize throws") << modulePath << QByteArray("Initialize") << 1
                                       << QStringLiteral("etapa de inicialização do módulo kdrtest") << Stage::Loaded;
    QTest::newRow("IniProc throws") << modulePath << QByteArray("IniProc") << 2
                                    << QStringLiteral("etapa de execução do módulo kdrtest") << Stage::Initialised;
    QTest::newRow("Finalize throws") << modulePath << QByteArray("Finalize") << 3
                                     << QStringLiteral("etapa de finalização do módulo kdrtest") << Stage::Running;
    // Nothing is made to throw here: the step fails because the routine cannot be found. The empty
    // "failing" value also switches off the check for the module's own text.
    QTest::newRow("IniProc not exported") << bareModulePath << QByteArray() << 2
                                          << QStringLiteral("não exporta a rotina IniProc") << Stage::Initialised;
}

void TestPackageLoader::failingStepNamesItsStage()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, failing);
    QFETCH(int, steps);
    QFETCH(QString, error);
    QFETCH(Stage, stays);
    qputenv("KDR_TESTMODULE_FAIL", failing);
    qputenv("KDR_TESTMODULE_SCREEN_OPEN", "0");

    PackageLoader loader(path, withAbsent());
    loader.load();
    // Steps add up, and the first exception ends the sequence. With steps at 3 the loader
    // initialises, runs and then fails in finalize; with 1 it never gets as far as run.
    const QString text = message([&] {
        loader.initialize();
        if (steps > 1)
            loader.run();
        if (steps > 2)
            loader.finalize();
    });
    QVERIFY2(text.contains(error), qPrintable(text));
    // The loader's message has to carry the text thrown inside the module as well as the name of
    // the stage.
    if (!failing.isEmpty())
        QVERIFY2(text.contains(QStringLiteral("falha simulada em ") + failing), qPrintable(text));
    QCOMPARE(loader.stage(), stays);

    // Otherwise the Finalize row would throw again during the shutdown below, and the module would
    // stay loaded.
    qunsetenv("KDR_TESTMODULE_FAIL");
    // A failed step must not block the way out: shutdown works from whichever stage was kept. The
    // bare module still answers false because its library is never let go.
    QCOMPARE(loader.shutdown(), path == modulePath);
}

void TestPackageLoader::exportsBothNamesOfEachRoutine_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("qualified");

    QTest::newRow("load") << QByteArray("Initialize") << QByteArray("Pkg_kdrtest_PackageLoad");
    QTest::newRow("unload") << QByteArray("Finalize") << QByteArray("Pkg_kdrtest_PackageUnload");
    QTest::newRow("package information") << QByteArray("GetPackageInfoTable")
                                         << QByteArray("Pkg_kdrtest_GetPackageInfoTable");
}

void TestPackageLoader::exportsBothNamesOfEachRoutine()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, qualified);

    const QString nm = QStandardPaths::findExecutable(QStringLiteral("nm"));
    // Without the tool the row is skipped, not failed, since the names cannot be read otherwise.
    if (nm.isEmpty())
        QSKIP("nm is not installed");
    QProcess p;
    // -D reads the dynamic symbol table, which holds the names visible to a loader, and
    // --defined-only leaves out what the module merely imports.
    p.start(nm, {QStringLiteral("-D"), QStringLiteral("--defined-only"), modulePath});
    QVERIFY(p.waitForFinished(10000));
    QHash<QByteArray, QByteArray> addressOf; // "0000000000001234 T Initialize"
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        // "T" marks a global symbol in the code section. Lines of another shape, such as the empty
        // one after the last newline, are passed over.
        if (parts.size() == 3 && parts.at(1) == "T")
            addressOf.insert(parts.at(2), parts.at(0));
    }
    QVERIFY2(addressOf.contains(plain), plain.constData());
    QVERIFY2(addressOf.contains(qualified), qualified.constData());
    // Equal addresses mean one routine under two names. Two separate copies would also be
    // exported, but could drift apart.
    QCOMPARE(addressOf.value(qualified), addressOf.value(plain));
    QVERIFY(addressOf.contains("IniProc"));
}

void TestPackageLoader::loadsEachListedModuleOnce_data()
{
    // Names in the list: "module", "bare", "relative" (the module from the working folder),
    // "link" (a symbolic link to the module), "missing" (no such file).
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("loaded"); // module names, in list order
    QTest::addColumn<int>("errors");

    QTest::newRow("the same path twice") << QStringList{"module", "module"} << QStringList{"kdrtest"} << 0;
    QTest::newRow("relative and absolute") << QStringList{"relative", "module"} << QStringList{"kdrtest"} << 0;
    QTest::newRow("through a link") << QStringList{"module", "link"} << QStringList{"kdrtest"} << 0;
    // The order is that of first appearance: bare, module, bare gives kdrtestbare and then
    // kdrtest.
    QTest::newRow("two modules, one of them twice")
        << QStringList{"bare", "module", "bare"} << QStringList{"kdrtestbare", "kdrtest"} << 0;
    // The file is listed twice and reported once, so repeats are dropped before the error is
    // raised a second time. The module between the two still loads.
    QTest::newRow("a missing file twice") << QStringList{"missing", "module", "missing"} << QStringList{"kdrtest"} << 1;
}

void TestPackageLoader::loadsEachListedModuleOnce()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, loaded);
    QFETCH(int, errors);
    const QString link = m_dir.filePath(QStringLiteral("liblinked.so"));
    // The temporary folder lives as long as the test object, so the link from the previous row is
    // still there, and QFile::link does not overwrite an existing name.
    QFile::remove(link);
    QVERIFY(QFile::link(modulePath, link));
    const QHash<QString, QString> pathOf = {
        {"module", modulePath},
        {"bare", bareModulePath},
        {"relative", QDir::current().relativeFilePath(modulePath)},
        {"link", link},
        {"missing", m_dir.filePath(QStringLiteral("libmissing.so"))},
    };
    QStringList paths;
    for (const QString &name : std::as_const(listed))
        paths.append(pathOf.value(name));

    QStringList reported;
    // Failures go to the callback instead of being thrown, which lets the rest of the list go on.
    auto modules = kdr::loadModuleList(paths, [&](const QString &m) { reported.append(m); }, withAbsent());
    QCOMPARE(reported.size(), errors);
    QStringList names;
    for (const auto &m : modules) {
        names.append(m->info().name);
        // The list function does more than load: each module it returns has already been
        // initialised, but not run.
        QCOMPARE(m->stage(), Stage::Initialised);
    }
    QCOMPARE(names, loaded);
    // The bare module cannot tell whether a screen is open: finalised, but kept loaded.
    for (const auto &m : modules)
        QCOMPARE(m->shutdown(), m->info().name == QLatin1String("kdrtest"));
    // Both modules write to the same log, so the counts cover all of them. With bare, module, bare
    // listed, two calls are expected, not three.
    QCOMPARE(calls().count(QStringLiteral("Initialize")), loaded.size());
    QCOMPARE(calls().count(QStringLiteral("Finalize")), loaded.size());
}

QTEST_GUILESS_MAIN(TestPackageLoader)
#include "tst_packageloader.moc"
