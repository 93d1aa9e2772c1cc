// The scripted user other tests rely on: it must restore what it replaced and answer
// exactly as scripted.
#include "support/scriptedinteraction.h"
#include "vcl/application.h"

#include <QPrinter>
#include <QStandardItemModel>
#include <QTest>

using namespace kdr;

// Each slot builds its own ScriptedInteraction, so no answers or records pass from one test to the
// next.
class TestScriptedInteraction : public QObject
{
    Q_OBJECT

private slots:
    void installsAndRestores();
    void answersInOrder();
    void errorRecordsFocus();
    void reportQuestionsInOrder();
};

// Nests two instances to check that each one puts back exactly what it found, not some fixed
// default.
void TestScriptedInteraction::installsAndRestores()
{
    Interaction *before = &Interaction::current();
    {
        ScriptedInteraction outer;
        QCOMPARE(&Interaction::current(), &outer);
        {
            ScriptedInteraction inner;
            QCOMPARE(&Interaction::current(), &inner);
            // Goes through current() rather than inner, which proves that the installed instance
            // is the one receiving calls.
            Interaction::current().showError(QStringLiteral("interno"));
            QCOMPARE(inner.errorTexts(), QStringList{"interno"});
        }
        QCOMPARE(&Interaction::current(), &outer);
        // The error shown while inner was installed must not have reached outer.
        QVERIFY(outer.errors().isEmpty());
    }
    QCOMPARE(&Interaction::current(), before);
}

// Queues fewer answers than there are questions, so scripted answers, scripted cancels and empty
// queues are all covered.
void TestScriptedInteraction::answersInOrder()
{
    // Column 0 holds the name and column 1 the key, which is why the pickers below pass 1 as key
    // column.
    QStandardItemModel model(0, 2);
    model.appendRow({new QStandardItem(QStringLiteral("Filial A")), new QStandardItem(QStringLiteral("0001"))});
    model.appendRow({new QStandardItem(QStringLiteral("Filial B")), new QStandardItem(QStringLiteral("SP01"))});

    ScriptedInteraction user;
    // The rows are given in reverse on purpose: the result must be SP01 before 0001, the scripted
    // order.
    user.answerPickListRows({1, 0});
    user.cancelPickList();
    user.answerPickOne(1);

    // Starts with a key marked, so that the test can tell the preselection from the answer that
    // replaces it.
    QStringList keys{"0001"};
    QVERIFY(user.pickList(&model, 1, {0, 1}, QStringLiteral("Filiais"), QStringLiteral("Nada"), keys));
    QCOMPARE(keys, (QStringList{"SP01", "0001"}));
    QVERIFY(!user.pickList(&model, 1, {0, 1}, QStringLiteral("Filiais"), QStringLiteral("Nada"), keys));
    QCOMPARE(keys, (QStringList{"SP01", "0001"})); // cancel leaves them
    QVERIFY(!user.pickList(&model, 1, {0, 1}, QStringLiteral("Filiais"), QStringLiteral("Nada"), keys)); // unscripted
    // Cancelled pickers are recorded as well: one answered, one cancelled, one with nothing
    // queued.
    QCOMPARE(user.pickListCalls().size(), 3);
    QCOMPARE(user.pickListCalls().at(0).preselected, QStringList{"0001"});
    // The second picker opened with the first one's answer, as keys was passed on unchanged.
    QCOMPARE(user.pickListCalls().at(1).preselected, (QStringList{"SP01", "0001"}));

    QCOMPARE(user.pickOne(&model, {0}, QStringLiteral("Filial")), 1);
    QCOMPARE(user.pickOne(&model, {0}, QStringLiteral("Filial")), -1); // unscripted: cancel
    QCOMPARE(user.pickOneCalls().size(), 2);
    // Shows that every queued answer was used up; one left over would mean a question was not
    // asked.
    QCOMPARE(user.pendingAnswers(), 0);
}

// Checks that the control is recorded with the error, and that the record is complete by the time
// the hook runs.
void TestScriptedInteraction::errorRecordsFocus()
{
    ScriptedInteraction user;
    QWidget edit;
    edit.setObjectName(QStringLiteral("edtFilial"));
    SetFocus(&edit);
    QString seenInHook;
    // The hook reads the name from the record itself, so it would stay empty if the hook ran
    // without the control filled in.
    user.onError([&](const ScriptedInteraction::ShownError &e) { seenInHook = e.activeControlName; });
    user.showError(QStringLiteral("Informe a filial."));
    QCOMPARE(user.errors().size(), 1);
    QCOMPARE(user.errors().first().activeControl, &edit);
    QCOMPARE(user.errors().first().activeControlName, QStringLiteral("edtFilial"));
    QCOMPARE(seenInHook, QStringLiteral("edtFilial"));
    QCOMPARE(user.lastError(), QStringLiteral("Informe a filial."));
}

// Covers the save dialog, the printer and progress, each with its own queue or flag.
void TestScriptedInteraction::reportQuestionsInOrder()
{
    ScriptedInteraction user;
    // The printer answer is queued last, yet the save dialog questions below cannot use it up.
    user.answerSaveFile(QStringLiteral("/tmp/a.csv"));
    user.cancelSaveFile();
    user.answerPrinter(QStringLiteral("/tmp/p.pdf"));
    QCOMPARE(user.chooseSaveFile(nullptr, QStringLiteral("Salvar"), QStringLiteral("R.csv"), {}), QStringLiteral("/tmp/a.csv"));
    QCOMPARE(user.chooseSaveFile(nullptr, QStringLiteral("Salvar"), QStringLiteral("R.csv"), {}), QString());
    QCOMPARE(user.chooseSaveFile(nullptr, QStringLiteral("Salvar"), QStringLiteral("R.csv"), {}), QString()); // unscripted
    // The third question had no answer left and is still counted.
    QCOMPARE(user.saveFileCalls().size(), 3);
    QCOMPARE(user.saveFileCalls().first().suggested, QStringLiteral("R.csv"));

    QPrinter printer;
    QVERIFY(user.choosePrinter(printer, nullptr, QStringLiteral("Imprimir")));
    // Accepting must set up the printer itself, since the code under test prints to whatever it is
    // given.
    QCOMPARE(printer.outputFormat(), QPrinter::PdfFormat);
    QCOMPARE(printer.outputFileName(), QStringLiteral("/tmp/p.pdf"));
    QVERIFY(!user.choosePrinter(printer, nullptr, QStringLiteral("Imprimir"))); // unscripted: refused
    QCOMPARE(user.printerCalls().size(), 2);
    QCOMPARE(user.pendingAnswers(), 0);

    // A scripted cancel answers one step only.
    user.startProgress(nullptr, QStringLiteral("Lendo..."));
    user.cancelProgress();
    QVERIFY(!user.stepProgress(QStringLiteral("1000")));
    QVERIFY(user.stepProgress(QStringLiteral("2000")));
    QVERIFY(user.inProgress());
    user.stopProgress();
    // One start and one stop balance out, which is what inProgress() compares.
    QVERIFY(!user.inProgress());
    QCOMPARE(user.progressTexts(), (QStringList{"Lendo...", "1000", "2000"}));
}

// Supplies main() with the application object that QWidget and QPrinter need. The .moc include
// below is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestScriptedInteraction)
#include "tst_scriptedinteraction.moc"
