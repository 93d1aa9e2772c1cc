/*
 * Checks that package information survives the trip from JSON, through a frame inside a library
 * file, back to a PackageInfo, and that bad input is refused with a message naming the trouble.
 * Most cases build a fake library by putting a frame between filler bytes, write it to a temporary
 * folder and read it back; the last reads a module that was really built. Failures arrive as
 * kdr::Exception, which message() turns into text to be matched by fragment.
 */
#include "core/exception.h"
#include "services/packageinfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using kdr::PackageInfo;

namespace {

// The requires list must equal kdr::availablePackages() in content and order, because
// fromJsonReadsEveryField compares the two whole. screenOpenFunction is left out so that the same
// test can check its default.
const QByteArray moduleJson = R"({"name": "kdr31570", "caption": "Programação de Serviços", "version": "2.4.0",
"screens": [{"code": "KDR31570", "caption": "Programação de Serviços"}], "runtimeOnly": true,
"framework": "3.2.1", "requires": ["Qt6Core", "Qt6Widgets", "Qt6Sql", "kdr.reports", "kdr.framework.vcl", "kdr.framework.forms",
"kdr.framework.services", "kdr.framework.components"],
"units": [{"name": "Pkg_kdr31570", "main": true}, {"name": "Cli_kdr31570"}, {"name": "SysInit"}]})";

// Bytes around the frame stand for the rest of a library file.
const QByteArray elfLike = QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(300, '\0') + "code";

// An empty result means nothing was thrown; it then fails the callers' search for a fragment.
// Exceptions of other types pass through.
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

class TestPackageInfo : public QObject
{
    Q_OBJECT

private slots:
    void readFromFile_data();
    void readFromFile();
    void fromJsonRejects_data();
    void fromJsonRejects();
    void fromJsonReadsEveryField();
    void writtenInformationReadsBack();
    void readsModuleBuiltWithTheMacro();
};

void TestPackageInfo::readFromFile_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::addColumn<QString>("error");      // empty: reads as the kdr31570 module

    const QByteArray frame = PackageInfo::frame(moduleJson);
    // The zeros after the frame check that reading stops at its end and does not take them as part
    // of the JSON.
    QTest::newRow("frame among library bytes") << elfLike + frame + QByteArray(40, '\0') << QString();
    // A copy of the begin marker as a plain string (a reader linked into the module) comes first.
    QTest::newRow("stray begin marker before the frame")
        << elfLike + KDR_PACKAGE_INFO_BEGIN + QByteArray(1, '\0') + "more" + frame << QString();
    QTest::newRow("file without the frame") << elfLike << QStringLiteral("não contém as informações de pacote");
    // QByteArray("") is empty but not null, so this row does create a file, unlike the last one.
    QTest::newRow("empty file") << QByteArray("") << QStringLiteral("não contém as informações de pacote");
    // The begin marker and complete JSON are there, but no end marker follows.
    QTest::newRow("frame without its end")
        << elfLike + KDR_PACKAGE_INFO_BEGIN + moduleJson << QStringLiteral("incompletas");
    // The frame is whole and only the trailing comma breaks the JSON, so the error must come from
    // the parser.
    QTest::newRow("malformed JSON") << elfLike + PackageInfo::frame(R"({"name": "kdr31570", )")
                                    << QStringLiteral("malformado");
    // A null array keeps the test from creating the file.
    QTest::newRow("missing file") << QByteArray() << QStringLiteral("não existe");
}

void TestPackageInfo::readFromFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("libmodule.so"));
    if (!content.isNull()) {
        // The block closes the file and flushes its bytes before readFromFile opens the same path.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    if (error.isEmpty()) {
        const PackageInfo info = PackageInfo::readFromFile(path);
        QCOMPARE(info.name, QStringLiteral("kdr31570"));
        // value(0) gives an empty pair when the list is empty, so the comparison fails cleanly
        // where at(0) would assert.
        QCOMPARE(info.screens.value(0).first, QStringLiteral("KDR31570"));
        return;
    }
    const QString text = message([&] { PackageInfo::readFromFile(path); });
    QVERIFY2(text.contains(error), qPrintable(text));
    // Each failing row must also name the file, whatever went wrong with it.
    QVERIFY2(text.contains(path), qPrintable(text));
}

void TestPackageInfo::fromJsonRejects_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");

    QTest::newRow("not an object") << QByteArray(R"(["kdr31570"])") << QStringLiteral("objeto JSON");
    // The fragment keeps the quotes, so the message has to cite the key itself and not merely use
    // the word.
    QTest::newRow("name missing") << QByteArray(R"({"caption": "x"})") << QStringLiteral("\"name\"");
    // A name made only of spaces counts as missing.
    QTest::newRow("name blank") << QByteArray(R"({"name": "  "})") << QStringLiteral("\"name\"");
    // The text "true" is not taken for the boolean true.
    QTest::newRow("runtimeOnly as text") << QByteArray(R"({"name": "m", "runtimeOnly": "true"})")
                                         << QStringLiteral("\"runtimeOnly\"");
    QTest::newRow("screen without code") << QByteArray(R"({"name": "m", "screens": [{"caption": "Tela"}]})")
                                         << QStringLiteral("\"code\"");
    // Items are counted from 1 in messages: the bad entry at index 0 is reported as item 1.
    QTest::newRow("screen not an object") << QByteArray(R"({"name": "m", "screens": ["KDR1"]})")
                                          << QStringLiteral("item 1 de \"screens\"");
    QTest::newRow("module version as a number") << QByteArray(R"({"name": "m", "version": 2.4})")
                                                << QStringLiteral("\"version\"");
    QTest::newRow("framework version as a number") << QByteArray(R"({"name": "m", "framework": 1})")
                                                   << QStringLiteral("\"framework\"");
    QTest::newRow("requires not a list") << QByteArray(R"({"name": "m", "requires": "Qt6Core"})")
                                         << QStringLiteral("\"requires\"");
    QTest::newRow("two main units")
        << QByteArray(R"({"name": "m", "units": [{"name": "A", "main": true}, {"name": "B", "main": true}]})")
        << QStringLiteral("mais de uma unidade");
    // The semicolon and the space cannot be part of a symbol name, so the whole value is refused.
    QTest::newRow("screen query not a symbol name")
        << QByteArray(R"({"name": "m", "screenOpenFunction": "IsScreenOpen; rm"})")
        << QStringLiteral("\"screenOpenFunction\"");
}

void TestPackageInfo::fromJsonRejects()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    const QString text = message([&] { PackageInfo::fromJson(json); });
    QVERIFY2(text.contains(error), qPrintable(text));
}

void TestPackageInfo::fromJsonReadsEveryField()
{
    const PackageInfo info = PackageInfo::fromJson(moduleJson);
    QCOMPARE(info.name, QStringLiteral("kdr31570"));
    QCOMPARE(info.caption, QStringLiteral("Programação de Serviços"));
    // Each pair holds the code first and the caption second.
    QCOMPARE(info.screens, (QList<QPair<QString, QString>>{{"KDR31570", "Programação de Serviços"}}));
    QVERIFY(info.runtimeOnly);
    QCOMPARE(info.version, QStringLiteral("2.4.0"));
    QCOMPARE(info.frameworkVersion, QStringLiteral("3.2.1"));
    QCOMPARE(info.requiredPackages, kdr::availablePackages());
    // The main unit stays in this list, in its original place, besides being named in mainUnit.
    QCOMPARE(info.units, (QStringList{"Pkg_kdr31570", "Cli_kdr31570", "SysInit"}));
    QCOMPARE(info.mainUnit, QStringLiteral("Pkg_kdr31570"));
    // A missing key reads as empty and is not an error.
    QVERIFY(info.screenOpenFunction.isEmpty());
}

void TestPackageInfo::writtenInformationReadsBack()
{
    PackageInfo written = PackageInfo::fromJson(moduleJson);
    // Fills the one field moduleJson lacks, so that the round trip covers it too.
    written.screenOpenFunction = QStringLiteral("IsScreenOpen");
    // The quotes need escaping in JSON and the accented letter needs UTF-8, so a writer that
    // merely pasted text together would fail here.
    written.screens.append({QStringLiteral("KDR31571"), QStringLiteral("Emissão \"especial\"")});

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("libmodule.so"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(elfLike + PackageInfo::frame(written.toJson()) + elfLike);
    // The file object is still in scope, so it must be closed here for the bytes to be on disk
    // before reading.
    f.close();

    const PackageInfo read = PackageInfo::readFromFile(path);
    // Compared field by field, so a field added to PackageInfo is not covered until it gets a line
    // here.
    QCOMPARE(read.name, written.name);
    QCOMPARE(read.caption, written.caption);
    QCOMPARE(read.screens, written.screens);
    QCOMPARE(read.runtimeOnly, written.runtimeOnly);
    QCOMPARE(read.version, written.version);
    QCOMPARE(read.frameworkVersion, written.frameworkVersion);
    QCOMPARE(read.requiredPackages, written.requiredPackages);
    QCOMPARE(read.units, written.units);
    QCOMPARE(read.mainUnit, written.mainUnit);
    QCOMPARE(read.screenOpenFunction, written.screenOpenFunction);
}

// The path comes from the build, and the expected texts repeat what the test module declares, so
// the two must change together.
void TestPackageInfo::readsModuleBuiltWithTheMacro()
{
    const PackageInfo info = PackageInfo::readFromFile(QStringLiteral(KDR_TESTMODULE_PATH));
    QCOMPARE(info.name, QStringLiteral("kdrtest"));
    QCOMPARE(info.caption, QStringLiteral("Módulo de teste"));
    QCOMPARE(info.screenOpenFunction, QStringLiteral("IsScreenOpen"));
    // Compared with the build's own macro, so a new framework version needs no edit here, while
    // the module's version is a fixed text.
    QCOMPARE(info.frameworkVersion, QStringLiteral(KDR_FRAMEWORK_VERSION));
    QCOMPARE(info.version, QStringLiteral("7.3.1"));
    QVERIFY(info.requiredPackages.contains(QStringLiteral("kdr.absent")));
}

// Provides an application object without a GUI, so the test runs with no display.
QTEST_GUILESS_MAIN(TestPackageInfo)
#include "tst_packageinfo.moc"
