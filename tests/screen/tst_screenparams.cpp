/*
 * Checks how the screen's filters become the parameters of a report query. A test opens the
 * screen, arrange gives it valid filters with chosen gaps, paramsFor builds the parameter set from
 * an SQL text, and fillParams lets the screen check its filters and fill the set. A refusal comes
 * back as false, with its message recorded by the fixture's user. The picked companies and
 * schedules travel in the module's globals stComp and stPrograma, which must be set after the
 * controls because control reactions change them.
 */
#include "screenfixture.h"

#include "components/tdatebox.h"
#include "components/treportdialog.h"
#include "core/automationdate.h"
#include "core/selectiontext.h"
#include "vcl/stdctrls.h"
#include "vcl/tmaskedit.h"

namespace {

// Names the eight parameters that the screen can fill. With 'T' the OR is true whatever the list
// holds; otherwise the key must be among the picked ones. The underscores make INSTR match a whole
// code: situation P is sought as "_P_" and found at position 1 of "_P_C_".
const QString allNames = QStringLiteral(
    "SELECT * FROM PROGSERV P WHERE P.CDFILIAL = :P_CDFILIAL AND (:P_TCIA = 'T' OR P.CDCIA IN (SELECT KEY FROM "
    "SELKEYS(:P_CDCIA))) AND (:P_TPROGR = 'T' OR P.NRPROGSERV || P.CDCIA IN (SELECT KEY FROM SELKEYS(:P_PROGR))) "
    "AND DATE(P.DTINICIO) BETWEEN :P_INI AND :P_FIM AND INSTR(:P_LISTASIT, '_' || P.IDSITUACAO || '_') > 0");

const QString pickedComp = kdr::SelectionText::encode({QStringLiteral("0001"), QStringLiteral("0004")});
// A schedule key is the schedule number followed by the company, as the query joins them:
// 0000000012 and 0001 here.
const QString pickedProg = kdr::SelectionText::encode({QStringLiteral("00000000120001")});

// A screen whose filters all pass, then broken as the row asks. The branch goes first and
// the texts last: both are changed by the reactions of the other controls.
void arrange(TfrmProgrServ *s, const QStringList &broken)
{
    if (broken.contains(QLatin1String("branch")))
        s->edtCodFilial->setText(QString());
    s->rdbLComp->click();
    s->rdbLProgr->click();
    s->dteDe->setText(QStringLiteral("01/12/2026"));
    s->dteAte->setText(QStringLiteral("31/12/2026"));
    if (broken.contains(QLatin1String("from")))
        s->dteDe->setText(QString());
    if (broken.contains(QLatin1String("to")))
        s->dteAte->setText(QString());
    // One day after the end date of 31/12/2026, so both dates are valid and just their order is
    // wrong.
    if (broken.contains(QLatin1String("order")))
        s->dteDe->setText(QStringLiteral("01/01/2027"));
    // Clearing this one box leaves no situation chosen, because a fresh screen has no other
    // situation checked; parameters relies on the same start when it expects "_P_".
    if (broken.contains(QLatin1String("situations")))
        s->chkPendente->setChecked(false);
    // The list option stays selected while its text is empty, which is the state of a user who
    // chose the list and picked nothing.
    stComp = broken.contains(QLatin1String("companies")) ? QString() : pickedComp;
    stPrograma = broken.contains(QLatin1String("schedules")) ? QString() : pickedProg;
}

} // namespace

// What the report dialog gets from the screen before it runs a report.
class TestScreenParams : public QObject
{
    Q_OBJECT
private slots:
    void checks_data();
    void checks();
    void parameters_data();
    void parameters();
    void situationList_data();
    void situationList();
    void partialQuery_data();
    void partialQuery();
    void flagLeftAsPassed_data();
    void flagLeftAsPassed();
    void periodInHostFormat_data();
    void periodInHostFormat();
    void cleanup();
};

void TestScreenParams::checks_data()
{
    QTest::addColumn<QStringList>("broken");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focused");
    QTest::newRow("no branch") << QStringList{"branch"} << "Filial deve ser informada." << "edtCodFilial";
    QTest::newRow("company list without pick") << QStringList{"companies"} << "Companhia deve ser informada."
                                               << "rdbLComp";
    QTest::newRow("no from date") << QStringList{"from"} << "Período deve ser informado." << "dteDe";
    QTest::newRow("no to date") << QStringList{"to"} << "Período deve ser informado." << "dteAte";
    QTest::newRow("from after to") << QStringList{"order"} << "Data Inicial deve ser menor que a Data Final."
                                   << "dteDe";
    QTest::newRow("no situation") << QStringList{"situations"} << "Situação deve ser informada." << "chkPendente";
    QTest::newRow("schedule list without pick") << QStringList{"schedules"} << "Programação deve ser informada."
                                                << "rdbLProgr";
    // From here on several filters are broken at once, and the expected message is that of the
    // earliest check. Together the rows fix the order: branch, companies, from date, to date, date
    // order, situations, schedules. Moving a check in the screen changes which message the user
    // sees first.
    QTest::newRow("branch before companies") << QStringList{"branch", "companies", "from"}
                                             << "Filial deve ser informada." << "edtCodFilial";
    QTest::newRow("companies before period") << QStringList{"companies", "from", "to"}
                                             << "Companhia deve ser informada." << "rdbLComp";
    QTest::newRow("from before to") << QStringList{"from", "to"} << "Período deve ser informado." << "dteDe";
    QTest::newRow("order before situations") << QStringList{"order", "situations", "schedules"}
                                             << "Data Inicial deve ser menor que a Data Final." << "dteDe";
    QTest::newRow("situations before schedules") << QStringList{"situations", "schedules"}
                                                 << "Situação deve ser informada." << "chkPendente";
}

void TestScreenParams::checks()
{
    QFETCH(QStringList, broken);
    QFETCH(QString, message);
    QFETCH(QString, focused);
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    arrange(s, broken);
    // The focus starts on a control that no row expects, so the name recorded with the message can
    // match only if the check itself moved the focus.
    kdr::SetFocus(s->cbbReportNames);
    kdr::TParams params = kdr::TReportDialog::paramsFor(allNames);
    QVERIFY(!s->rpddPadrao->fillParams(params));
    // Comparing the whole list also demands a single message: with branch, companies and from date
    // broken, the checks must stop after the branch.
    QCOMPARE(f.user.errorTexts(), QStringList{message});
    // The focus is on the control to correct when the message shows.
    QCOMPARE(f.user.errors().first().activeControlName, focused);
    // A refused run fills nothing.
    QVERIFY(params.ParamByName(QStringLiteral("P_CDFILIAL")).IsNull());
}

void TestScreenParams::parameters_data()
{
    QTest::addColumn<bool>("companyList");
    QTest::addColumn<bool>("scheduleList");
    QTest::addColumn<QString>("tcia");
    QTest::addColumn<QString>("cdcia");
    QTest::addColumn<QString>("tprogr");
    QTest::addColumn<QString>("progr");
    // "T" goes with an empty list and "N" with the picked text. The two filters are independent,
    // hence the four combinations.
    QTest::newRow("all companies, all schedules") << false << false << "T" << "" << "T" << "";
    QTest::newRow("company list") << true << false << "N" << pickedComp << "T" << "";
    QTest::newRow("schedule list") << false << true << "T" << "" << "N" << pickedProg;
    QTest::newRow("both lists") << true << true << "N" << pickedComp << "N" << pickedProg;
}

void TestScreenParams::parameters()
{
    QFETCH(bool, companyList);
    QFETCH(bool, scheduleList);
    QFETCH(QString, tcia);
    QFETCH(QString, cdcia);
    QFETCH(QString, tprogr);
    QFETCH(QString, progr);
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    arrange(s, {});
    // arrange selects both list options, so a row that wants everything clicks back. The texts are
    // set after these clicks, otherwise a reaction could empty them and the blank parameter would
    // say nothing about the option.
    if (!companyList)
        s->rdbTComp->click();
    if (!scheduleList)
        s->rdbTProgr->click();
    // Picks left from a list the user then turned away from do not reach the report.
    stComp = pickedComp;
    stPrograma = pickedProg;
    kdr::TParams params = kdr::TReportDialog::paramsFor(allNames);
    QVERIFY2(s->rpddPadrao->fillParams(params), qPrintable(f.user.lastError()));
    QCOMPARE(params.ParamByName(QStringLiteral("P_CDFILIAL")).AsString(), QStringLiteral("0001"));
    QCOMPARE(params.ParamByName(QStringLiteral("P_TCIA")).AsString(), tcia);
    QCOMPARE(params.ParamByName(QStringLiteral("P_CDCIA")).AsString(), cdcia);
    QCOMPARE(params.ParamByName(QStringLiteral("P_TPROGR")).AsString(), tprogr);
    QCOMPARE(params.ParamByName(QStringLiteral("P_PROGR")).AsString(), progr);
    const kdr::TParam &ini = params.ParamByName(QStringLiteral("P_INI"));
    const kdr::TParam &fim = params.ParamByName(QStringLiteral("P_FIM"));
    QCOMPARE(ini.DataType(), kdr::ftDate);
    QCOMPARE(fim.DataType(), kdr::ftDate);
    // The parameter carries an automation date number, so it is turned into a QDate before
    // comparing. The texts 01/12/2026 and 31/12/2026 must arrive day first, as 1 and 31 December.
    QCOMPARE(kdr::AutomationDate::toDate(ini.AsDate()), QDate(2026, 12, 1));
    QCOMPARE(kdr::AutomationDate::toDate(fim.AsDate()), QDate(2026, 12, 31));
    QCOMPARE(params.ParamByName(QStringLiteral("P_LISTASIT")).AsString(), QStringLiteral("_P_"));
}

void TestScreenParams::situationList_data()
{
    QTest::addColumn<bool>("pendente");
    QTest::addColumn<bool>("cancelado");
    QTest::addColumn<bool>("gerado");
    QTest::addColumn<QString>("list"); // empty: refused
    // The eight rows cover each combination of the three boxes. Codes come in the fixed order P,
    // C, G and neighbours share one underscore, so P with G gives "_P_G_" and not "_P__G_". With
    // no box checked the run is refused instead of sending an empty list.
    QTest::newRow("none") << false << false << false << "";
    QTest::newRow("Pendente") << true << false << false << "_P_";
    QTest::newRow("Cancelado") << false << true << false << "_C_";
    QTest::newRow("Mapa Gerado") << false << false << true << "_G_";
    QTest::newRow("Pendente and Cancelado") << true << true << false << "_P_C_";
    QTest::newRow("Pendente and Mapa Gerado") << true << false << true << "_P_G_";
    QTest::newRow("Cancelado and Mapa Gerado") << false << true << true << "_C_G_";
    QTest::newRow("all three") << true << true << true << "_P_C_G_";
}

void TestScreenParams::situationList()
{
    QFETCH(bool, pendente);
    QFETCH(bool, cancelado);
    QFETCH(bool, gerado);
    QFETCH(QString, list);
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    arrange(s, {});
    s->chkPendente->setChecked(pendente);
    s->chkCancelado->setChecked(cancelado);
    s->chkGerado->setChecked(gerado);
    // Changing the boxes after arrange can empty the schedule text. Without this line a row that
    // expects a list could be refused for its missing schedules.
    stPrograma = pickedProg;
    kdr::TParams params = kdr::TReportDialog::paramsFor(allNames);
    QCOMPARE(s->rpddPadrao->fillParams(params), !list.isEmpty());
    if (!list.isEmpty())
        QCOMPARE(params.ParamByName(QStringLiteral("P_LISTASIT")).AsString(), list);
}

void TestScreenParams::partialQuery_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("filled");
    QTest::newRow("branch and period only")
        << "SELECT * FROM PROGSERV WHERE CDFILIAL = :P_CDFILIAL AND DATE(DTINICIO) BETWEEN :P_INI AND :P_FIM "
           "AND :P_OUTRO IS NOT NULL"
        << QStringList{"P_CDFILIAL", "P_INI", "P_FIM"};
    QTest::newRow("situations only") << "SELECT * FROM PROGSERV WHERE INSTR(:P_LISTASIT, IDSITUACAO) > :P_OUTRO"
                                     << QStringList{"P_LISTASIT"};
    // An empty list still expects success: the filters are valid, and a query that asks for none
    // of them is no reason to refuse.
    QTest::newRow("none of the screen's") << "SELECT * FROM FILIAL WHERE CDFILIAL = :P_OUTRO" << QStringList{};
}

void TestScreenParams::partialQuery()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, filled);
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    arrange(s, {});
    kdr::TParams params = kdr::TReportDialog::paramsFor(sql);
    // Set before the fill, so the later comparison shows that a parameter the screen does not know
    // keeps its value.
    params.ParamByName(QStringLiteral("P_OUTRO")).setAsString(QStringLiteral("do relatório"));
    QVERIFY2(s->rpddPadrao->fillParams(params), qPrintable(f.user.lastError()));
    QVERIFY(f.user.errors().isEmpty());
    QCOMPARE(params.ParamByName(QStringLiteral("P_OUTRO")).AsString(), QStringLiteral("do relatório"));
    for (const QString &name : filled)
        QVERIFY2(!params.ParamByName(name).IsNull(), qPrintable(name));
    // The fill must not add names that the query lacks. For the first row that means three filled
    // parameters plus P_OUTRO, four in total.
    QCOMPARE(params.Count(), filled.size() + 1);
}

void TestScreenParams::flagLeftAsPassed_data()
{
    QTest::addColumn<bool>("flag");
    QTest::newRow("true") << true;
    QTest::newRow("false") << false;
}

void TestScreenParams::flagLeftAsPassed()
{
    QFETCH(bool, flag);
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    arrange(s, {});
    kdr::TParams params = kdr::TReportDialog::paramsFor(allNames);
    bool passed = flag;
    // The handler is called directly because the test needs to see the flag itself. Both values
    // are tried, since a handler that always stored true would pass with true alone.
    s->rpddPadraoBeforeGetQueryParams(&params, &passed);
    QCOMPARE(passed, flag);
}

void TestScreenParams::cleanup()
{
    // QtTest calls cleanup after each data row, also when a check has failed. The dates that
    // arrange types are day first, so a format left over from periodInHostFormat would spoil later
    // tests.
    kdr::HostContext::current().shortDateFormat = QStringLiteral("dd/MM/yyyy");
}

void TestScreenParams::periodInHostFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("fromShown"); // after the exit checks
    QTest::addColumn<QString>("toShown");
    QTest::addColumn<QString>("error");     // empty: the report gets December 2026

    // Leaving the box rewrites the text in the host format: "1/12/26" gains the leading zero and
    // the century and shows as "01/12/2026".
    QTest::newRow("day first") << "dd/MM/yyyy" << "1/12/26" << "31/12/2026" << "01/12/2026" << "31/12/2026" << "";
    QTest::newRow("month first") << "MM/dd/yyyy" << "12/01/2026" << "12/31/2026" << "12/01/2026" << "12/31/2026"
                                 << "";
    // This format has neither leading zeros nor a century, so the typed text is already in its
    // final form.
    QTest::newRow("month first, short") << "M/d/yy" << "12/1/26" << "12/31/26" << "12/1/26" << "12/31/26" << "";
    QTest::newRow("two-digit years") << "dd.MM.yy" << "01.12.26" << "31.12.26" << "01.12.26" << "31.12.26" << "";
    QTest::newRow("year first") << "yyyy-MM-dd" << "2026-12-1" << "2026-12-31" << "2026-12-01" << "2026-12-31"
                                << "";
    // Read month first, "31/12/2026" has month 31 and is no date. The typed text stays in the box,
    // while the message shows the zero automation date, 30 December 1899, in the host format.
    QTest::newRow("day first typed under month first")
        << "MM/dd/yyyy" << "31/12/2026" << "12/31/2026" << "31/12/2026" << "12/31/2026"
        << "\"12/30/1899\" não é uma data válida.";
}

void TestScreenParams::periodInHostFormat()
{
    QFETCH(QString, format);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, fromShown);
    QFETCH(QString, toShown);
    QFETCH(QString, error);
    // The format is set before the screen opens, so the screen's own preset dates and the typed
    // ones fall under the same format.
    kdr::HostContext::current().shortDateFormat = format;
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    for (kdr::TDateBox *box : {s->dteAte, s->dteDe}) {
        kdr::SetFocus(box);
        box->setText(QString());
        // The text is typed key by key, so it passes through the box's keyboard handling, which
        // setText would bypass. The box is emptied first, or the keys would mix with a preset
        // date.
        QTest::keyClicks(box, box == s->dteDe ? from : to);
        // The exit check is called directly, as nothing takes the focus away from the last box.
        box->OnExit(box);
    }
    QCOMPARE(s->dteDe->text(), fromShown);
    QCOMPARE(s->dteAte->text(), toShown);
    QCOMPARE(f.user.errorTexts(), error.isEmpty() ? QStringList() : QStringList{error});
    // A row with an error ends here, because without a valid from date there is no period to hand
    // to the report.
    if (!error.isEmpty())
        return;
    // This test does not use arrange, so the filters other than the period stay as the launch left
    // them. The schedule text comes after the dates, whose reactions can change it.
    stPrograma = pickedProg;
    kdr::TParams params = kdr::TReportDialog::paramsFor(allNames);
    QVERIFY2(s->rpddPadrao->fillParams(params), qPrintable(f.user.lastError()));
    // Each accepted format must lead to the same two days: "12/1/26" under M/d/yy is 1 December
    // 2026, not 12 January.
    QCOMPARE(kdr::AutomationDate::toDate(params.ParamByName(QStringLiteral("P_INI")).AsDate()), QDate(2026, 12, 1));
    QCOMPARE(kdr::AutomationDate::toDate(params.ParamByName(QStringLiteral("P_FIM")).AsDate()), QDate(2026, 12, 31));
}

QTEST_MAIN(TestScreenParams)
#include "tst_screenparams.moc"
