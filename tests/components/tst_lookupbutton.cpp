// The lookup button: its own OnClick, or the before / pick / after sequence over its source.
#include "components/tlookupbutton.h"
#include "core/exception.h"
#include "support/scriptedinteraction.h"
#include "vcl/application.h"
#include "vcl/stdctrls.h"
#include "vcl/tclientdataset.h"
#include "vcl/tdatasource.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace kdr;

namespace {

// Builds the packet that TClientDataSet::setData takes: field descriptions, then each row as an
// array in field order. rows must be 0 to 3, as there are three codes; 0 still describes both
// fields.
QJsonObject branches(int rows)
{
    const char *codes[] = {"0001", "0002", "SP01"};
    QJsonArray r;
    for (int i = 0; i < rows; ++i)
        r.append(QJsonArray{QString::fromLatin1(codes[i]), QStringLiteral("Filial %1").arg(i + 1)});
    return QJsonObject{{"fields", QJsonArray{QJsonObject{{"name", "CDFILIAL"}, {"type", "string"}, {"size", 4}},
                                             QJsonObject{{"name", "NMFILIAL"}, {"type", "string"}, {"size", 30}}}},
                       {"rows", r}};
}

// An edit with its lookup button over a branch list.
struct Fixture
{
    // Parent and owner of the edit and the button. It is declared first because their initialisers
    // need it already constructed.
    QWidget window;
    TEdit *edit = new TEdit(&window);
    TLookupButton *button = new TLookupButton(&window);
    TClientDataSet cds;
    TDataSource source;

    explicit Fixture(int rows)
    {
        edit->setObjectName(QStringLiteral("edtFilial"));
        button->setObjectName(QStringLiteral("btnFilial"));
        cds.setData(branches(rows));
        source.setDataSet(&cds);
        // The button reaches the rows through the source, and the associate is the edit that takes
        // the focus after a pick.
        button->setDataSource(&source);
        button->setAssociate(edit);
        button->setProperty("Title", QStringLiteral("Filiais"));
    }
};

} // namespace

class TestLookupButton : public QObject
{
    Q_OBJECT

private slots:
    void click_data();
    void click();
};

// The trace column holds the handlers that ran, joined by spaces. "before(1) after(2:SP01)" means
// OnBeforePesq got its flag as true, then OnAfterPesq found the data set on row 2, code SP01.
void TestLookupButton::click_data()
{
    QTest::addColumn<bool>("ownOnClick");
    QTest::addColumn<bool>("refuse");     // OnBeforePesq sets the flag false
    QTest::addColumn<bool>("beforeFails"); // OnBeforePesq raises an error
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("answer");      // scripted pick, -1 cancel
    QTest::addColumn<QString>("emptyError");
    QTest::addColumn<QString>("trace");   // handlers run, in order
    QTest::addColumn<int>("picks");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<bool>("focusOnEdit");

    QTest::newRow("own OnClick runs alone")
        << true << false << false << true << 3 << 1 << "" << "click" << 0 << QStringList{} << false;
    QTest::newRow("row picked")
        << false << false << false << true << 3 << 2 << "" << "before(1) after(2:SP01)" << 1 << QStringList{} << true;
    // Row 0 is a real choice and must not be mistaken for a cancel, which is -1.
    QTest::newRow("first row picked")
        << false << false << false << true << 3 << 0 << "" << "before(1) after(0:0001)" << 1 << QStringList{} << true;
    // The list was shown, so picks is 1, but OnAfterPesq doesn't run and the focus stays away from
    // the edit.
    QTest::newRow("pick cancelled")
        << false << false << false << true << 3 << -1 << "" << "before(1)" << 1 << QStringList{} << false;
    QTest::newRow("before refuses")
        << false << true << false << true << 3 << 1 << "" << "before(1)" << 0 << QStringList{} << false;
    QTest::newRow("before raises an error")
        << false << false << true << true << 3 << 1 << "" << "before(1)" << 0
        << QStringList{"Informe a companhia antes da filial."} << false;
    // OnBeforePesq runs before the check for rows, so it appears in the trace although no list is
    // shown.
    QTest::newRow("no rows: the button's text")
        << false << false << false << true << 0 << 0 << "Não há filiais cadastradas." << "before(1)" << 0
        << QStringList{"Não há filiais cadastradas."} << false;
    QTest::newRow("no rows: the default text")
        << false << false << false << true << 0 << 0 << "" << "before(1)" << 0
        << QStringList{"Não há registros para escolher."} << false;
    QTest::newRow("disabled button does nothing")
        << false << false << false << false << 3 << 1 << "" << "" << 0 << QStringList{} << false;
}

void TestLookupButton::click()
{
    QFETCH(bool, ownOnClick);
    QFETCH(bool, refuse);
    QFETCH(bool, beforeFails);
    QFETCH(bool, enabled);
    QFETCH(int, rows);
    QFETCH(int, answer);
    QFETCH(QString, emptyError);
    QFETCH(QString, trace);
    QFETCH(int, picks);
    QFETCH(QStringList, errors);
    QFETCH(bool, focusOnEdit);

    ScriptedInteraction user;
    // The answer is prepared even for rows where no list should open; there the pick count of 0
    // proves it was not asked for.
    user.answerPickOne(answer);
    Fixture f(rows);
    f.button->setProperty("EmptyError", emptyError);
    f.button->setEnabled(enabled);
    // TScreen is one instance for the whole run, so a control left active earlier could spoil the
    // focus check at the end.
    TScreen::instance().setActiveControl(nullptr);
    // The count runs on across data rows, so only its growth during this click is compared.
    const int reported = TApplication::exceptionCount();

    QStringList ran;
    // The handler is set only for the row that needs it, because having an OnClick is what makes
    // the button skip the before, pick and after sequence.
    if (ownOnClick)
        f.button->OnClick.set([&](QObject *s) {
            // In a lambda, a failed QCOMPARE leaves only the handler. The test is marked as
            // failed, but the click carries on.
            QCOMPARE(s, f.button);
            ran << QStringLiteral("click");
        });
    f.button->OnBeforePesq.set([&](QObject *s, bool *proceed) {
        QCOMPARE(s, f.button);
        ran << QStringLiteral("before(%1)").arg(*proceed); // comes in true
        if (refuse)
            *proceed = false;
        if (beforeFails)
            throw Exception(QStringLiteral("Informe a companhia antes da filial."));
    });
    // The data set already stands on the picked row here, and RecNo() counts from 0: answer 2
    // gives "after(2:SP01)".
    f.button->OnAfterPesq.set([&](QObject *) {
        ran << QStringLiteral("after(%1:%2)").arg(f.cds.RecNo()).arg(f.cds.value(f.cds.RecNo(), 0).toString());
    });

    f.button->click();

    QCOMPARE(ran.join(QLatin1Char(' ')), trace);
    QCOMPARE(user.pickOneCalls().size(), picks);
    // The list of calls is empty when no pick was made, and first() must not be called on an empty
    // list.
    if (picks) {
        QCOMPARE(user.pickOneCalls().first().title, QStringLiteral("Filiais"));
        QCOMPARE(user.pickOneCalls().first().model, &f.source);
    }
    QCOMPARE(user.errorTexts(), errors);
    // Compared as a yes or no, so focus that moves to the edit when it should not fails as well.
    QCOMPARE(TScreen::instance().ActiveControl() == f.edit, focusOnEdit);
    // Only an unexpected error is a report; "no rows" is the silent abort after its message.
    QCOMPARE(TApplication::exceptionCount() - reported, beforeFails ? 1 : 0);
}

QTEST_MAIN(TestLookupButton)
#include "tst_lookupbutton.moc"
