#include "screenfixture.h"

#include "components/tdatebox.h"
#include "components/tdialectquery.h"
#include "components/tlookupbutton.h"
#include "core/exception.h"
#include "core/selectiontext.h"
#include "vcl/stdctrls.h"
#include "vcl/tdatasource.h"
#include "vcl/tmaskedit.h"

#include <QClipboard>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// Sorted by code because callers depend on position: one compares the list element by element with
// the lookup's rows, another turns a code into the row to pick. If the query fails the list is
// empty.
QStringList allBranchCodes()
{
    QSqlQuery q(ScreenFixture::db());
    q.exec(QStringLiteral("SELECT CDFILIAL FROM FILIAL ORDER BY CDFILIAL"));
    QStringList codes;
    while (q.next())
        codes << q.value(0).toString();
    return codes;
}

QStringList column(QAbstractItemModel *model, int c)
{
    QStringList l;
    for (int r = 0; r < model->rowCount(); ++r)
        l << model->index(r, c).data().toString();
    return l;
}

} // namespace

// The branch code box, its check on leaving and its lookup; the date boxes' check.
class TestScreenBranch : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test takes the rows for a slot from the slot of the same name ending in _data and runs it
    // once per row; branchCheckOnDatabaseFailure has no such partner and runs once.
    void branchExit_data();
    void branchExit();
    void branchCheckOnDatabaseFailure();
    void lookupListsEveryBranch_data();
    void lookupListsEveryBranch();
    void lookupPick_data();
    void lookupPick();
    void codeInputRule_data();
    void codeInputRule();
    void dateExit_data();
    void dateExit();
    void closingWithARefusedDateInItsBox_data();
    void closingWithARefusedDateInItsBox();
};

void TestScreenBranch::branchExit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("nameOf"); // the branch whose name the name box shows after
    QTest::addColumn<QString>("error");
    // A blank box is accepted and stays blank, while the name box keeps the name of 0001, the
    // branch the screen opens with.
    QTest::newRow("blank") << "" << "" << "0001" << "";
    QTest::newRow("short registered code") << "1" << "0001" << "0001" << "";
    // Short codes are filled with zeros on the left to four characters, so 12 becomes 0012. Unlike
    // the row for 1, this one also proves that the name changes.
    QTest::newRow("short registered code of two digits") << "12" << "0012" << "0012" << "";
    QTest::newRow("four-character registered code") << "0105" << "0105" << "0105" << "";
    QTest::newRow("registered code with letters, in small letters") << "sp01" << "SP01" << "SP01" << "";
    QTest::newRow("unregistered code") << "9999" << "9999" << "0001" << "Filial não cadastrada.";
    // The zeros are added even to a code that is then refused: 77 stays in the box as 0077, beside
    // the old name.
    QTest::newRow("unregistered short code") << "77" << "0077" << "0001" << "Filial não cadastrada.";
}

void TestScreenBranch::branchExit()
{
    QFETCH(QString, typed);
    QFETCH(QString, code);
    QFETCH(QString, nameOf);
    QFETCH(QString, error);
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    // The refused rows expect this name to survive, so it has to be there before the box is
    // touched.
    QCOMPARE(s->edtNameFilial->text(), ScreenFixture::branchName(QStringLiteral("0001")));
    s->edtCodFilial->setText(typed);
    // The user left the box for the date box.
    kdr::SetFocus(s->dteDe);
    // Focus is recorded while the message is up, since by the time OnExit returns it has already
    // moved back to the code box.
    QWidget *activeAtMessage = nullptr;
    f.user.onError([&](const kdr::ScriptedInteraction::ShownError &e) { activeAtMessage = e.activeControl; });
    s->edtCodFilial->OnExit(s->edtCodFilial);

    QCOMPARE(s->edtCodFilial->text(), code);
    QCOMPARE(s->edtNameFilial->text(), ScreenFixture::branchName(nameOf));
    // Comparing whole lists also catches a message shown twice.
    QCOMPARE(f.user.errorTexts(), error.isEmpty() ? QStringList() : QStringList{error});
    if (!error.isEmpty()) {
        // The message is shown first, then the focus goes back to the code box.
        QCOMPARE(activeAtMessage, static_cast<QWidget *>(s->dteDe));
        QCOMPARE(kdr::Screen()->ActiveControl(), static_cast<QWidget *>(s->edtCodFilial));
    }
}

void TestScreenBranch::branchCheckOnDatabaseFailure()
{
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    s->edtCodFilial->setText(QStringLiteral("12"));
    kdr::SetFocus(s->dteDe);
    // Closed only after the screen is open, so that the failure falls in the branch check and not
    // in the opening.
    kdr::TSharedDb::instance().close();
    bool thrown = false;
    QString message;
    try {
        s->Vd_Filial(false);
    } catch (const kdr::EAbort &) {
    } catch (const kdr::Exception &e) {
        // Reached only by a real error: an EAbort is caught by the earlier handler and leaves
        // thrown false, which fails the test.
        thrown = true;
        message = e.message();
    }
    // Reopened before the checks, because a failing QVERIFY returns at once and would leave the
    // shared connection closed for later tests.
    kdr::TSharedDb::instance().open(ScreenFixture::settings());
    QVERIFY2(thrown, "a database failure must pass on to the caller");
    QVERIFY(!message.isEmpty());
    QCOMPARE(kdr::Screen()->ActiveControl(), static_cast<QWidget *>(s->edtCodFilial));
    QCOMPARE(s->edtNameFilial->text(), ScreenFixture::branchName(QStringLiteral("0001")));
    // Through the event, the error reaches the user once.
    kdr::TSharedDb::instance().close();
    s->edtCodFilial->OnExit(s->edtCodFilial);
    kdr::TSharedDb::instance().open(ScreenFixture::settings());
    // The exception caught by hand above was never shown, so the single error counted here comes
    // from OnExit.
    QCOMPARE(f.user.errors().size(), 1);
}

void TestScreenBranch::lookupListsEveryBranch_data()
{
    // The box content must not narrow the list: the three rows expect the same full set of codes.
    QTest::addColumn<QString>("inBox");
    QTest::newRow("box holds a registered branch") << "0012";
    QTest::newRow("box empty") << "";
    QTest::newRow("box holds an unregistered code") << "9999";
}

void TestScreenBranch::lookupListsEveryBranch()
{
    QFETCH(QString, inBox);
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    s->edtCodFilial->setText(inBox);
    f.user.cancelPickOne();
    s->btnFilial->Click();
    QCOMPARE(f.user.pickOneCalls().size(), 1);
    const auto &call = f.user.pickOneCalls().first();
    QCOMPARE(call.title, QStringLiteral("Filial"));
    const int codeColumn = s->dtsFilial->columnOf(QStringLiteral("CDFILIAL"));
    QVERIFY(codeColumn >= 0);
    QCOMPARE(column(call.model, codeColumn), allBranchCodes());
    // Cancelled: nothing changes.
    QCOMPARE(s->edtCodFilial->text(), inBox);
}

void TestScreenBranch::lookupPick_data()
{
    QTest::addColumn<QString>("picked");
    QTest::addColumn<bool>("selectionsKept");
    // Moving to another branch empties the company and schedule selections; picking the branch
    // already there keeps them.
    QTest::newRow("another branch") << "0047" << false;
    QTest::newRow("the branch already in the box") << "0001" << true;
}

void TestScreenBranch::lookupPick()
{
    QFETCH(QString, picked);
    QFETCH(bool, selectionsKept);
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    s->rdbLComp->click();
    s->rdbLProgr->click();
    const QString comp = kdr::SelectionText::encode({QStringLiteral("0002")});
    const QString prog = kdr::SelectionText::encode({QStringLiteral("00000000010002")});
    stComp = comp;
    stPrograma = prog;
    // The scripted answer is a row number, valid because the lookup lists the codes in the same
    // order as allBranchCodes.
    f.user.answerPickOne(allBranchCodes().indexOf(picked));
    s->btnFilial->Click();
    QVERIFY2(f.user.errors().isEmpty(), qPrintable(f.user.lastError()));
    QCOMPARE(s->edtCodFilial->text(), picked);
    QCOMPARE(s->edtNameFilial->text(), ScreenFixture::branchName(picked));
    QCOMPARE(stComp, selectionsKept ? comp : QString());
    QCOMPARE(stPrograma, selectionsKept ? prog : QString());
    QCOMPARE(s->rdbLProgr->isChecked(), selectionsKept);
    QCOMPARE(kdr::Screen()->ActiveControl(), static_cast<QWidget *>(s->edtCodFilial));
}

void TestScreenBranch::codeInputRule_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // The hyphen is dropped, letters become capitals and the text stops at four characters: ab-1c9
    // gives AB1C and the 9 is lost.
    QTest::newRow("typed") << "type" << "ab-1c9" << "AB1C";
    QTest::newRow("pasted") << "paste" << "ab-1c9" << "AB1C";
    QTest::newRow("set by code") << "set" << "ab-1c9" << "AB1C";
    // Spaces are dropped too, and 01X stays at three characters because zeros are added on exit,
    // not on input.
    QTest::newRow("typed with spaces") << "type" << " 0 1x" << "01X";
}

void TestScreenBranch::codeInputRule()
{
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    kdr::TMaskEdit *box = s->edtCodFilial;
    // The box opens holding 0001, which would otherwise mix with what is typed or pasted.
    box->clear();
    if (how == QLatin1String("type")) {
        QVERIFY(QTest::qWaitForWindowExposed(s));
        box->setFocus();
        QTest::keyClicks(box, input);
    } else if (how == QLatin1String("paste")) {
        QGuiApplication::clipboard()->setText(input);
        // Reading the text back tells a platform without a working clipboard from a paste that
        // went wrong.
        if (QGuiApplication::clipboard()->text() != input)
            QSKIP("no clipboard on this platform");
        box->paste();
    } else {
        box->setText(input);
    }
    QCOMPARE(box->text(), expected);
}

void TestScreenBranch::dateExit_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    const QString tail = QStringLiteral(" não é uma data válida.");
    for (const char *box : {"dteDe", "dteAte"}) {
        // Adds a row named after box and case, fills in the box column and returns the row, so the
        // calls below supply just text and error.
        auto row = [box](const char *name) -> QTestData & {
            return QTest::addRow("%s: %s", box, name) << QString::fromLatin1(box);
        };
        row("empty") << "" << "";
        row("blank") << "   " << "";
        // Dates count in days from 30/12/1899 as zero, so this is day 1, the earliest one
        // accepted.
        row("first day with a value") << "31/12/1899" << "";
        row("day of value zero") << "30/12/1899" << QStringLiteral("\"30/12/1899\"") + tail;
        row("earlier day") << "01/01/1800" << QStringLiteral("\"01/01/1800\"") + tail;
        // Text that cannot be read as a date falls back to day zero, which is why the message
        // quotes 30/12/1899 and not what was typed.
        row("text that is no date") << "99/99/9999" << QStringLiteral("\"30/12/1899\"") + tail;
        row("ordinary date") << "18/12/2026" << "";
    }
}

void TestScreenBranch::dateExit()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, error);
    ScreenFixture f;
    TfrmProgrServ *s = f.open();
    auto *date = qobject_cast<kdr::TDateBox *>(s->component(box));
    QVERIFY(date);
    date->setText(text);
    kdr::SetFocus(s->chkPendente);
    QWidget *activeAtMessage = nullptr;
    f.user.onError([&](const kdr::ScriptedInteraction::ShownError &e) { activeAtMessage = e.activeControl; });
    date->OnExit(date);
    QCOMPARE(f.user.errorTexts(), error.isEmpty() ? QStringList() : QStringList{error});
    // Here the focus is back in the box before the message appears, the reverse of the branch
    // check.
    if (!error.isEmpty())
        QCOMPARE(activeAtMessage, static_cast<QWidget *>(date));
}

void TestScreenBranch::closingWithARefusedDateInItsBox_data()
{
    QTest::addColumn<QString>("box");
    QTest::newRow("from date") << "dteDe";
    QTest::newRow("to date") << "dteAte";
}

// The screen in a window of an MDI area, as the host shows it, is closed (by its button, or by
// the host quitting) with the focus in a box holding a date its check refused: the screen goes
// away without the message again, and nothing of it stays behind.
void TestScreenBranch::closingWithARefusedDateInItsBox()
{
    QFETCH(QString, box);
    QMdiArea area;
    area.resize(1000, 700);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // Set before the screen is opened, so that the form is placed in a subwindow; the frame check
    // below confirms it.
    kdr::Application()->setFormHost([&area](kdr::TForm *form) { form->setSubWindow(area.addSubWindow(form)); });
    ScreenFixture f;
    // QPointer turns null when the form is deleted, which is how the end of the test sees that it
    // is gone.
    QPointer<TfrmProgrServ> s = f.open();
    QVERIFY(s && s->frame() != s.data());
    auto *date = qobject_cast<kdr::TDateBox *>(s->component(box));
    date->setText(QStringLiteral("99/99/9999"));
    kdr::SetFocus(date);
    QVERIFY(date->hasFocus());
    // The box refuses it when the user leaves it...
    kdr::SetFocus(s->chkPendente);
    QCOMPARE(f.user.errorTexts(), QStringList{QStringLiteral("\"30/12/1899\" não é uma data válida.")});
    QVERIFY(date->hasFocus());

    // ... but not when the screen closes.
    s->Close();
    // Carries out pending deleteLater calls now, as no event loop runs between Close and the
    // checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Still the one message from leaving the box; closing added none.
    QCOMPARE(f.user.errorTexts().size(), 1);
    QVERIFY(!s);
    QVERIFY(area.subWindowList().isEmpty());
    // The host function refers to the local area, so it must not outlive this test.
    kdr::Application()->setFormHost({});
}

QTEST_MAIN(TestScreenBranch)
#include "tst_screenbranch.moc"
