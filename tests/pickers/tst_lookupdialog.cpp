/*
 * Drives the lookup dialog with key and mouse events over the seven rows of makeAwkwardModel and
 * checks which row it reports. Each _data function fills the table that the test of the same name
 * runs through, one row at a time. The tests build a model and a dialog, narrow the list through
 * the dialog's line edit, then confirm or cancel. The number compared is a row of the source
 * model, so it differs from the position in the filtered list.
 */
#include "pickers/lookupdialog.h"

#include "pickerfixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

using kdr::LookupDialog;

class TestLookupDialog : public QObject
{
    Q_OBJECT

private slots:
    void keyboard_data();
    void keyboard();
    void doubleClickPicks();
    void nothingShownSaysWhy();
    void pickRowStatic_data();
    void pickRowStatic();
};

void TestLookupDialog::keyboard_data()
{
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("row");

    {
        QTestEventList e;
        e.addKeyClick(Qt::Key_Return);
        QTest::newRow("enter picks the first row") << e << true << 0;
    }
    {
        QTestEventList e;
        // "paulo" is held by source rows 2 (São Paulo Centro) and 5 (Paulo Afonso), so Return must
        // report 2, the first one shown.
        e.addKeyClicks("paulo");
        e.addKeyClick(Qt::Key_Return);
        QTest::newRow("filter then enter picks the first match") << e << true << 2;
    }
    {
        QTestEventList e;
        e.addKeyClicks("PAULO");
        // The filter keeps the focus here, yet Down must move the list's current row from source
        // row 2 to 5.
        e.addKeyClick(Qt::Key_Down);
        e.addKeyClick(Qt::Key_Enter);
        QTest::newRow("down in the filter moves to the next match") << e << true << 5;
    }
    {
        QTestEventList e;
        e.addKeyClick(Qt::Key_Tab);
        e.addKeyClicks("recife");
        e.addKeyClick(Qt::Key_Return);
        QTest::newRow("typing in the list filters it") << e << true << 4;
    }
    {
        QTestEventList e;
        e.addKeyClicks("zzz");
        e.addKeyClick(Qt::Key_Backspace);
        e.addKeyClick(Qt::Key_Backspace);
        // The third Backspace empties the filter. The list had lost its current row on "zzz", so
        // one must be set again for Return to pick row 0.
        e.addKeyClick(Qt::Key_Backspace);
        e.addKeyClick(Qt::Key_Return);
        QTest::newRow("clearing a filter that matched nothing gives a row to pick again") << e << true << 0;
    }
    {
        QTestEventList e;
        e.addKeyClicks("zzz");
        // With nothing to pick, Return must leave the dialog open; the Escape after it then gives
        // the rejection expected.
        e.addKeyClick(Qt::Key_Return);
        e.addKeyClick(Qt::Key_Escape);
        QTest::newRow("enter with no match stays open, escape cancels") << e << false << -1;
    }
    {
        QTestEventList e;
        e.addKeyClick(Qt::Key_Tab);
        e.addKeyClick(Qt::Key_Escape);
        QTest::newRow("escape from the list cancels") << e << false << -1;
    }
}

void TestLookupDialog::keyboard()
{
    QFETCH(QTestEventList, keys);
    QFETCH(bool, accepted);
    QFETCH(int, row);

    QStandardItemModel *model = makeAwkwardModel(this);
    LookupDialog dialog(model, {1, 2}, "Filial", nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));

    keys.simulate(nullptr);

    // A dialog that was not closed also has result 0, the value of Rejected, so the visibility
    // check is what tells cancelled from still open.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
    if (accepted)
        QCOMPARE(dialog.pickedRow(), row);
    // The model goes before the dialog, which is still on the stack, so the dialog has to outlive
    // its model. After a failed check this line is skipped and the parent frees the model.
    delete model;
}

void TestLookupDialog::doubleClickPicks()
{
    QStandardItemModel *model = makeAwkwardModel(this);
    LookupDialog dialog(model, {1, 2}, "Filial", nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.findChild<QLineEdit *>()->setText("curitiba");

    QTableView *view = dialog.findChild<QTableView *>();
    // "curitiba" leaves source rows 0 and 6; row 1 of the view's model is the second of them,
    // hence the 6 expected below.
    const QRect second = view->visualRect(view->model()->index(1, 1));
    // A real double click arrives as a click and then the double-click event.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second.center());

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.pickedRow(), 6);
    delete model;
}

// A filter no row matches says so in the dialog, and the line goes once rows show again.
void TestLookupDialog::nothingShownSaysWhy()
{
    QStandardItemModel *model = makeAwkwardModel(this);
    LookupDialog dialog(model, {1, 2}, "Filial", nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Visibility is tested as well as text, because a hidden label may still hold its last
    // message. An empty string means no such line is on screen.
    const auto said = [&] {
        for (QLabel *l : dialog.findChildren<QLabel *>())
            if (l->isVisible() && l->text().startsWith(QLatin1String("Nenhuma linha")))
                return l->text();
        return QString();
    };
    QTest::keyClicks(dialog.findChild<QLineEdit *>(), "manaus");
    QCOMPARE(dialog.findChild<QTableView *>()->model()->rowCount(), 0);
    QVERIFY2(said().startsWith(QStringLiteral("Nenhuma linha contém \"manaus\"")), qPrintable(said()));
    dialog.findChild<QLineEdit *>()->setText("curitiba");
    QCOMPARE(said(), QString());
    delete model;
}

void TestLookupDialog::pickRowStatic_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("expected");

    QTest::newRow("ok returns the source row of the match") << "afonso" << true << 5;
    QTest::newRow("cancel returns -1") << "afonso" << false << -1;
}

void TestLookupDialog::pickRowStatic()
{
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QFETCH(int, expected);

    QStandardItemModel *model = makeAwkwardModel(this);
    QString title;
    // pickRow blocks in its own event loop, so the timer is armed beforehand and fires inside that
    // loop, where the modal dialog can be reached.
    QTimer::singleShot(0, this, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        title = dialog->windowTitle();
        dialog->findChild<QLineEdit *>()->setText(typed);
        QTest::keyClick(dialog, ok ? Qt::Key_Return : Qt::Key_Escape);
    });
    QCOMPARE(LookupDialog::pickRow(model, {1}, "Filial", nullptr), expected);
    QCOMPARE(title, QString("Filial"));
    delete model;
}

QTEST_MAIN(TestLookupDialog)
#include "tst_lookupdialog.moc"
