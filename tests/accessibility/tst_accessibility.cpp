// The screen by keyboard and for assistive technology: the tab chain follows the definition's
// tab order, every visible control has a name, and each lookup opens from the control it
// serves with F2 or Alt+Down, as a keyboard user would open it.
#include "../screen/screenfixture.h"

#include "../appserver/serverprocess.h"
#include "components/tlookupbutton.h"
#include "components/tdatebox.h"
#include "vcl/extctrls.h"
#include "vcl/stdctrls.h"
#include "vcl/tmaskedit.h"

#include <QAccessible>
#include <QApplication>
#include <QTemporaryDir>

namespace {

// Sends Tab to whichever widget holds the focus and notes its object name before each press, so
// the list is the order a keyboard user meets, starting with the start widget itself.
QStringList tabChain(QWidget *start)
{
    start->setFocus(Qt::TabFocusReason);
    QStringList names;
    // The bound ends the walk when the focus circles without passing the start again; the list
    // then holds 60 names and can't match an expected chain of 17.
    for (int i = 0; i < 60; ++i) {
        QWidget *w = QApplication::focusWidget();
        // On the first pass the focus is on the start by design, so only a later return to it
        // counts as the full circle; losing the focus altogether ends the walk too.
        if (!w || (i > 0 && w == start))
            break;
        names << w->objectName();
        QTest::keyClick(w, Qt::Key_Tab);
    }
    return names;
}

// A widget without an accessible interface gives an empty name, which the callers treat like a
// missing one.
QString accessibleName(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

} // namespace

// One application server, started once, serves the whole run, while each test function, and each
// data row, opens a new screen through its own ScreenFixture.
class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots and skips them when it fails. The log directory is
    // checked first because the server's log goes there.
    void initTestCase()
    {
        QVERIFY(m_logs.isValid());
        QString failure;
        QVERIFY2(m_server.start(ScreenFixture::databasePath(), m_logs.filePath(QStringLiteral("server.log")), {}, &failure),
                 qPrintable(failure));
    }

    void tabChainFollowsTabOrder()
    {
        ScreenFixture f;
        TfrmProgrServ *form = show(f);
        // Within grbDadosRel by TabOrder: the four group boxes, the report panel, the code box
        // last; the disabled name box and the lookup buttons take no focus.
        const QStringList expected{
            "btnVisualizar", "btnImprimir", "btnPdf", "btnCsv", "btnXlsx",
            "rdbTComp", "rdbLComp", "dteDe", "dteAte", "chkPendente", "chkCancelado", "chkGerado",
            "rdbTProgr", "rdbLProgr", "cbbReportNames", "btnExecutar", "edtCodFilial",
        };
        QCOMPARE(tabChain(widget(form, "btnVisualizar")), expected);
    }

    void radiosAndChecksByKeys()
    {
        ScreenFixture f;
        TfrmProgrServ *form = show(f);
        form->rdbTComp->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->rdbTComp, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), form->rdbLComp);
        // Down is only asked to move the focus; Space must then leave the radio ticked, and that
        // choice must enable the company lookup button.
        QTest::keyClick(form->rdbLComp, Qt::Key_Space);
        QVERIFY(form->rdbLComp->isChecked());
        QVERIFY(form->btnComp->isEnabled());
        QTest::keyClick(form->chkCancelado, Qt::Key_Space);
        QVERIFY(form->chkCancelado->isChecked());
    }

    void everyVisibleControlIsNamed()
    {
        ScreenFixture f;
        TfrmProgrServ *form = show(f);
        QStringList nameless;
        // findChildren also returns the inner widgets of composite controls; comparing with the
        // form's component of that name drops them. Nameless controls are gathered rather than
        // failing at the first, so the failure message lists them together.
        for (QWidget *w : form->findChildren<QWidget *>()) {
            // Bevels and panels only draw or hold; they are no control.
            if (form->component(w->objectName()) != w || !w->isVisible() || qobject_cast<kdr::TBevel *>(w)
                || qobject_cast<kdr::TPanel *>(w) || w->objectName() == QLatin1String("grbDadosRel"))
                continue;
            if (accessibleName(w).trimmed().isEmpty())
                nameless << w->objectName();
        }
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QLatin1String(", "))));
    }

    // The names are compared exactly, accents included. The disabled box and the lookup buttons
    // are out of the tab chain but still need a name, as assistive technology can reach them by
    // other means.
    void namesFromTheLabels_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("branch code box") << "edtCodFilial" << "Filial";
        QTest::newRow("disabled branch name box") << "edtNameFilial" << "Nome da filial";
        QTest::newRow("start date") << "dteDe" << "De";
        QTest::newRow("end date") << "dteAte" << "Ate";
        QTest::newRow("branch lookup") << "btnFilial" << "Pesquisar Filial";
        QTest::newRow("company lookup") << "btnComp" << "Pesquisar Companhia";
        QTest::newRow("schedule lookup") << "btnProgr" << "Pesquisar Programação";
        QTest::newRow("report list") << "cbbReportNames" << "Relatório";
        QTest::newRow("captioned radio") << "rdbLComp" << "Lista";
        QTest::newRow("button mnemonic left out") << "btnVisualizar" << "Visualizar";
    }

    void namesFromTheLabels()
    {
        QFETCH(QString, control);
        ScreenFixture f;
        TfrmProgrServ *form = show(f);
        auto *w = qobject_cast<QWidget *>(form->component(control));
        QVERIFY(w);
        QTEST(accessibleName(w), "name");
    }

    void lookupFromKeyboard_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("chooseList");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("picker"); // "one", "list" or "" (none opens)
        QTest::addColumn<QString>("title");
        const int alt = int(Qt::AltModifier), none = int(Qt::NoModifier);
        QTest::newRow("branch code box, F2") << "edtCodFilial" << false << int(Qt::Key_F2) << none << "one" << "Filial";
        QTest::newRow("branch code box, Alt+Down")
            << "edtCodFilial" << false << int(Qt::Key_Down) << alt << "one" << "Filial";
        QTest::newRow("company list radio, F2") << "rdbLComp" << true << int(Qt::Key_F2) << none << "list" << "Companhia";
        QTest::newRow("company list radio, Alt+Down")
            << "rdbLComp" << true << int(Qt::Key_Down) << alt << "list" << "Companhia";
        QTest::newRow("schedule list radio, F2")
            << "rdbLProgr" << true << int(Qt::Key_F2) << none << "list" << "Programação";
        // The last two rows expect no picker: here the list radio is not ticked first, and below
        // Down comes without Alt.
        QTest::newRow("company radio while all companies count")
            << "rdbLComp" << false << int(Qt::Key_F2) << none << "" << "";
        QTest::newRow("plain Down on the code box") << "edtCodFilial" << false << int(Qt::Key_Down) << none << "" << "";
    }

    void lookupFromKeyboard()
    {
        QFETCH(QString, control);
        QFETCH(bool, chooseList);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, picker);
        QFETCH(QString, title);
        ScreenFixture f;
        // The port is known only once the server runs, and it is set before the screen opens so
        // that any connection the screen makes finds it.
        kdr::HostContext::current().serverPort = m_server.port();
        TfrmProgrServ *form = show(f);
        // Both dates go in before the radio is ticked, since a change of period may empty what is
        // picked.
        form->dteDe->setText(QStringLiteral("01/11/2026"));
        form->dteAte->setText(QStringLiteral("31/12/2026"));
        auto *w = qobject_cast<QWidget *>(form->component(control));
        QVERIFY(w);
        if (chooseList)
            QTest::keyClick(w, Qt::Key_Space); // ticks the radio, as a user moving onto it would
        w->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Errors are checked before the counts, so a failed lookup shows its own text instead of a
        // bare 0 against 1.
        QVERIFY2(f.user.errorTexts().isEmpty(), qPrintable(f.user.errorTexts().join(QLatin1Char('\n'))));
        // Both counts are checked in every row, so the wrong kind of picker fails too: "one" needs
        // 1 and 0, "list" 0 and 1, an empty picker 0 and 0.
        QCOMPARE(f.user.pickOneCalls().size(), picker == QLatin1String("one") ? 1 : 0);
        QCOMPARE(f.user.pickListCalls().size(), picker == QLatin1String("list") ? 1 : 0);
        if (picker == QLatin1String("one"))
            QCOMPARE(f.user.pickOneCalls().first().title, title);
        if (picker == QLatin1String("list")) {
            QVERIFY2(f.user.pickListCalls().first().title.contains(title), qPrintable(f.user.pickListCalls().first().title));
            QVERIFY(f.user.pickListCalls().first().rowCount > 0);
        }
    }

private:
    // Null when the form has no component of that name or it is not a widget, so tabChain needs a
    // name that exists.
    static QWidget *widget(TfrmProgrServ *form, const char *name)
    {
        return qobject_cast<QWidget *>(form->component(QString::fromLatin1(name)));
    }

    // Focus is reported only within the active window, so the form is shown and activated before
    // any key is sent. A window that stays inactive only gives a warning; the calling test goes on
    // and its own checks decide.
    TfrmProgrServ *show(ScreenFixture &f)
    {
        TfrmProgrServ *form = f.open();
        form->show();
        form->activateWindow();
        QApplication::setActiveWindow(form);
        if (!QTest::qWaitForWindowActive(form))
            qWarning("the screen's window did not become active");
        return form;
    }

    // Declared before the server, hence destroyed after it: the log directory outlasts the server
    // object that writes there.
    QTemporaryDir m_logs;
    ServerProcess m_server;
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
