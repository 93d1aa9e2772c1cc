/*
 * Takes the application server or the shared database away from under an open screen and then
 * brings it back. A lookup made during the fault must report one error and leave rows and picks as
 * they were, and the next one must work without reopening the screen. The server test ends one
 * process and later starts another on the same port; the database test closes the shared
 * connection and reopens it with settings saved beforehand. Both compare a ScreenState from before
 * the fault with the screen afterwards.
 */
#include "screen/screenfixture.h"

#include "appserver/serverprocess.h"
#include "components/tdatebox.h"
#include "components/tlookupbutton.h"
#include "components/tserverconnection.h"
#include "components/tshareddb.h"
#include "core/exception.h"
#include "core/selectiontext.h"
#include "vcl/stdctrls.h"
#include "vcl/tclientdataset.h"
#include "vcl/tmaskedit.h"

#include <QDir>
#include <QFile>

namespace {

// What the user sees and has picked, to compare before and after a failure.
struct ScreenState
{
    QStringList rows;
    QString comp;
    QString programa;
    QString branch;
    QString branchName;

    // stComp and stPrograma are not reached through the screen pointer, so a state describes the
    // screen that is open now; take it before another one changes them.
    static ScreenState of(TfrmProgrServ *s)
    {
        return {ScreenFixture::keysOf(s->cdsPrograma), stComp, stPrograma, s->edtCodFilial->text(), s->edtNameFilial->text()};
    }
    // Compares member by member, so a field added to the struct joins the comparison without a
    // change here.
    bool operator==(const ScreenState &) const = default;
};

} // namespace

class TestHostFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void serverGoneAndBack_data();
    void serverGoneAndBack();
    void databaseGoneAndBack_data();
    void databaseGoneAndBack();

private:
    // Branch 0001, a month around today, two companies picked, the first schedule picked.
    TfrmProgrServ *screenWithPicks(ScreenFixture &f, quint16 port);
    QString lookupError(ScreenFixture &f, TfrmProgrServ *s);

    // Holds the logs of both server processes, each under its own name so that the second does not
    // write over the first.
    QTemporaryDir m_logs;
};

void TestHostFaults::initTestCase()
{
    // Built only so that the database file exists. serverGoneAndBack hands that path to a server
    // before it has a fixture of its own, so the file must outlast this one.
    ScreenFixture f; // the demonstration database the server shares
    QVERIFY(QFileInfo::exists(ScreenFixture::databasePath()));
}

TfrmProgrServ *TestHostFaults::screenWithPicks(ScreenFixture &f, quint16 port)
{
    // Set before the screen is opened, so that its first lookup already goes to the server under
    // test.
    kdr::HostContext::current().serverPort = port;
    TfrmProgrServ *s = f.open();
    s->rdbLProgr->click();
    s->dteDe->setText(QDate::currentDate().addDays(-15).toString(QStringLiteral("dd/MM/yyyy")));
    s->dteAte->setText(QDate::currentDate().addDays(15).toString(QStringLiteral("dd/MM/yyyy")));
    s->rdbLComp->click();
    // The companies are set directly instead of through their picker. That leaves the schedule
    // picker as the one pick list shown, which the count of 1 in serverGoneAndBack relies on.
    stComp = kdr::SelectionText::encode({QStringLiteral("0001"), QStringLiteral("0002")});
    // The answer has to be waiting before the click, as the picker asks for it while Click() runs.
    // Row 0 is the first schedule.
    f.user.answerPickListRows({0});
    s->btnProgr->Click();
    return s;
}

void TestHostFaults::serverGoneAndBack_data()
{
    QTest::addColumn<bool>("kill");
    QTest::newRow("server killed") << true;
    QTest::newRow("server stopped") << false;
}

void TestHostFaults::serverGoneAndBack()
{
    QFETCH(bool, kill);
    ServerProcess first;
    QString failure;
    QVERIFY2(first.start(ScreenFixture::databasePath(), m_logs.filePath(QStringLiteral("first.log")), {}, &failure),
             qPrintable(failure));
    // The first server is not told where to listen; its port is kept so that the second one can be
    // started at the same place.
    const quint16 port = first.port();
    ScreenFixture f;
    TfrmProgrServ *s = screenWithPicks(f, port);
    QVERIFY2(f.user.errors().isEmpty(), qPrintable(f.user.lastError()));
    const ScreenState before = ScreenState::of(s);
    // With no rows or no pick, the later comparisons would hold even if a failure had cleared the
    // screen.
    QVERIFY(!before.rows.isEmpty());
    QVERIFY(!before.programa.isEmpty());
    QVERIFY(s->netProgrServ->Connected());

    if (kill)
        first.kill();
    else
        first.stop();

    // While it is down each lookup tries once, says where it could not go and changes nothing.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int connects = s->netProgrServ->connectCount();
        s->btnProgr->Click();
        QCOMPARE(f.user.errors().size(), attempt + 1);
        const QString message = f.user.lastError();
        QVERIFY2(message.contains(QStringLiteral("servidor de aplicação")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("127.0.0.1:%1").arg(port)), qPrintable(message));
        // Exactly one more connection attempt per click: neither a silent retry nor a failure
        // reported without trying.
        QCOMPARE(s->netProgrServ->connectCount(), connects + 1);
        // The one call comes from screenWithPicks; a failed lookup must not open an empty picker.
        QCOMPARE(f.user.pickListCalls().size(), 1);
        QVERIFY(ScreenState::of(s) == before);
    }

    ServerProcess second;
    QVERIFY2(second.start(ScreenFixture::databasePath(), m_logs.filePath(QStringLiteral("second.log")),
                          {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port)}, &failure),
             qPrintable(failure));
    QCOMPARE(second.port(), port);
    // The address and port are read again before connecting, not kept from the last time.
    s->netProgrServ->setHost(QStringLiteral("192.0.2.1"));
    s->netProgrServ->setPort(9);
    const int connects = s->netProgrServ->connectCount();
    // The picker is cancelled this time, so the rows are fetched anew while the pick must stay the
    // earlier one.
    f.user.cancelPickList();
    s->btnProgr->Click();
    // Still the two errors from the outage, so this click added none.
    QCOMPARE(f.user.errors().size(), 2);
    QCOMPARE(s->netProgrServ->connectCount(), connects + 1);
    QVERIFY(s->netProgrServ->Connected());
    // The connection was given a different address and port just before the click; finding the
    // real ones here shows that they were replaced before it connected.
    QCOMPARE(s->netProgrServ->Host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(s->netProgrServ->Port(), int(port));
    QCOMPARE(f.user.pickListCalls().size(), 2);
    QCOMPARE(ScreenFixture::keysOf(s->cdsPrograma), before.rows);
    QCOMPARE(stComp, before.comp);
    QCOMPARE(stPrograma, before.programa); // cancelled: the pick stays
}

void TestHostFaults::databaseGoneAndBack_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("action");
    QTest::newRow("connection closed, branch check") << "closed" << "branch";
    QTest::newRow("connection closed, company picker") << "closed" << "companies";
    QTest::newRow("file moved away, branch check") << "moved" << "branch";
    QTest::newRow("file moved away, company picker") << "moved" << "companies";
}

void TestHostFaults::databaseGoneAndBack()
{
    QFETCH(QString, fault);
    QFETCH(QString, action);
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    s->rdbLComp->click();
    stComp = kdr::SelectionText::encode({QStringLiteral("0003")});
    stPrograma = kdr::SelectionText::encode({QStringLiteral("00000000010003")});
    const ScreenState before = ScreenState::of(s);
    QCOMPARE(before.branchName, ScreenFixture::branchName(QStringLiteral("0001")));

    const QString path = ScreenFixture::databasePath();
    const QString away = path + QStringLiteral(".away");
    kdr::TSharedDb &shared = kdr::TSharedDb::instance();
    // A copy taken while the connection is still open; the test uses it for the refused attempt
    // and for the final reopening.
    const kdr::DbSettings settings = shared.settings();
    shared.close();
    if (fault == QLatin1String("moved")) {
        // Moved while the host is reconnecting: the new connection must not find it.
        QVERIFY(QFile::rename(path, away));
        // A folder takes the file's place because SQLite creates a missing file on opening, and
        // the attempt would then succeed with an empty database.
        QVERIFY(QDir().mkdir(path));
        bool refused = false;
        try {
            shared.open(settings);
        } catch (const kdr::Exception &e) {
            refused = true;
            QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        }
        QVERIFY(refused);
        // The folder has to go first, since QFile::rename does not replace what is already at the
        // target.
        QVERIFY(QDir().rmdir(path));
        QVERIFY(QFile::rename(away, path));
    }
    QVERIFY(!shared.isOpen());

    // Run once with the connection closed and once after it is open again. The branch check calls
    // the exit handler directly, so it does not depend on where the focus is.
    const auto act = [&] {
        if (action == QLatin1String("branch"))
            s->edtCodFilial->OnExit(s->edtCodFilial);
        else
            s->btnComp->Click();
    };
    act();
    QCOMPARE(f.user.errors().size(), 1);
    const QString message = f.user.lastError();
    QVERIFY2(message.contains(QStringLiteral("banco de dados")), qPrintable(message));
    QVERIFY(f.user.pickListCalls().isEmpty());
    QVERIFY(ScreenState::of(s) == before);

    shared.open(settings);
    // Queued for both actions, but only the company picker uses it.
    f.user.answerPickList({QStringLiteral("0004")});
    act();
    // The one error is from the first act(); the second must add none.
    QVERIFY2(f.user.errors().size() == 1, qPrintable(f.user.lastError()));
    QCOMPARE(s->edtNameFilial->text(), before.branchName);
    if (action == QLatin1String("companies")) {
        QCOMPARE(f.user.pickListCalls().size(), 1);
        QCOMPARE(stComp, kdr::SelectionText::encode({QStringLiteral("0004")}));
        QVERIFY(stPrograma.isEmpty()); // a new company pick forgets the schedules
    } else {
        QCOMPARE(stComp, before.comp);
        QCOMPARE(stPrograma, before.programa);
    }
}

QTEST_MAIN(TestHostFaults)
#include "tst_hostfaults.moc"
