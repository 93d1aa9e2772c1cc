/*
 * Checks which user actions empty the picked companies and schedules, held in the shared texts
 * stComp and stPrograma, and how the screen tells the user. A table pairs each action with its
 * setup and the outcome expected for both picks, and one test runs every entry from empty and from
 * filled picks. Other tests follow the visible summary of a pick and the radios after a change of
 * branch. Setup must come before the picks are set, since the setup clicks can empty them.
 */
#include "screenfixture.h"

#include "components/tdatebox.h"
#include "components/tlookupbutton.h"
#include "core/selectiontext.h"
#include "vcl/stdctrls.h"
#include "vcl/tmaskedit.h"

#include <QLabel>

#include <functional>

namespace {

// Two companies and one schedule, so the notices can be checked for 2 companhias and 1
// programação. The schedule key is ten places of schedule number and four of company: number 7 of
// company 0001.
const QString filledComp = kdr::SelectionText::encode({QStringLiteral("0001"), QStringLiteral("0003")});
const QString filledProg = kdr::SelectionText::encode({QStringLiteral("00000000070001")});
const QString otherComp = kdr::SelectionText::encode({QStringLiteral("0002")});

// Kept expects the text set before the action, Cleared an empty one, Picked otherComp. Picked is
// understood for the companies; for the schedules every rule but Kept expects empty.
enum Rule { Kept, Cleared, Picked };

using Step = std::function<void(TfrmProgrServ *, kdr::ScriptedInteraction &)>;

// arrange may be null and is then skipped. The name is more than a title: clearing() compares it
// to single out the event that raises no notice.
struct Event
{
    const char *name;
    Step arrange; // radios and boxes as the event needs them, before the texts are set
    Step act;
    Rule comp;
    Rule prog;
};

const QList<Event> &events()
{
    // Built once, so the row numbers from clearing_data() stay good for the whole run. For the
    // schedules, ticking a situation keeps them and unticking one empties them. Pendente is ticked
    // on opening, so its tick event first unticks it.
    static const QList<Event> list{
        {"rdbTComp click", [](TfrmProgrServ *s, auto &) { s->rdbLComp->click(); },
         [](TfrmProgrServ *s, auto &) { s->rdbTComp->click(); }, Cleared, Cleared},
        {"rdbLComp click", nullptr, [](TfrmProgrServ *s, auto &) { s->rdbLComp->click(); }, Kept, Cleared},
        {"company picker, changed pick", [](TfrmProgrServ *s, auto &) { s->rdbLComp->click(); },
         [](TfrmProgrServ *s, kdr::ScriptedInteraction &u) {
             u.answerPickList({QStringLiteral("0002")});
             s->btnComp->Click();
         },
         Picked, Cleared},
        {"company picker, same pick", [](TfrmProgrServ *s, auto &) { s->rdbLComp->click(); },
         [](TfrmProgrServ *s, kdr::ScriptedInteraction &u) {
             // Decoded at click time, so the same pick is answered in both runs: nothing from
             // empty, 0001 and 0003 from filled.
             u.answerPickList(kdr::SelectionText::decode(stComp));
             s->btnComp->Click();
         },
         Kept, Kept},
        {"company picker, cancelled", [](TfrmProgrServ *s, auto &) { s->rdbLComp->click(); },
         [](TfrmProgrServ *s, kdr::ScriptedInteraction &u) {
             u.cancelPickList();
             s->btnComp->Click();
         },
         Kept, Kept},
        {"rdbTProgr click", [](TfrmProgrServ *s, auto &) { s->rdbLProgr->click(); },
         [](TfrmProgrServ *s, auto &) { s->rdbTProgr->click(); }, Kept, Cleared},
        {"rdbLProgr click", nullptr, [](TfrmProgrServ *s, auto &) { s->rdbLProgr->click(); }, Kept, Kept},
        {"tick Cancelado", nullptr, [](TfrmProgrServ *s, auto &) { s->chkCancelado->click(); }, Kept, Kept},
        {"tick Mapa Gerado", nullptr, [](TfrmProgrServ *s, auto &) { s->chkGerado->click(); }, Kept, Kept},
        {"tick Pendente", [](TfrmProgrServ *s, auto &) { s->chkPendente->setChecked(false); },
         [](TfrmProgrServ *s, auto &) { s->chkPendente->click(); }, Kept, Kept},
        {"untick Pendente", nullptr, [](TfrmProgrServ *s, auto &) { s->chkPendente->click(); }, Kept, Cleared},
        {"untick Cancelado", [](TfrmProgrServ *s, auto &) { s->chkCancelado->setChecked(true); },
         [](TfrmProgrServ *s, auto &) { s->chkCancelado->click(); }, Kept, Cleared},
        {"untick Mapa Gerado", [](TfrmProgrServ *s, auto &) { s->chkGerado->setChecked(true); },
         [](TfrmProgrServ *s, auto &) { s->chkGerado->click(); }, Kept, Cleared},
        {"change of the from date", nullptr,
         [](TfrmProgrServ *s, auto &) { s->dteDe->setText(QStringLiteral("01/12/2026")); }, Kept, Cleared},
        {"change of the to date", nullptr,
         [](TfrmProgrServ *s, auto &) { s->dteAte->setText(QStringLiteral("31/12/2026")); }, Kept, Cleared},
        {"change of branch", nullptr,
         [](TfrmProgrServ *s, auto &) { s->edtCodFilial->setText(QStringLiteral("0012")); }, Cleared, Cleared},
    };
    return list;
}

} // namespace

// Which user actions forget the picked companies (stComp) and schedules (stPrograma).
class TestScreenClearing : public QObject
{
    Q_OBJECT
private slots:
    void clearing_data();
    void clearing();
    void branchChangeRadios_data();
    void branchChangeRadios();
    void picksSeen();
};

void TestScreenClearing::clearing_data()
{
    QTest::addColumn<int>("event");
    QTest::addColumn<bool>("filled");
    for (int i = 0; i < events().size(); ++i) {
        QTest::addRow("%s, from empty", events().at(i).name) << i << false;
        QTest::addRow("%s, from filled", events().at(i).name) << i << true;
    }
}

// Runs one event from the table. With the changed company pick from filled, 0001 and 0003 give way
// to 0002 and the schedules end empty; the notice then names the schedules but not the companies,
// since those were replaced and not emptied.
void TestScreenClearing::clearing()
{
    QFETCH(int, event);
    QFETCH(bool, filled);
    const Event &e = events().at(event);
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    if (e.arrange)
        e.arrange(s, f.user);
    const QString comp = filled ? filledComp : QString();
    const QString prog = filled ? filledProg : QString();
    stComp = comp;
    stPrograma = prog;
    e.act(s, f.user);
    QVERIFY2(f.user.errors().isEmpty(), qPrintable(f.user.lastError()));
    // A leftover answer would mean the picker was never asked, and a Kept result would then prove
    // nothing.
    QCOMPARE(f.user.pendingAnswers(), 0);
    const QString expectedComp = e.comp == Kept ? comp : e.comp == Cleared ? QString() : otherComp;
    QCOMPARE(stComp, expectedComp);
    QCOMPARE(stPrograma, e.prog == Kept ? prog : QString());

    // A pick a filter change emptied is told, once, in the status area; the user's own
    // "Todas" of Programação is no news.
    const bool compUndone = !comp.isEmpty() && stComp.isEmpty();
    const bool progUndone = !prog.isEmpty() && stPrograma.isEmpty();
    const bool told = (compUndone || progUndone) && QByteArray(e.name) != "rdbTProgr click";
    // One action gives one notice even when it empties both picks, as a change of branch does.
    QCOMPARE(f.user.notices().size(), told ? 1 : 0);
    if (told) {
        const QString notice = f.user.notices().first().text;
        QCOMPARE(notice.contains(QStringLiteral("2 companhias")), compUndone);
        QCOMPARE(notice.contains(QStringLiteral("1 programação")), progUndone);
        QVERIFY2(notice.contains(QStringLiteral(" porque ")), qPrintable(notice));
    }
    // The buttons say what is picked now.
    QCOMPARE(s->btnComp->pickSummary().isEmpty(), stComp.isEmpty());
    QCOMPARE(s->btnProgr->pickSummary().isEmpty(), stPrograma.isEmpty());
}

void TestScreenClearing::picksSeen()
{
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    // The window is shown because isVisible() is false for a child of a hidden window, and the
    // brief label's visibility is part of the check.
    s->show();
    QVERIFY(f.user.notices().isEmpty());
    s->rdbLComp->click();
    f.user.answerPickList({QStringLiteral("0001"), QStringLiteral("0002")});
    s->btnComp->Click();

    const QString full = QStringLiteral("2 companhias escolhidas: TRANS, LOGIS");
    // The full text must reach the summary, the accessible description and the end of the tooltip,
    // while the label gives just the count.
    QCOMPARE(s->btnComp->pickSummary(), full);
    QCOMPARE(s->btnComp->accessibleDescription(), full);
    QVERIFY(s->btnComp->toolTip().endsWith(full));
    auto *brief = s->findChild<QLabel *>(QStringLiteral("btnCompResumo"));
    QVERIFY(brief);
    QVERIFY(brief->isVisible());
    QCOMPARE(brief->text(), QStringLiteral("2 escolhidas"));
    // Under the "Lista" it belongs to, inside its box.
    QVERIFY(brief->geometry().top() > s->rdbLComp->geometry().bottom());
    QVERIFY(s->Companhia->rect().contains(brief->geometry()));

    // A change of branch empties the pick and says which and why.
    s->edtCodFilial->setText(QStringLiteral("0012"));
    // One notice in total: choosing the companies raised none.
    QCOMPARE(f.user.notices().size(), 1);
    QCOMPARE(f.user.notices().first().text,
             QStringLiteral("A escolha de 2 companhias foi desfeita porque a filial mudou. Escolha de novo pelo botão ao "
                            "lado de Lista."));
    QVERIFY(!brief->isVisible());
    QVERIFY(s->btnComp->pickSummary().isEmpty());
    QCOMPARE(s->btnComp->toolTip(), QStringLiteral("Pesquisar"));
}

void TestScreenClearing::branchChangeRadios_data()
{
    QTest::addColumn<bool>("companyList");
    QTest::addColumn<bool>("scheduleList");
    QTest::newRow("both on Lista") << true << true;
    QTest::newRow("companies on Lista") << true << false;
    QTest::newRow("schedules on Lista") << false << true;
    QTest::newRow("both on Todas") << false << false;
}

// The branch opens as 0001, so setting 0012 is a real change. Each picker button follows its Lista
// radio: the company one keeps its state, the schedule one ends disabled whichever radio was
// chosen before.
void TestScreenClearing::branchChangeRadios()
{
    QFETCH(bool, companyList);
    QFETCH(bool, scheduleList);
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    if (companyList)
        s->rdbLComp->click();
    if (scheduleList)
        s->rdbLProgr->click();
    s->edtCodFilial->setText(QStringLiteral("0012"));
    // The company choice stays as it was; the schedule choice returns to all schedules.
    QCOMPARE(s->rdbLComp->isChecked(), companyList);
    QCOMPARE(s->rdbTComp->isChecked(), !companyList);
    QCOMPARE(s->btnComp->isEnabled(), companyList);
    QVERIFY(s->rdbTProgr->isChecked());
    QVERIFY(!s->rdbLProgr->isChecked());
    QVERIFY(!s->btnProgr->isEnabled());
}

QTEST_MAIN(TestScreenClearing)
#include "tst_screenclearing.moc"
