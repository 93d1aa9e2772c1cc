/*
 * Drives the schedule lookup screen through a ScreenFixture while its calls go to a ServerProcess
 * listening on 127.0.0.1. Screen and server work on the same demonstration database, so what the
 * server sends can be compared with rows the tests query or insert themselves. A typical test
 * opens the screen on a port, fills in the filters, queues an answer for the pick list, presses
 * btnProgr and then reads the recorded errors, the pick list calls, cdsPrograma and the selection
 * texts stComp and stPrograma. The answer has to be queued before the press, because the press
 * itself opens the list. One server is started for the whole run, and the test that needs a server
 * to go away starts its own.
 */
#include "screenfixture.h"

#include "appserver/serverprocess.h"
#include "components/tdatebox.h"
#include "components/treportdialog.h"
#include "components/tlookupbutton.h"
#include "components/tserverconnection.h"
#include "core/exception.h"
#include "core/selectiontext.h"
#include "core/translations.h"
#include "vcl/stdctrls.h"
#include "vcl/tclientdataset.h"
#include "vcl/tdatasource.h"
#include "vcl/tmaskedit.h"

#include <QAbstractItemView>
#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>
#include <QTranslator>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>

namespace {

// Compared in full with the pick list's empty text in noRows, so a change of wording, accent or
// final stop has to be made here too.
const QString noRowsText = QStringLiteral("Não há Programação de serviços para a(s) companhia(s) no período informado.");
// The same filter as a plain query of our own: situations and companies as IN lists.
QStringList expectedKeys(const QString &branch, const QDate &from, const QDate &to, const QStringList &situations,
                         const QStringList &companies)
{
    // Only the first ten characters of DTINICIO are compared. With the time left on, "2026-03-20
    // 08:00:00" sorts after "2026-03-20" and the last day of the period would drop out. ISO dates
    // sort as text in calendar order, so no conversion is needed.
    QString sql = QStringLiteral("SELECT NRPROGSERV || CDCIA FROM PROGSERV WHERE CDFILIAL = ? AND "
                                 "substr(DTINICIO, 1, 10) >= ? AND substr(DTINICIO, 1, 10) <= ?");
    // One placeholder per value: three situations give IN (?,?,?).
    sql += QStringLiteral(" AND IDSITUACAO IN (%1)").arg(QStringList(situations.size(), QStringLiteral("?")).join(','));
    // An empty company list means all companies, so the condition is left out altogether.
    if (!companies.isEmpty())
        sql += QStringLiteral(" AND CDCIA IN (%1)").arg(QStringList(companies.size(), QStringLiteral("?")).join(','));
    // The caller compares the two lists position by position, so this order is part of what is
    // expected of the server.
    sql += QStringLiteral(" ORDER BY NRPROGSERV, CDCIA");
    QSqlQuery q(ScreenFixture::db());
    q.prepare(sql);
    // Values bind by position: branch, both dates, situations, then companies, in the order their
    // placeholders were appended above.
    q.addBindValue(branch);
    q.addBindValue(from.toString(Qt::ISODate));
    q.addBindValue(to.toString(Qt::ISODate));
    for (const QString &s : situations)
        q.addBindValue(s);
    for (const QString &c : companies)
        q.addBindValue(c);
    QStringList keys;
    // A failed query returns a text that is no key, so the comparison fails and shows it. An empty
    // list would look like a filter that matched nothing.
    if (!q.exec())
        return {QStringLiteral("query failed")};
    while (q.next())
        keys << q.value(0).toString();
    return keys;
}

// Builds a one-row data packet with the named column left out. A null name matches none of the
// columns and gives the full packet.
QJsonObject packetWithout(const QString &missing)
{
    QJsonArray fields;
    QJsonArray row;
    // The key is the number followed by the company: 0000000001 and 0001 make the 14 characters of
    // 00000000010001.
    const struct
    {
        const char *name;
        int size;
        const char *value;
    } columns[] = {{"IDMARCADO", 1, "N"}, {"NRPROGSERV", 10, "0000000001"}, {"SGCIA", 5, "TRANS"},
                   {"P.NRPROGSERV||P.CDCIA", 14, "00000000010001"}};
    for (const auto &c : columns) {
        // Skips the field and its value together, so the row's values stay lined up with the
        // remaining fields.
        if (missing == QLatin1String(c.name))
            continue;
        fields.append(QJsonObject{{"name", c.name}, {"type", "string"}, {"size", c.size}, {"fixed", false}});
        row.append(QString::fromLatin1(c.value));
    }
    return QJsonObject{{"fields", fields}, {"rows", QJsonArray{row}}};
}

} // namespace

// The schedule lookup against a real application server on a loopback port.
class TestScreenServer : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the tests, then runs the other slots in the order declared
    // here, feeding each from the _data slot of the same name where there is one.
    void initTestCase();
    void checkOrder_data();
    void checkOrder();
    void rowsAsTheServerFilters_data();
    void rowsAsTheServerFilters();
    void noRows();
    void secondPressPreMarks();
    void failedCallKeepsState();
    void packetLackingColumn_data();
    void packetLackingColumn();
    void connectionLifecycle();
    void closeWithoutConnection();
    void realPickerDrivenByKeys();
    void pastedSchedulesExplained();
    void refusalsInEnglish_data();
    void refusalsInEnglish();

private:
    // The port goes in before the screen is created, because the screen connects while it is being
    // created.
    TfrmProgrServ *openOnServer(ScreenFixture &f, quint16 port);
    // A screen ready for the lookup: branch 0001, a month around today, schedule list on.
    void arrange(TfrmProgrServ *s);

    // Shared by the tests and left running between them. A test that has to stop a server must
    // start one of its own, as failedCallKeepsState does.
    ServerProcess m_server;
    QTemporaryDir m_logs;
    // The period typed into the screen and used in the expected query, both ends included. It is
    // set once in initTestCase, so both sides use the same days even if midnight passes during the
    // run.
    QDate m_from, m_to;
};

void TestScreenServer::initTestCase()
{
    ScreenFixture f; // creates the demonstration database the server shares
    QString failure;
    // Without a server the remaining tests have nothing to talk to; a failure here makes Qt Test
    // skip them and prints the reason start() gave.
    QVERIFY2(m_server.start(ScreenFixture::databasePath(), m_logs.filePath(QStringLiteral("server.log")), {}, &failure),
             qPrintable(failure));
    // Fifteen days either side of today make a period of 31 days.
    m_from = QDate::currentDate().addDays(-15);
    m_to = QDate::currentDate().addDays(15);
}

TfrmProgrServ *TestScreenServer::openOnServer(ScreenFixture &f, quint16 port)
{
    // The host context outlives the screen, so the port stays set until it is written again. That
    // is why each test passes the port it wants instead of relying on the previous one.
    kdr::HostContext::current().serverPort = port;
    return f.open();
}

void TestScreenServer::arrange(TfrmProgrServ *s)
{
    // Sets the list choice and both dates, overwriting what was there. A test that needs other
    // dates or an empty period has to change them after this call.
    s->rdbLProgr->click();
    s->dteDe->setText(m_from.toString(QStringLiteral("dd/MM/yyyy")));
    s->dteAte->setText(m_to.toString(QStringLiteral("dd/MM/yyyy")));
}

// Each row names a state of the screen and the first refusal expected from the lookup and from the
// report. The two differ when dates and company are both missing: the lookup asks for the period,
// the report for the company.
void TestScreenServer::checkOrder_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("lookupMessage");
    QTest::addColumn<QString>("reportMessage");
    const QString period = QStringLiteral("Período deve ser informado.");
    const QString company = QStringLiteral("Companhia deve ser informada.");
    QTest::newRow("dates empty, company list without pick") << "nodates" << period << company;
    QTest::newRow("no branch") << "nobranch" << "Filial deve ser informada." << "Filial deve ser informada.";
    // This state also has no situation ticked, so the date message shows that the order of the
    // dates is checked before the situation.
    QTest::newRow("from after to, no situation") << "order" << "Data Inicial deve ser menor que a Data Final."
                                                 << "Data Inicial deve ser menor que a Data Final.";
    QTest::newRow("no situation") << "nosituation" << "Situação deve ser informada."
                                  << "Situação deve ser informada.";
}

void TestScreenServer::checkOrder()
{
    QFETCH(QString, state);
    QFETCH(QString, lookupMessage);
    QFETCH(QString, reportMessage);
    ScreenFixture f;
    TfrmProgrServ *s = openOnServer(f, m_server.port());
    if (state == QLatin1String("nobranch"))
        s->edtCodFilial->setText(QString());
    arrange(s);
    // Must come after arrange, which has just filled in the dates.
    if (state == QLatin1String("nodates")) {
        s->dteDe->setText(QString());
        s->dteAte->setText(QString());
        s->rdbLComp->click();
    }
    // One day past the end is the smallest period that runs backwards.
    if (state == QLatin1String("order"))
        s->dteDe->setText(m_to.addDays(1).toString(QStringLiteral("dd/MM/yyyy")));
    // Clearing the pending box leaves no situation ticked, which is what the "nosituation" row
    // expects to be refused.
    if (state == QLatin1String("order") || state == QLatin1String("nosituation"))
        s->chkPendente->setChecked(false);
    // A schedule selection is in place for both calls, so neither refusal can come from an empty
    // one.
    stPrograma = kdr::SelectionText::encode({QStringLiteral("00000000010001")});

    s->btnProgr->Click();
    // Compares the whole list: exactly one message, although some states break more than one rule.
    QCOMPARE(f.user.errorTexts(), QStringList{lookupMessage});
    QVERIFY(f.user.pickListCalls().isEmpty());
    // The report runs the same checks through fillParams, which answers false when it refuses.
    kdr::TParams params = kdr::TReportDialog::paramsFor(QStringLiteral("SELECT :P_CDFILIAL"));
    QVERIFY(!s->rpddPadrao->fillParams(params));
    QCOMPARE(f.user.lastError(), reportMessage);
}

void TestScreenServer::rowsAsTheServerFilters_data()
{
    QTest::addColumn<QStringList>("companies"); // empty: all companies
    QTest::addColumn<QStringList>("situations");
    // Every row includes P because the test leaves the pending box as the screen opens it. A row
    // without P would also need that box cleared in rowsAsTheServerFilters.
    QTest::newRow("all companies, pending") << QStringList{} << QStringList{"P"};
    QTest::newRow("all companies, all situations") << QStringList{} << QStringList{"P", "C", "G"};
    QTest::newRow("company list, pending and generated") << QStringList{"0001", "0003", "0007"}
                                                         << QStringList{"P", "G"};
}

void TestScreenServer::rowsAsTheServerFilters()
{
    QFETCH(QStringList, companies);
    QFETCH(QStringList, situations);
    ScreenFixture f;
    TfrmProgrServ *s = openOnServer(f, m_server.port());
    arrange(s);
    // Set both ways, so the outcome does not depend on how the screen opens these two boxes.
    s->chkCancelado->setChecked(situations.contains(QLatin1String("C")));
    s->chkGerado->setChecked(situations.contains(QLatin1String("G")));
    if (!companies.isEmpty()) {
        s->rdbLComp->click();
        stComp = kdr::SelectionText::encode(companies);
    }
    // Taken after the selection is set and before the call, to show that the round trip to the
    // server leaves it unchanged.
    const QString compBefore = stComp;
    f.user.cancelPickList();
    s->btnProgr->Click();
    QVERIFY2(f.user.errors().isEmpty(), qPrintable(f.user.lastError()));
    QCOMPARE(f.user.pickListCalls().size(), 1);
    const QStringList expected = expectedKeys(QStringLiteral("0001"), m_from, m_to, situations, companies);
    // Two empty lists would compare equal and prove nothing, so the demonstration data must hold
    // rows for each filter.
    QVERIFY(expected.size() > 0);
    QCOMPARE(ScreenFixture::keysOf(s->cdsPrograma), expected);
    QCOMPARE(f.user.pickListCalls().first().title, QStringLiteral("Programação"));
    QCOMPARE(f.user.pickListCalls().first().rowCount, expected.size());
    // Number and company show; the mark is the rows' check box, not a column of "N".
    const QList<int> shown = f.user.pickListCalls().first().visibleColumns;
    QCOMPARE(shown, (QList<int>{s->dtsPrograma->columnOf("NRPROGSERV"), s->dtsPrograma->columnOf("SGCIA")}));
    // The by-reference arguments come back as they went.
    QCOMPARE(stComp, compBefore);
}

void TestScreenServer::noRows()
{
    ScreenFixture f;
    TfrmProgrServ *s = openOnServer(f, m_server.port());
    s->edtCodFilial->setText(QStringLiteral("0230"));
    // Setting the text moves no focus, so the field's exit handler is called by hand, as leaving
    // the field would do.
    s->edtCodFilial->OnExit(s->edtCodFilial);
    arrange(s);
    f.user.cancelPickList();
    s->btnProgr->Click();
    QVERIFY2(f.user.errors().isEmpty(), qPrintable(f.user.lastError()));
    // An empty result is no error: the pick list still opens, with no rows and a text that says
    // why.
    QCOMPARE(s->cdsPrograma->RecordCount(), 0);
    QCOMPARE(f.user.pickListCalls().size(), 1);
    QCOMPARE(f.user.pickListCalls().first().rowCount, 0);
    QCOMPARE(f.user.pickListCalls().first().emptyText, noRowsText);
}

void TestScreenServer::secondPressPreMarks()
{
    ScreenFixture f;
    TfrmProgrServ *s = openOnServer(f, m_server.port());
    arrange(s);
    // Rows 0 and 2 leave a gap, so row 1 can show that only the picked rows are marked.
    f.user.answerPickListRows({0, 2});
    s->btnProgr->Click();
    const QStringList keys = ScreenFixture::keysOf(s->cdsPrograma);
    // Guards keys.at(2) below, which needs at least three rows.
    QVERIFY(keys.size() > 2);
    QCOMPARE(stPrograma, kdr::SelectionText::encode({keys.at(0), keys.at(2)}));
    // The pick is written back as the rows' mark.
    QCOMPARE(s->cdsPrograma->value(0, s->cdsPrograma->columnIndex("IDMARCADO")).toString(), QStringLiteral("S"));
    QCOMPARE(s->cdsPrograma->value(1, s->cdsPrograma->columnIndex("IDMARCADO")).toString(), QStringLiteral("N"));
    f.user.cancelPickList();
    s->btnProgr->Click();
    // Recorded calls add up over the life of the fixture: index 0 is the first press, index 1 the
    // second.
    QCOMPARE(f.user.pickListCalls().size(), 2);
    QCOMPARE(f.user.pickListCalls().at(1).preselected, (QStringList{keys.at(0), keys.at(2)}));
    // Cancelled: the pick stays.
    QCOMPARE(stPrograma, kdr::SelectionText::encode({keys.at(0), keys.at(2)}));
}

void TestScreenServer::failedCallKeepsState()
{
    // A server of its own, because the test stops it. Stopping m_server would break the tests that
    // follow.
    ServerProcess own;
    QString failure;
    QVERIFY2(own.start(ScreenFixture::databasePath(), m_logs.filePath(QStringLiteral("own.log")), {}, &failure),
             qPrintable(failure));
    ScreenFixture f;
    TfrmProgrServ *s = openOnServer(f, own.port());
    arrange(s);
    s->rdbLComp->click();
    stComp = kdr::SelectionText::encode({QStringLiteral("0001"), QStringLiteral("0002")});
    f.user.answerPickListRows({0});
    s->btnProgr->Click();
    QVERIFY2(f.user.errors().isEmpty(), qPrintable(f.user.lastError()));
    const QStringList rows = ScreenFixture::keysOf(s->cdsPrograma);
    // Copied after a successful pick, so the comparisons at the end start from a filled state and
    // not from empty texts.
    const QString comp = stComp, prog = stPrograma;
    QVERIFY(!prog.isEmpty());

    own.stop();
    s->btnProgr->Click();
    // The first press left no errors, so this single one belongs to the call made after the server
    // stopped.
    QCOMPARE(f.user.errors().size(), 1);
    const QString message = f.user.lastError();
    QVERIFY2(message.contains(QStringLiteral("servidor de aplicação")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("127.0.0.1:%1").arg(own.port())), qPrintable(message));
    // Still the one list from the first press: a failed call must not open the picker on old rows.
    QCOMPARE(f.user.pickListCalls().size(), 1);
    QCOMPARE(ScreenFixture::keysOf(s->cdsPrograma), rows);
    QCOMPARE(stComp, comp);
    QCOMPARE(stPrograma, prog);
}

void TestScreenServer::packetLackingColumn_data()
{
    QTest::addColumn<QString>("missing");
    QTest::newRow("mark") << "IDMARCADO";
    QTest::newRow("number") << "NRPROGSERV";
    QTest::newRow("company") << "SGCIA";
    QTest::newRow("key") << "P.NRPROGSERV||P.CDCIA";
}

void TestScreenServer::packetLackingColumn()
{
    QFETCH(QString, missing);
    ScreenFixture f;
    TfrmProgrServ *s = openOnServer(f, m_server.port());
    // The full packet goes in first. It shows that the packet is acceptable as built, so the
    // exception that follows comes from the missing column alone.
    s->cdsPrograma->setData(packetWithout(QString()));
    QCOMPARE(s->cdsPrograma->RecordCount(), 1);
    // Stays empty if nothing is thrown, and the check for the column name then fails.
    QString message;
    try {
        s->cdsPrograma->setData(packetWithout(missing));
    } catch (const kdr::Exception &e) {
        message = e.message();
    }
    // The quotes matter: NRPROGSERV is also part of P.NRPROGSERV||P.CDCIA, and only the quoted
    // name tells the two columns apart.
    QVERIFY2(message.contains(QLatin1Char('"') + missing + QLatin1Char('"')), qPrintable(message));
    QCOMPARE(s->cdsPrograma->RecordCount(), 1);
}

void TestScreenServer::connectionLifecycle()
{
    ScreenFixture f;
    // First on a port where nothing listens: the screen opens all the same.
    TfrmProgrServ *s = openOnServer(f, 1);
    // The count is of attempts, not successes: it is 1 although the connection failed.
    QCOMPARE(s->netProgrServ->connectCount(), 1);
    QVERIFY(!s->netProgrServ->Connected());
    QCOMPARE(s->netProgrServ->Port(), 1);
    QVERIFY(f.user.errors().isEmpty());

    // The next call reads the address and port again.
    kdr::HostContext::current().serverPort = m_server.port();
    arrange(s);
    f.user.cancelPickList();
    s->btnProgr->Click();
    QVERIFY2(f.user.errors().isEmpty(), qPrintable(f.user.lastError()));
    // The failed attempt at creation and the one made by this call. The count belongs to the
    // connection object and starts again with a new screen.
    QCOMPARE(s->netProgrServ->connectCount(), 2);
    QCOMPARE(s->netProgrServ->Port(), int(m_server.port()));
    QCOMPARE(s->netProgrServ->Host(), QStringLiteral("127.0.0.1"));
    QVERIFY(s->netProgrServ->Connected());

    // QPointer turns null when the object is deleted, so it can be tested after the screen has
    // gone, where a plain pointer would dangle.
    QPointer<kdr::TServerConnection> conn = s->netProgrServ;
    s->Close();
    // Close disconnects at once but only schedules the deletion, so the object is still there to
    // be asked.
    QVERIFY(conn);
    QVERIFY(!conn->Connected());
    // No event loop runs between these lines, so the pending deletions are delivered by hand. From
    // here until it is assigned again, s must not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(conn.isNull());

    // A new screen connects at creation, on the port of that moment.
    s = openOnServer(f, m_server.port());
    QCOMPARE(s->netProgrServ->connectCount(), 1);
    QVERIFY(s->netProgrServ->Connected());
}

void TestScreenServer::closeWithoutConnection()
{
    ScreenFixture f;
    TfrmProgrServ *s = openOnServer(f, 1);
    QVERIFY(!s->netProgrServ->Connected());
    // The counter runs on across tests, so only its change during Close means anything.
    const int reportedBefore = kdr::TApplication::exceptionCount();
    QVERIFY(s->Close());
    QVERIFY(!boIdCriado);
    QVERIFY(f.user.errors().isEmpty());
    QCOMPARE(kdr::TApplication::exceptionCount(), reportedBefore);
}

void TestScreenServer::realPickerDrivenByKeys()
{
    ScreenFixture f;
    TfrmProgrServ *s = openOnServer(f, m_server.port());
    arrange(s);
    // Once the picker is up: into the list, mark the current (first) row, then OK.
    const bool driven = f.withRealDialogs([&] { s->btnProgr->Click(); }, [](QWidget *dialog) {
        // Found by its base class, so the test does not depend on which view the picker uses.
        auto *list = dialog->findChild<QAbstractItemView *>();
        if (!list)
            return;
        list->setFocus();
        // Home makes the first row current whatever the picker started on, Space marks it and
        // Return accepts the dialog.
        QTest::keyClick(list, Qt::Key_Home);
        QTest::keyClick(list, Qt::Key_Space);
        QTest::keyClick(list, Qt::Key_Return);
    });

    QVERIFY(driven);
    QVERIFY2(f.user.errors().isEmpty(), qPrintable(f.user.lastError()));
    const QStringList keys = ScreenFixture::keysOf(s->cdsPrograma);
    QVERIFY(!keys.isEmpty());
    // Exactly one key: marking must not bring in the neighbouring rows.
    QCOMPARE(stPrograma, kdr::SelectionText::encode({keys.first()}));

    // The report then runs on the picked schedule.
    kdr::TParams params = kdr::TReportDialog::paramsFor(QStringLiteral("SELECT :P_PROGR, :P_TPROGR"));
    QVERIFY(s->rpddPadrao->fillParams(params));
    // With schedules picked, P_TPROGR is N and P_PROGR carries the selection text unchanged.
    QCOMPARE(params.ParamByName(QStringLiteral("P_TPROGR")).AsString(), QStringLiteral("N"));
    QCOMPARE(params.ParamByName(QStringLiteral("P_PROGR")).AsString(), stPrograma);
}

// The macro and the moc include need only the class declaration above, so the slots defined after
// this point run like the others.
QTEST_MAIN(TestScreenServer)
#include "tst_screenserver.moc"

// Why the schedules of a pasted list are not in the list, read from the table against the
// screen's filters: rows of our own, one per reason, removed afterwards.
void TestScreenServer::pastedSchedulesExplained()
{
    QSqlQuery other(ScreenFixture::db());
    // Takes a branch that exists in the table. 0001 is left out because it is the branch the
    // screen filters on.
    QVERIFY(other.exec("SELECT MIN(CDFILIAL) FROM FILIAL WHERE CDFILIAL <> '0001'") && other.next());
    const QString otherBranch = other.value(0).toString();
    // Gives the stored form of DTINICIO, ISO date first, which date comparisons on its first ten
    // characters rely on.
    const auto day = [](const QDate &d) { return d.toString(Qt::ISODate) + QStringLiteral(" 08:00:00"); };
    const QDate inside = m_from.addDays(3);
    const QDate before = m_from.addDays(-40);
    // The screen will filter on branch 0001, company 0001, situation P and the period. The first
    // four rows each miss one of these: branch, period, situation, company. Number 0000990005
    // exists twice, for two companies, so one pasted number has to collect the reasons of two
    // rows.
    const struct
    {
        QString number, company, branch, start, situation;
    } rows[] = {
        {"0000990001", "0001", otherBranch, day(inside), "P"},
        {"0000990002", "0001", "0001", day(before), "P"},
        {"0000990003", "0001", "0001", day(inside), "C"},
        {"0000990004", "0003", "0001", day(inside), "P"},
        {"0000990005", "0001", otherBranch, day(inside), "P"},
        {"0000990005", "0003", "0001", day(before), "P"},
    };
    const auto removeRows = [] {
        QSqlQuery q(ScreenFixture::db());
        // The underscore stands for one character, so this removes 0000990000 to 0000990009 and
        // nothing else.
        q.exec("DELETE FROM PROGSERV WHERE NRPROGSERV LIKE '000099000_'");
    };
    // Clears what an interrupted run may have left, which would mix with the rows inserted below.
    removeRows();
    // QVERIFY and QCOMPARE return from the function on failure. The destructor removes the rows on
    // those paths too.
    struct Cleanup
    {
        std::function<void()> run;
        ~Cleanup() { run(); }
    } cleanup{removeRows};
    for (const auto &r : rows) {
        QSqlQuery q(ScreenFixture::db());
        q.prepare("INSERT INTO PROGSERV (NRPROGSERV, CDCIA, CDFILIAL, DTINICIO, IDSITUACAO) VALUES (?, ?, ?, ?, ?)");
        // In the order of the column list in the INSERT.
        for (const QString &v : {r.number, r.company, r.branch, r.start, r.situation})
            q.addBindValue(v);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }

    ScreenFixture f;
    TfrmProgrServ *s = openOnServer(f, m_server.port());
    arrange(s);
    // All three boxes are set, so that pending is the only situation ticked and the cancelled row
    // has its reason.
    s->chkPendente->setChecked(true);
    s->chkCancelado->setChecked(false);
    s->chkGerado->setChecked(false);
    s->rdbLComp->click();
    stComp = kdr::SelectionText::encode({QStringLiteral("0001")});
    f.user.cancelPickList();
    s->btnProgr->Click();
    QVERIFY2(f.user.errors().isEmpty(), qPrintable(f.user.lastError()));
    QCOMPARE(f.user.pickListCalls().size(), 1);
    const kdr::PasteRule paste = f.user.pickListCalls().first().paste;
    // Pasted numbers are the schedule numbers, zeros or not, not the row keys.
    QCOMPARE(paste.column, s->dtsPrograma->columnOf("NRPROGSERV"));
    QVERIFY(paste.ignoreLeadingZeros);
    QVERIFY(paste.explainMissing);

    // The answer is keyed by the text as pasted, so 990001 and 0000990002 are each looked up below
    // in the form they were given.
    const QHash<QString, QString> reasons =
        paste.explainMissing({"990001", "0000990002", "990003", "990004", "990005", "990099", "'; DROP TABLE X"});
    const QString started = before.toString("dd/MM/yyyy");
    QCOMPARE(reasons.value("990001"), QStringLiteral("de outra filial (%1)").arg(otherBranch));
    QCOMPARE(reasons.value("0000990002"), QStringLiteral("fora do período (início em %1)").arg(started));
    QCOMPARE(reasons.value("990003"), QStringLiteral("situação Cancelado não marcada"));
    QCOMPARE(reasons.value("990004"), QStringLiteral("companhia 0003 não escolhida"));
    // One reason per row, joined by a semicolon. The second row's company 0003 is not picked
    // either, yet only its period is named.
    QCOMPARE(reasons.value("990005"), QStringLiteral("de outra filial (%1); fora do período (início em %2)")
                                          .arg(otherBranch, started));
    // Unknown numbers, and text that is no number, have no reason: the picker calls them unknown.
    QVERIFY(!reasons.contains("990099"));
    QVERIFY(!reasons.contains("'; DROP TABLE X"));
    // Seven texts were asked about and five have a reason.
    QCOMPARE(reasons.size(), 5);
}

void TestScreenServer::refusalsInEnglish_data()
{
    QTest::addColumn<QString>("companies");   // the selection text sent
    QTest::addColumn<QString>("english");     // %1 is the server's address
    QTest::addColumn<QString>("logged");      // the server's own words, in the log

    QTest::newRow("a company selection the server cannot read")
        << "[\"0001\"" << "The application server could not read the selection sent. Mark the items again and "
                          "repeat the query."
        << "A seleção de companhias não pôde ser lida";
    QStringList many;
    // The width of 5 is a minimum: C00000 to C99999 have six characters, C100000 to C119999 seven,
    // 740,000 in all. Two quotes and a separator for each code bring the selection to about
    // 1,100,000, over the limit of 1,048,576 bytes.
    for (int i = 0; i < 120000; ++i)
        many << QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0'));
    QTest::newRow("a request over the server's bound")
        << kdr::SelectionText::encode(many)
        << "The request GetProgramacao is too large for the application server at %1: the limit is 1,048,576 "
           "bytes. Pick fewer items and try again, or ask the administrator to raise the server's limit."
        << "Requisição grande demais";
}

// The server answers in Portuguese; the user reads the client's own text in their language,
// and the server's words stay in the log.
void TestScreenServer::refusalsInEnglish()
{
    QFETCH(QString, companies);
    QFETCH(QString, english);
    QFETCH(QString, logged);
    kdr::Translations::install(QStringLiteral("en"));
    QTranslator catalogue;
    QVERIFY(catalogue.load(QStringLiteral("kdr_en"), QStringLiteral(KDR_CATALOGUE_DIR)));
    QCoreApplication::installTranslator(&catalogue);
    // Puts Portuguese back however the test ends, since other tests compare Portuguese texts. It
    // is declared after the catalogue and so destroyed before it, which means the translator is
    // removed while it still exists.
    struct Back
    {
        QTranslator &catalogue;
        ~Back()
        {
            QCoreApplication::removeTranslator(&catalogue);
            kdr::Translations::install(QStringLiteral("pt_BR"));
        }
    } back{catalogue};

    // Created once English is installed, so the screen is built and used in that language.
    ScreenFixture f;
    TfrmProgrServ *s = openOnServer(f, m_server.port());
    arrange(s);
    s->rdbLComp->click();
    stComp = companies;
    // Must stand before the press. It also works as a check: Qt Test fails the test if the
    // expected warning never arrives. The text is escaped because it is matched literally, as a
    // part of the logged line.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
    s->btnProgr->Click();
    // The first row has no %1, so the replacement leaves its text as it is.
    QCOMPARE(f.user.errorTexts(), QStringList{english.replace("%1", QStringLiteral("127.0.0.1:%1").arg(m_server.port()))});
    QVERIFY(f.user.pickListCalls().isEmpty());
}
