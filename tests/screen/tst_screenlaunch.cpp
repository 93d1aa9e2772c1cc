/*
 * Launches, relaunches and closes the screen through ScreenFixture, then checks the module's entry
 * points and the symbols of the built library. The lifecycle tests read the module's globals
 * (boIdCriado, frmProgrServ, stComp, stPrograma) next to the counters of the fixture's user, so a
 * test sees both the object and the state left behind by it. Because those globals belong to the
 * module and not to a screen, each lifecycle test starts with its own fixture. The export tests
 * need no screen: they run nm on the library file and compare names and addresses.
 */
#include "screenfixture.h"

#include "components/tserverconnection.h"
#include "core/exception.h"
#include "core/selectiontext.h"
#include "forms/formreader.h"
#include "vcl/tmaskedit.h"

#include <QPointer>
#include <QProcess>
#include <QRegularExpression>

namespace {

// cursorAfterLaunch registers this path again after pointing the class at a file that does not
// exist, so later launches in the same process find a readable definition.
const QString ownDefinition = QStringLiteral(":/kdr31570/TfrmProgrServ.json");

// Defined dynamic symbols of the built library: name -> address.
QHash<QString, QString> exportedSymbols(QString *error)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                    QStringLiteral(KDR31570_LIBRARY)});
    // waitForFinished is false both when nm cannot start and when it takes over 10 seconds. The
    // caller must test the error text, since the empty hash returned here looks like a library
    // without symbols.
    if (!nm.waitForFinished(10000) || nm.exitCode() != 0) {
        *error = QStringLiteral("nm failed: ") + nm.errorString() + QString::fromLocal8Bit(nm.readAllStandardError());
        return {};
    }
    QHash<QString, QString> symbols;
    // A line such as "0000000000001139 T Initialize" gives the address as capture 1 and the name
    // as capture 2. The name becomes the key; lines of another shape are passed over.
    static const QRegularExpression line(QStringLiteral("^([0-9a-fA-F]+)\\s+[A-Za-z]\\s+(\\S+)$"));
    for (const QString &l : QString::fromLocal8Bit(nm.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(l.trimmed());
        if (m.hasMatch())
            symbols.insert(m.captured(2), m.captured(1));
    }
    return symbols;
}

} // namespace

class TestScreenLaunch : public QObject
{
    Q_OBJECT
private slots:
    // Both launches must return one pointer, and the counters must stay at 1: a second run of
    // FormCreate would raise busyStarts to 2 even if the pointer were the same.
    void secondLaunchKeepsInstance()
    {
        ScreenFixture f;
        TfrmProgrServ *first = f.open();
        TfrmProgrServ *second = f.open();
        QVERIFY(first);
        QCOMPARE(second, first);
        QVERIFY(boIdCriado);
        // FormCreate is the only caller of the busy animation at launch.
        QCOMPARE(f.user.busyStarts(), 1);
        QCOMPARE(f.user.busyStops(), 1);
        QCOMPARE(first->netProgrServ->connectCount(), 1);
    }

    void launchAfterCloseCreatesAgain()
    {
        ScreenFixture f;
        // QPointer becomes null when the object is destroyed, so the check after close tells a
        // freed screen from a hidden one.
        QPointer<TfrmProgrServ> first = f.open();
        first->edtCodFilial->setText(QStringLiteral("0012"));
        f.close();
        QVERIFY(first.isNull());
        QVERIFY(!boIdCriado);
        // The module's pointer never outlives the screen it named.
        QVERIFY(frmProgrServ == nullptr);
        TfrmProgrServ *second = f.open();
        QVERIFY(second);
        QVERIFY(boIdCriado);
        QCOMPARE(f.user.busyStarts(), 2);
        // A fresh screen starts from the host's branch, not from the closed one's.
        QCOMPARE(second->edtCodFilial->text(), QStringLiteral("0001"));
    }

    void cursorAfterLaunch_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("successful launch") << false;
        QTest::newRow("launch whose definition cannot be read") << true;
    }

    void cursorAfterLaunch()
    {
        QFETCH(bool, fails);
        ScreenFixture f;
        if (fails)
            kdr::FormReader::registerDefinition(QStringLiteral("TfrmProgrServ"), QStringLiteral("/nonexistent/x.json"));
        bool thrown = false;
        try {
            f.open();
        } catch (const kdr::Exception &) {
            thrown = true;
        }
        // The definition is put back before the first QCOMPARE, because a failing check returns
        // from the function and would leave the broken path registered for the tests that follow.
        kdr::FormReader::registerDefinition(QStringLiteral("TfrmProgrServ"), ownDefinition);
        QCOMPARE(thrown, fails);
        QCOMPARE(boIdCriado, !fails);
        // The wait cursor can be left behind in two places, the framework's Screen object and Qt's
        // override stack, so both are looked at after a successful and a failed launch.
        QCOMPARE(kdr::Screen()->Cursor(), int(kdr::crDefault));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void secondLaunchRestoresMinimised()
    {
        ScreenFixture f;
        TfrmProgrServ *s = f.open();
        s->setWindowState(kdr::TForm::wsMinimized);
        QCOMPARE(s->WindowState(), kdr::TForm::wsMinimized);
        QCOMPARE(f.open(), s);
        QCOMPARE(s->WindowState(), kdr::TForm::wsNormal);
        QVERIFY(s->isVisible());
    }

    void closeByUserFreesScreen()
    {
        ScreenFixture f;
        QPointer<TfrmProgrServ> s = f.open();
        QVERIFY(QTest::qWaitForWindowExposed(s));
        s->Close();
        QVERIFY(!boIdCriado);
        QCOMPARE(IsScreenOpen(), 0);
        // Close clears the flag at once, but the object may go later, from the event loop. This
        // check keeps processing events for up to 2 seconds until the pointer is null.
        QTRY_VERIFY_WITH_TIMEOUT(s.isNull(), 2000);
    }

    void moduleStartAndEndWithoutLaunch()
    {
        ScreenFixture f;
        QVERIFY(!boIdCriado);
        stComp = kdr::SelectionText::encode({QStringLiteral("0001")});
        stPrograma = kdr::SelectionText::encode({QStringLiteral("00000000010001")});
        // The fixture holds the module once; this ends that use, then takes it again.
        Finalize();
        // The state after Finalize is kept in locals and verified after Initialize. A failing
        // QVERIFY here would return with the fixture's use of the module already ended.
        const bool textsCleared = stComp.isEmpty() && stPrograma.isEmpty();
        const bool noScreen = frmProgrServ == nullptr;
        Initialize();
        QVERIFY(textsCleared);
        QVERIFY(noScreen);
        QVERIFY(!boIdCriado);
        QVERIFY(frmProgrServ == nullptr);
        QVERIFY(stComp.isEmpty());
        QCOMPARE(IsScreenOpen(), 0);
    }

    void nestedModuleUseKeepsTexts()
    {
        ScreenFixture f;
        const QString comp = kdr::SelectionText::encode({QStringLiteral("0003")});
        stComp = comp;
        // A second use of the loaded module ends without touching the first one's texts.
        Initialize();
        Finalize();
        QCOMPARE(stComp, comp);
    }

    void selectionOutlivesClosedScreen_data()
    {
        QTest::addColumn<QString>("hostBranch");
        QTest::addColumn<bool>("kept");
        // The texts outlive the screen; the next screen's preset of the branch is a change
        // of the code box, whose reaction empties them.
        QTest::newRow("empty host branch keeps the texts") << QString() << true;
        QTest::newRow("host branch preset empties them") << QStringLiteral("0001") << false;
    }

    void selectionOutlivesClosedScreen()
    {
        QFETCH(QString, hostBranch);
        QFETCH(bool, kept);
        ScreenFixture f;
        TfrmProgrServ *s = f.open();
        s->rdbLComp->click();
        const QString comp = kdr::SelectionText::encode({QStringLiteral("0002"), QStringLiteral("0005")});
        stComp = comp;
        s->Close();
        // No event loop runs between the two launches, so the pending deletion is carried out here
        // and the next open meets no remains of the closed screen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!boIdCriado);
        QCOMPARE(stComp, comp);
        // The branch must be set before the launch, which copies it into the code box. An empty
        // branch leaves the empty box unchanged, so no reaction runs and the texts stay.
        kdr::HostContext::current().branch = hostBranch;
        s = f.open();
        QVERIFY(s);
        QCOMPARE(s->edtCodFilial->text(), hostBranch);
        QCOMPARE(stComp, kept ? comp : QString());
    }

    void unitTable()
    {
        const PackageInfoTable *t = GetPackageInfoTable();
        // At least two entries are required because the last and the one before it are read below;
        // the null test comes first so that unitCount is not read through a null pointer.
        QVERIFY(t && t->unitCount >= 2);
        const PackageUnitEntry &last = t->units[t->unitCount - 1];
        QCOMPARE(QByteArray(last.unit), QByteArray("Cli_kdr31570"));
        QVERIFY(last.initialization == &Cli_kdr31570_Initialization);
        QVERIFY(last.finalization == &Cli_kdr31570_Finalization);
        QCOMPARE(QByteArray(t->units[t->unitCount - 2].unit), QByteArray("Pkg_kdr31570"));
    }

    void exportedPairs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("alias");
        QTest::newRow("load") << "Initialize" << "Pkg_kdr31570_PackageLoad";
        QTest::newRow("unload") << "Finalize" << "Pkg_kdr31570_PackageUnload";
        QTest::newRow("unit table") << "GetPackageInfoTable" << "Pkg_kdr31570_GetPackageInfoTable";
    }

    void exportedPairs()
    {
        QFETCH(QString, name);
        QFETCH(QString, alias);
        QString error;
        const QHash<QString, QString> symbols = exportedSymbols(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(symbols.contains(QStringLiteral("IniProc")), "IniProc is not exported");
        // Presence is checked before the addresses, since value() returns an empty string for a
        // missing name and two missing names would compare equal.
        QVERIFY2(symbols.contains(name), qPrintable(name));
        QVERIFY2(symbols.contains(alias), qPrintable(alias));
        QCOMPARE(symbols.value(alias), symbols.value(name));
    }

    // The host's contract is the entry points; the screen's classes and the framework's
    // templates stay inside.
    void exportsOnlyItsEntryPoints()
    {
        QString error;
        QStringList names = exportedSymbols(&error).keys();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // A hash has no fixed key order, so the names are sorted. A new entry point must be added
        // to the expected list at its sorted place, with capitals before small letters: "IniProc"
        // precedes "Initialize".
        names.sort();
        QCOMPARE(names, (QStringList{"Finalize", "GetPackageInfoTable", "IniProc", "Initialize", "IsScreenOpen",
                                     "Pkg_kdr31570_GetPackageInfoTable", "Pkg_kdr31570_PackageLoad",
                                     "Pkg_kdr31570_PackageUnload", "RunHeadlessReport"}));
    }
};

QTEST_MAIN(TestScreenLaunch)
#include "tst_screenlaunch.moc"
