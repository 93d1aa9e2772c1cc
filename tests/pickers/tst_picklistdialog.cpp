/*
 * Checks the check-list dialog: which rows are marked, what the filter, the sorting and the "only
 * marked" box show, and what the user is told. Tests act through the widgets found by the helpers
 * below and compare two views of the marks, the dialog's selectedKeys and the check states in the
 * list's own model. The keys come back in source row order, whatever the filter or the sorting
 * shows. Most tests use makeAwkwardModel, with the key in column 0; the pasted-list test has a
 * schedule model whose key is in column 2.
 */
#include "pickers/picklistdialog.h"
#include "vcl/accessibility.h"

#include "pickerfixture.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QTimer>

using kdr::PickListDialog;

namespace {

QTableView *listOf(const QDialog &dialog)
{
    return dialog.findChild<QTableView *>();
}

QLineEdit *filterOf(const QDialog &dialog)
{
    return dialog.findChild<QLineEdit *>();
}

// Compares the whole caption, so a changed label gives null here, and the callers use the result
// without testing it.
QPushButton *buttonOf(const QDialog &dialog, const QString &text)
{
    for (QPushButton *b : dialog.findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

QString countText(const QDialog &dialog)
{
    // The label is found by its accessible description because its text changes with each mark.
    // When there is none the empty string makes the callers' comparisons fail.
    for (QLabel *l : dialog.findChildren<QLabel *>()) {
        if (l->accessibleDescription() == QLatin1String("Quantidade marcada"))
            return l->text();
    }
    return QString();
}

// What the user sees ticked, read through the list's own model.
QStringList checkedInView(const QDialog &dialog, int keyColumn)
{
    const QAbstractItemModel *model = listOf(dialog)->model();
    QStringList keys;
    for (int row = 0; row < model->rowCount(); ++row) {
        // The check state sits in the first shown column, which differs between tests, so each
        // column is looked at. A row ticked in two columns would be listed twice and fail the
        // comparison.
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            // A cell without a check box gives an invalid value, which toInt turns into 0, the
            // same as Unchecked.
            if (index.data(Qt::CheckStateRole).toInt() == Qt::Checked)
                keys << model->index(row, keyColumn).data().toString();
        }
    }
    return keys;
}

// The texts of one column in the order the list shows them.
QStringList shownColumn(const QDialog &dialog, int column)
{
    // This is the filtered and sorted model, so rows the filter hides are absent. Columns hidden
    // in the view can still be read, which lets tests ask for the key column.
    const QAbstractItemModel *model = listOf(dialog)->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

void clickHead(const QDialog &dialog, int column)
{
    QHeaderView *header = listOf(dialog)->horizontalHeader();
    // The column is a logical index, which both section calls expect. The middle of the section is
    // clicked because a press near its edge could start a resize instead of a sort.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// The list is taken by value, so the caller's copy stays whole; the order of what remains is kept.
QStringList without(QStringList keys, const QStringList &gone)
{
    for (const QString &k : gone)
        keys.removeAll(k);
    return keys;
}

} // namespace

// QtTest runs the slots in the order declared here and takes each _data slot as the table of the
// test named before the suffix. The class holds no fields: each test builds its own model and
// dialog.
class TestPickListDialog : public QObject
{
    Q_OBJECT

private slots:
    void preselection_data();
    void preselection();
    void columns_data();
    void columns();
    void filterThenMarkShown_data();
    void filterThenMarkShown();
    void noRows();
    void pickStatic_data();
    void pickStatic();
    void keyboard_data();
    void keyboard();
    void tabOrderAndNames();
    void clickOnCheckBoxToggles();
    void marksFollowRowsInsertedAndRemoved();
    void accessibleRowsAndCount();
    void keysSayWhatTheyDid_data();
    void keysSayWhatTheyDid();
    void sortByColumnHead_data();
    void sortByColumnHead();
    void onlyMarked();
    void nothingShownSaysWhy_data();
    void nothingShownSaysWhy();
    void pastedList_data();
    void pastedList();
    void pasteKeyReadsClipboard();
};

void TestPickListDialog::preselection_data()
{
    QTest::addColumn<QStringList>("preselected");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("count");

    QTest::newRow("nothing preselected") << QStringList{} << QStringList{} << "0 de 7 marcados";
    QTest::newRow("preselected out of order come back in row order")
        << QStringList{"SP01", "0001"} << QStringList{"0001", "SP01"} << "2 de 7 marcados";
    // "9999", "0002" and the empty key have no row. The row keyed ["0002"] must not be taken for
    // 0002, since the brackets and quotes are part of its key.
    QTest::newRow("keys absent from the model are dropped")
        << QStringList{"9999", "SP01", "0002", ""} << QStringList{"SP01"} << "1 de 7 marcados";
    QTest::newRow("padded code does not mark its unpadded twin")
        << QStringList{"0001"} << QStringList{"0001"} << "1 de 7 marcados";
    QTest::newRow("keys with separator, quote and spaces survive")
        << QStringList{"[\"0002\"]", " 7 ", "x\"y", "a,b"} << QStringList{"a,b", "x\"y", " 7 ", "[\"0002\"]"}
        << "4 de 7 marcados";
    // The model's key is " 7 " with its spaces, so "7" is a different key and nothing is marked.
    QTest::newRow("trimmed key does not match a spaced one") << QStringList{"7"} << QStringList{} << "0 de 7 marcados";
}

void TestPickListDialog::preselection()
{
    QFETCH(QStringList, preselected);
    QFETCH(QStringList, expected);
    QFETCH(QString, count);

    QStandardItemModel *model = makeAwkwardModel(this);
    PickListDialog dialog(model, 0, {}, "Filiais", "Nenhuma filial", preselected);

    // The pick, the ticks in the list and the count must agree. For {"SP01", "0001"} all three
    // speak of two rows, and both lists start with 0001 because it is row 0.
    QCOMPARE(dialog.selectedKeys(), expected);
    QCOMPARE(checkedInView(dialog, 0), expected);
    QCOMPARE(countText(dialog), count);
    delete model;
}

void TestPickListDialog::columns_data()
{
    QTest::addColumn<QList<int>>("visible");
    QTest::addColumn<QList<int>>("shownInOrder");

    QTest::newRow("every column when none given") << QList<int>{} << QList<int>{0, 1, 2};
    QTest::newRow("given order kept, key column hidden") << QList<int>{2, 1} << QList<int>{2, 1};
    // The model has columns 0 to 2, so 7 and -1 are dropped, and the second 1 adds nothing: column
    // 1 alone is left.
    QTest::newRow("unknown and repeated columns ignored") << QList<int>{7, 1, -1, 1} << QList<int>{1};
}

void TestPickListDialog::columns()
{
    QFETCH(QList<int>, visible);
    QFETCH(QList<int>, shownInOrder);

    // This model lives on the stack and is declared before the dialog, so it is destroyed after it
    // and needs no delete.
    QStandardItemModel model;
    model.setColumnCount(3);
    model.appendRow({new QStandardItem("0001"), new QStandardItem("Matriz"), new QStandardItem("Curitiba")});
    PickListDialog dialog(&model, 0, visible, "Filiais", "Nenhuma filial", {"0001"});
    QTableView *view = listOf(dialog);

    QList<int> shown;
    // Walks the positions from left to right and maps each to its logical column, because a
    // reordered header keeps its logical numbers. For {2, 1} the result is the city column, then
    // the name column.
    for (int visual = 0; visual < view->horizontalHeader()->count(); ++visual) {
        const int logical = view->horizontalHeader()->logicalIndex(visual);
        if (!view->isColumnHidden(logical))
            shown << logical;
    }
    QCOMPARE(shown, shownInOrder);
    // The mark must sit in the first column the user sees, not in a hidden one.
    QCOMPARE(view->model()->index(0, shownInOrder.first()).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Also proves that the row is ticked in one column only, since checkedInView would list 0001
    // once per ticked cell.
    QCOMPARE(checkedInView(dialog, 0), QStringList{"0001"});
}

void TestPickListDialog::filterThenMarkShown_data()
{
    QTest::addColumn<QList<int>>("visible");
    QTest::addColumn<QStringList>("preselected");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("mark");
    QTest::addColumn<QStringList>("expected");

    // Leaves out column 0, so in the rows that use this list the key is hidden and the filter must
    // not look at it.
    const QList<int> nameAndCity{1, 2};
    const QStringList none;
    QTest::newRow("plain text finds accented rows")
        << nameAndCity << none << "sao" << true << QStringList{"SP01"};
    // Both sides are folded: row 3 holds "JOÃO PESSOA" and "João Pessoa", and "joão" has to find
    // it despite the capitals.
    QTest::newRow("accented text finds plain and capital rows")
        << nameAndCity << none << "joão" << true << QStringList{"a,b"};
    QTest::newRow("case is ignored") << nameAndCity << none << "MATRIZ" << true << QStringList{"0001"};
    QTest::newRow("cedilla and tilde ignored") << nameAndCity << none << "acao" << true << QStringList{"x\"y"};
    // Rows 0 and 6 hold Curitiba in the city column and not in the name, so a search of the name
    // alone would find neither.
    QTest::newRow("any shown column matches")
        << nameAndCity << none << "curitiba" << true << QStringList{"0001", "[\"0002\"]"};
    QTest::newRow("substring inside a word") << nameAndCity << none << "aulo" << true << QStringList{"SP01", " 7 "};
    QTest::newRow("hidden key column is not searched") << nameAndCity << none << "sp01" << true << QStringList{};
    QTest::newRow("key column searched when shown") << QList<int>{} << none << "sp01" << true << QStringList{"SP01"};
    // The filter shows rows 0 and 6 while row 1 is marked but hidden. The result lists all three
    // by source row: 0001, 1, ["0002"].
    QTest::newRow("marks add to the preselection the filter hides")
        << nameAndCity << QStringList{"1"} << "curitiba" << true << QStringList{"0001", "1", "[\"0002\"]"};
    QTest::newRow("no match marks nothing") << nameAndCity << QStringList{"1"} << "zzz" << true << QStringList{"1"};
    QTest::newRow("no filter marks every row") << nameAndCity << none << "" << true << allAwkwardKeys();
    // "paulo" shows rows 2 and 5, so just SP01 and " 7 " lose their marks and the five hidden rows
    // keep theirs.
    QTest::newRow("unmark spares the rows the filter hides")
        << nameAndCity << allAwkwardKeys() << "paulo" << false << without(allAwkwardKeys(), {"SP01", " 7 "});
    QTest::newRow("unmark with no filter clears all") << nameAndCity << allAwkwardKeys() << "" << false << QStringList{};
}

void TestPickListDialog::filterThenMarkShown()
{
    QFETCH(QList<int>, visible);
    QFETCH(QStringList, preselected);
    QFETCH(QString, filter);
    QFETCH(bool, mark);
    QFETCH(QStringList, expected);

    QStandardItemModel *model = makeAwkwardModel(this);
    PickListDialog dialog(model, 0, visible, "Filiais", "Nenhuma filial", preselected);
    // Set before the spy below is attached, so that the signals recorded come from the button and
    // not from the filter.
    filterOf(dialog)->setText(filter);

    QAbstractItemModel *shown = listOf(dialog)->model();
    QSignalSpy changed(shown, &QAbstractItemModel::dataChanged);
    QTest::mouseClick(buttonOf(dialog, mark ? "Marcar todos" : "Desmarcar todos"), Qt::LeftButton);

    QCOMPARE(dialog.selectedKeys(), expected);
    // One range for the whole shown list, however long; never one signal per row.
    if (shown->rowCount() > 0) {
        // The first argument of dataChanged is the top left index and the second the bottom right
        // one. With "curitiba" two rows are shown, so the range runs from row 0 to row 1.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), shown->rowCount() - 1);
    }
    // The count covers hidden rows too: with "1" preselected and "curitiba" marked it reads "3 de
    // 7 marcados", though two rows are shown.
    QCOMPARE(countText(dialog), QString("%1 de 7 marcados").arg(expected.size()));
    delete model;
}

void TestPickListDialog::noRows()
{
    // Three columns and no rows, so the preselected 0001 has nothing to match and must not come
    // back in the result.
    QStandardItemModel empty(0, 3);
    PickListDialog dialog(&empty, 0, {1}, "Filiais", "Nenhuma filial cadastrada.", {"0001"});
    // Children of a dialog that was not shown report themselves as not visible, so without this
    // the three negative checks below would pass for nothing.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    bool sawText = false;
    for (QLabel *l : dialog.findChildren<QLabel *>())
        sawText |= l->isVisible() && l->text() == QLatin1String("Nenhuma filial cadastrada.");
    QVERIFY(sawText);
    QVERIFY(!listOf(dialog)->isVisible());
    QVERIFY(!filterOf(dialog)->isVisible());
    QVERIFY(!buttonOf(dialog, "Marcar todos")->isVisible());

    // Marking everything in an empty list must do no harm, and OK must still accept with an empty
    // pick.
    QTest::keyClick(&dialog, Qt::Key_A, Qt::ControlModifier);
    QTest::mouseClick(buttonOf(dialog, "OK"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.selectedKeys(), QStringList{});
}

void TestPickListDialog::pickStatic_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("keysIn");
    QTest::addColumn<bool>("returned");
    QTest::addColumn<QStringList>("keysOut");

    // 9999 has no row, so finding it still in the list afterwards proves that cancelling did not
    // rewrite the keys from the dialog's marks.
    QTest::newRow("cancel leaves the keys untouched, absent ones included")
        << false << QStringList{"SP01", "9999"} << false << QStringList{"SP01", "9999"};
    QTest::newRow("ok replaces the keys with the pick") << true << QStringList{"SP01", "9999"} << true
                                                        << QStringList{"SP01"};
    QTest::newRow("ok on an empty pick gives no keys") << true << QStringList{} << true << QStringList{};
}

void TestPickListDialog::pickStatic()
{
    QFETCH(bool, ok);
    QFETCH(QStringList, keysIn);
    QFETCH(bool, returned);
    QFETCH(QStringList, keysOut);

    QStandardItemModel *model = makeAwkwardModel(this);
    QString title;
    // pick runs the dialog modally and does not return until it closes, so the answer is queued
    // first and delivered from inside its event loop.
    QTimer::singleShot(0, this, [&] {
        // The cast gives null when no modal widget is up or it is of another type; the title then
        // stays empty.
        auto *dialog = qobject_cast<PickListDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        title = dialog->windowTitle();
        ok ? dialog->accept() : dialog->reject();
    });
    // pick both reads and replaces this list, so it works on a copy and the fetched keysIn stays
    // as it was.
    QStringList keys = keysIn;
    const bool result = PickListDialog::pick(model, 0, {1, 2}, "Filiais", "Nenhuma filial", keys, nullptr);

    QCOMPARE(title, QString("Filiais"));
    QCOMPARE(result, returned);
    QCOMPARE(keys, keysOut);
    delete model;
}

void TestPickListDialog::keyboard_data()
{
    QTest::addColumn<QStringList>("preselected");
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("expected");

    {
        QTestEventList e;
        e.addKeyClicks("paulo");
        e.addKeyClick(Qt::Key_Tab);
        e.addKeyClick(Qt::Key_Space);
        e.addKeyClick(Qt::Key_Return);
        QTest::newRow("type filter, tab to list, space marks the first shown row, enter confirms")
            << QStringList{} << e << true << QStringList{"SP01"};
    }
    {
        QTestEventList e;
        e.addKeyClicks("paulo");
        // "paulo" shows source rows 2 and 5. Down moves the current row to the second while the
        // filter keeps the focus, and Tab must not reset it, so Space marks " 7 ".
        e.addKeyClick(Qt::Key_Down);
        e.addKeyClick(Qt::Key_Tab);
        e.addKeyClick(Qt::Key_Space);
        e.addKeyClick(Qt::Key_Enter);
        QTest::newRow("down in the filter moves the row space then marks")
            << QStringList{} << e << true << QStringList{" 7 "};
    }
    {
        QTestEventList e;
        e.addKeyClick(Qt::Key_Tab);
        // End reaches the preselected last row and Space clears it. Home goes to row 0, where
        // three Spaces mark, clear and mark again, so 0001 is the one key left.
        e.addKeyClick(Qt::Key_End);
        e.addKeyClick(Qt::Key_Space);
        e.addKeyClick(Qt::Key_Home);
        e.addKeyClick(Qt::Key_Space);
        e.addKeyClick(Qt::Key_Space);
        e.addKeyClick(Qt::Key_Space);
        e.addKeyClick(Qt::Key_Return);
        QTest::newRow("space twice undoes, home and end go to first and last row")
            << QStringList{"[\"0002\"]"} << e << true << QStringList{"0001"};
    }
    {
        QTestEventList e;
        e.addKeyClicks("curitiba");
        // A line edit would itself take Ctrl+A as "select the text". The dialog has to catch it
        // first for rows 0 and 6 to be marked.
        e.addKeyClick(Qt::Key_A, Qt::ControlModifier);
        e.addKeyClick(Qt::Key_Return);
        QTest::newRow("ctrl+a in the filter marks only the rows it shows")
            << QStringList{} << e << true << QStringList{"0001", "[\"0002\"]"};
    }
    {
        QTestEventList e;
        e.addKeyClicks("paulo");
        e.addKeyClick(Qt::Key_Tab);
        e.addKeyClick(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        e.addKeyClick(Qt::Key_Return);
        QTest::newRow("ctrl+shift+a in the list unmarks only the rows shown")
            << allAwkwardKeys() << e << true << without(allAwkwardKeys(), {"SP01", " 7 "});
    }
    {
        QTestEventList e;
        e.addKeyClick(Qt::Key_Tab);
        // The focus is in the list, so the letters must be passed on to the filter. If they were
        // not, Ctrl+A would mark all seven rows instead of Matriz alone.
        e.addKeyClicks("matriz");
        e.addKeyClick(Qt::Key_A, Qt::ControlModifier);
        e.addKeyClick(Qt::Key_Return);
        QTest::newRow("letters typed in the list go to the filter")
            << QStringList{} << e << true << QStringList{"0001"};
    }
    {
        QTestEventList e;
        e.addKeyClick(Qt::Key_Tab);
        // The second Tab leaves the list for the control after it, which tabOrderAndNames gives as
        // "Somente marcados". Ctrl+A and Return must work from there too.
        e.addKeyClick(Qt::Key_Tab);
        e.addKeyClick(Qt::Key_A, Qt::ControlModifier);
        e.addKeyClick(Qt::Key_Return);
        QTest::newRow("from a button ctrl+a still marks and enter still confirms")
            << QStringList{} << e << true << allAwkwardKeys();
    }
    {
        QTestEventList e;
        e.addKeyClicks("sao");
        e.addKeyClick(Qt::Key_A, Qt::ControlModifier);
        // Cancelling does not clear the dialog's own marks, so SP01 is still expected from
        // selectedKeys. It is pick that keeps the caller's keys unchanged, as pickStatic checks.
        e.addKeyClick(Qt::Key_Escape);
        QTest::newRow("escape cancels") << QStringList{} << e << false << QStringList{"SP01"};
    }
    {
        QTestEventList e;
        e.addKeyClick(Qt::Key_Tab);
        e.addKeyClick(Qt::Key_Space);
        e.addKeyClick(Qt::Key_Escape);
        QTest::newRow("escape from the list cancels") << QStringList{} << e << false << QStringList{"0001"};
    }
}

void TestPickListDialog::keyboard()
{
    QFETCH(QStringList, preselected);
    QFETCH(QTestEventList, keys);
    QFETCH(bool, accepted);
    QFETCH(QStringList, expected);

    QStandardItemModel *model = makeAwkwardModel(this);
    PickListDialog dialog(model, 0, {1, 2}, "Filiais", "Nenhuma filial", preselected);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The key sequences count their Tabs from the filter box, so they rely on the dialog opening
    // with the focus there.
    QCOMPARE(QApplication::focusWidget(), filterOf(dialog));

    keys.simulate(nullptr); // each key goes to whichever control has the focus, as typed

    // Checked before the result, because a dialog still open would also report 0, which equals
    // Rejected.
    QCOMPARE(dialog.isVisible(), false);
    QCOMPARE(dialog.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(dialog.selectedKeys(), expected);
    delete model;
}

void TestPickListDialog::tabOrderAndNames()
{
    QStandardItemModel *model = makeAwkwardModel(this);
    PickListDialog dialog(model, 0, {1, 2}, "Filiais", "Nenhuma filial", {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));

    // The first name is repeated at the end: eight names, seven Tabs, and the last Tab must wrap
    // round to the filter.
    const QStringList order{"Filtro da lista", "Lista para marcar", "Somente marcados", "Marcar todos", "Desmarcar todos", "OK",
                            "Cancelar", "Filtro da lista"};
    QStringList visited{QApplication::focusWidget()->accessibleName()};
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->accessibleName();
    }
    QCOMPARE(visited, order);

    for (QWidget *w : dialog.findChildren<QWidget *>()) {
        // Looks at direct children of the dialog that are visible and can take the focus. Inner
        // parts, such as the list's viewport, have another parent and are left out.
        if (w->isVisible() && w->focusPolicy() != Qt::NoFocus && w->isWindow() == false && w->parentWidget() == &dialog)
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->metaObject()->className()));
    }
    QVERIFY(!countText(dialog).isEmpty());
    delete model;
}

void TestPickListDialog::clickOnCheckBoxToggles()
{
    QStandardItemModel *model = makeAwkwardModel(this);
    PickListDialog dialog(model, 0, {1, 2}, "Filiais", "Nenhuma filial", {"0001"});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTableView *view = listOf(dialog);

    auto clickBox = [&](int row) {
        // The place of the check box depends on the style, so it is asked for the rectangle of the
        // indicator, given the cell's rectangle and the flag that says there is a box. Column 1 is
        // used because it is the first one shown and so carries the mark.
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = view->visualRect(view->model()->index(row, 1));
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    };
    // Row 2 was clear and becomes marked; row 0 was preselected and is cleared. SP01 alone
    // remains, which shows that a click toggles in both directions.
    clickBox(2);
    clickBox(0);
    QCOMPARE(dialog.selectedKeys(), QStringList{"SP01"});
    QCOMPARE(countText(dialog), QString("1 de 7 marcados"));
    delete model;
}

void TestPickListDialog::marksFollowRowsInsertedAndRemoved()
{
    QStandardItemModel *model = makeAwkwardModel(this);
    PickListDialog dialog(model, 0, {1, 2}, "Filiais", "Nenhuma filial", {"SP01", " 7 "});

    // The new row pushes SP01 from row 2 to 3 and " 7 " from 5 to 6. Marks kept as bare row
    // numbers would now point at "1" and x"y.
    model->insertRow(0, {new QStandardItem("NOVA"), new QStandardItem("Nova"), new QStandardItem("Maringá")});
    QCOMPARE(dialog.selectedKeys(), (QStringList{"SP01", " 7 "}));
    QCOMPARE(checkedInView(dialog, 0), (QStringList{"SP01", " 7 "}));

    model->removeRows(1, 3); // 0001, 1, SP01
    // The mark of SP01 goes with its row. Seven rows, one added and three removed, leave the five
    // in the count below.
    QCOMPARE(dialog.selectedKeys(), QStringList{" 7 "});
    QCOMPARE(countText(dialog), QString("1 de 5 marcados"));
    delete model;
}

void TestPickListDialog::sortByColumnHead_data()
{
    QTest::addColumn<QList<int>>("clicks");  // source columns whose heads are clicked, in order
    QTest::addColumn<int>("column");         // the column read back
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("before any click: the source order")
        << QList<int>{} << 1
        << QStringList{"Matriz", "Loja Um", "São Paulo Centro", "JOÃO PESSOA", "Ação Social", "Paulo Afonso", "Depósito"};
    QTest::newRow("name up, as read: case and accents ignored")
        << QList<int>{1} << 1
        << QStringList{"Ação Social", "Depósito", "JOÃO PESSOA", "Loja Um", "Matriz", "Paulo Afonso", "São Paulo Centro"};
    QTest::newRow("a second click orders down")
        << QList<int>{1, 1} << 1
        << QStringList{"São Paulo Centro", "Paulo Afonso", "Matriz", "Loja Um", "JOÃO PESSOA", "Depósito", "Ação Social"};
    // Clicking name and then city needs a stable sort: the two Curitiba rows keep their name
    // order, Depósito before Matriz.
    QTest::newRow("another column: equal cities keep the order sorted before")
        << QList<int>{1, 2} << 1
        << QStringList{"Paulo Afonso", "Depósito", "Matriz", "JOÃO PESSOA", "Loja Um", "Ação Social", "São Paulo Centro"};
    // Without the name click the same two rows stay as in the source, Matriz (row 0) before
    // Depósito (row 6).
    QTest::newRow("another column first: equal cities in the source order")
        << QList<int>{2} << 1
        << QStringList{"Paulo Afonso", "Matriz", "Depósito", "JOÃO PESSOA", "Loja Um", "Ação Social", "São Paulo Centro"};
}

void TestPickListDialog::sortByColumnHead()
{
    QFETCH(QList<int>, clicks);
    QFETCH(int, column);
    QFETCH(QStringList, shown);
    QStandardItemModel *model = makeAwkwardModel(this);
    PickListDialog dialog(model, 0, {1, 2}, "Filiais", "Nenhuma filial", {"SP01"});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (int c : clicks)
        clickHead(dialog, c);
    QCOMPARE(shownColumn(dialog, column), shown);
    // The marks stay with their rows and the pick keeps the source order.
    QCOMPARE(checkedInView(dialog, 0), QStringList{"SP01"});
    // Marks every row while the list is sorted. The keys must still come back in source order, not
    // in the order on screen.
    QTest::keyClick(filterOf(dialog), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(dialog.selectedKeys(), allAwkwardKeys());
    delete model;
}

// What a reader is told after each key, from the list: a label's changes are not read.
void TestPickListDialog::keysSayWhatTheyDid_data()
{
    // Each step is a word that the test turns into input: the three key names are sent to the
    // list, and "only" clicks the check box.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("said");

    QTest::newRow("Space marks the current row") << QStringList{"space"} << "marcado, 1 de 7 marcados";
    QTest::newRow("Space again clears it") << QStringList{"space", "space"} << "desmarcado, 0 de 7 marcados";
    QTest::newRow("Ctrl+A marks the rows shown") << QStringList{"ctrl+a"} << "Linhas mostradas marcadas: 7. 7 de 7 marcados";
    QTest::newRow("Ctrl+Shift+A clears them")
        << QStringList{"ctrl+a", "ctrl+shift+a"} << "Linhas mostradas desmarcadas: 7. 0 de 7 marcados";
    // Space marks the first row, so the check box leaves that one row on show and the message says
    // 1.
    QTest::newRow("only the marked shown") << QStringList{"space", "only"} << "Linhas mostradas: 1, só as marcadas";
    QTest::newRow("all shown again") << QStringList{"space", "only", "only"} << "Linhas mostradas: 7, todas";
}

void TestPickListDialog::keysSayWhatTheyDid()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, said);

    QStandardItemModel *model = makeAwkwardModel(this);
    PickListDialog dialog(model, 0, {0, 1}, "Filiais", "Nenhuma filial", {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The steps go to the list, so the Tab must really have reached it from the filter.
    QCOMPARE(QApplication::focusWidget(), listOf(dialog));
    for (const QString &step : steps) {
        if (step == QLatin1String("space"))
            QTest::keyClick(listOf(dialog), Qt::Key_Space);
        else if (step == QLatin1String("ctrl+a"))
            QTest::keyClick(listOf(dialog), Qt::Key_A, Qt::ControlModifier);
        else if (step == QLatin1String("ctrl+shift+a"))
            QTest::keyClick(listOf(dialog), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        else
            dialog.findChild<QCheckBox *>(QStringLiteral("onlyMarked"))->click();
    }
    // The message is carried by a widget of its own, read here once after the last step. For
    // {"space", "space"} that is the text of the second key, "desmarcado, 0 de 7 marcados".
    QWidget *note = kdr::Accessibility::announcement(&dialog);
    QVERIFY(note);
    QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(note);
    QCOMPARE(heard->role(), QAccessible::Notification);
    QCOMPARE(heard->text(QAccessible::Name), said);
    // The note must be visible for a reader to hear it, yet stay out of the Tab order, so its
    // focus policy is NoFocus.
    QVERIFY(note->isVisible());
    QCOMPARE(note->focusPolicy(), Qt::NoFocus);
    delete model;
}

void TestPickListDialog::onlyMarked()
{
    QStandardItemModel *model = makeAwkwardModel(this);
    PickListDialog dialog(model, 0, {1, 2}, "Filiais", "Nenhuma filial", {"0001", "SP01", " 7 "});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));

    // Alt+S, from the filter box, shows the marked rows only; the count still speaks of all.
    QTest::keyClick(filterOf(dialog), Qt::Key_S, Qt::AltModifier);
    // QTRY_COMPARE keeps events running and tries again until the rows match or time runs out, so
    // the shortcut need not take effect at once. The rows are read by the hidden key column.
    QTRY_COMPARE(shownColumn(dialog, 0), (QStringList{"0001", "SP01", " 7 "}));
    QCOMPARE(countText(dialog), QString("3 de 7 marcados"));
    // With the typed text too.
    QTest::keyClicks(filterOf(dialog), "paulo");
    QCOMPARE(shownColumn(dialog, 0), (QStringList{"SP01", " 7 "}));
    // A row unmarked stays in view until the filter changes.
    QTest::keyClick(filterOf(dialog), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(shownColumn(dialog, 0), (QStringList{"SP01", " 7 "}));
    // Ctrl+Shift+A cleared the two rows on show; 0001, hidden by "paulo", keeps its mark.
    QCOMPARE(dialog.selectedKeys(), QStringList{"0001"});
    // Backspace leaves "paul" and filters afresh. The two matching rows are no longer marked and
    // the marked row, Matriz, lacks the text, so nothing passes both tests.
    QTest::keyClick(filterOf(dialog), Qt::Key_Backspace);
    QCOMPARE(shownColumn(dialog, 0), QStringList());
    // Off again, every row is back.
    QTest::keyClick(filterOf(dialog), Qt::Key_S, Qt::AltModifier);
    // Both conditions must go before the seven rows return: the check box was turned off above and
    // "paul" is still in the filter until here.
    filterOf(dialog)->clear();
    QTRY_COMPARE(shownColumn(dialog, 0), allAwkwardKeys());
    QCOMPARE(dialog.selectedKeys(), QStringList{"0001"});
    delete model;
}

void TestPickListDialog::nothingShownSaysWhy_data()
{
    QTest::addColumn<QStringList>("marked");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("onlyMarked");
    QTest::addColumn<QString>("said"); // empty: rows show, nothing is said
    QTest::newRow("text no row holds") << QStringList{} << "manaus" << false << "Nenhuma linha contém \"manaus\"";
    QTest::newRow("text some row holds") << QStringList{} << "paulo" << false << "";
    QTest::newRow("only marked, none marked") << QStringList{} << "" << true << "Nenhuma linha está marcada";
    // Row 0 is marked and row 4 holds Recife. Each passes one of the two conditions and neither
    // passes both, so the message must name both.
    QTest::newRow("only marked, none of them holds the text")
        << QStringList{"0001"} << "recife" << true << "Nenhuma linha marcada contém \"recife\"";
}

// A list that has rows but shows none says why, in the dialog, rather than stand empty.
void TestPickListDialog::nothingShownSaysWhy()
{
    QFETCH(QStringList, marked);
    QFETCH(QString, typed);
    QFETCH(bool, onlyMarked);
    QFETCH(QString, said);
    QStandardItemModel *model = makeAwkwardModel(this);
    PickListDialog dialog(model, 0, {1, 2}, "Filiais", "Nenhuma filial", marked);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (onlyMarked)
        dialog.findChild<QCheckBox *>()->setChecked(true);
    // An empty text sends no key, so the "none marked" case rests on the check box alone.
    QTest::keyClicks(filterOf(dialog), typed);
    QString shown;
    for (QLabel *l : dialog.findChildren<QLabel *>())
        if (l->isVisible() && l->text().startsWith(QLatin1String("Nenhuma linha")))
            shown = l->text();
    // When rows are on show the line must be absent, and when there are none it must give the
    // expected reason. It is compared by its start, so the label may go on after that.
    if (said.isEmpty()) {
        QVERIFY(!shownColumn(dialog, 0).isEmpty());
        QCOMPARE(shown, QString());
    } else {
        QCOMPARE(shownColumn(dialog, 0), QStringList());
        QVERIFY2(shown.startsWith(said), qPrintable(shown));
    }
    // Cleared, the rows are back and the line goes.
    filterOf(dialog)->clear();
    // The filter and the check box both hide rows, so both are undone before the message is
    // expected to go.
    dialog.findChild<QCheckBox *>()->setChecked(false);
    for (QLabel *l : dialog.findChildren<QLabel *>())
        QVERIFY(!(l->isVisible() && l->text().startsWith(QLatin1String("Nenhuma linha"))));
}

namespace {

// Schedules as the schedule list shows them: a number padded to ten digits, a company, and
// the key (number and company), so one number names a row per company.
QStandardItemModel *makeScheduleModel(QObject *parent)
{
    auto *model = new QStandardItemModel(0, 3, parent);
    // Number 26 occurs under two companies, so it names two rows, with the keys 00000000260017 and
    // 00000000260002. The numbers 100 and 1000 differ by a final zero, to show that only zeros in
    // front are ignored.
    for (const auto &[number, company] : {std::pair{"0000000026", "0017"}, std::pair{"0000000026", "0002"},
                                          std::pair{"0000000100", "0017"}, std::pair{"0000001000", "0017"}}) {
        const QString n = QString::fromLatin1(number);
        const QString c = QString::fromLatin1(company);
        model->appendRow({new QStandardItem(n), new QStandardItem(c), new QStandardItem(n + c)});
    }
    return model;
}

} // namespace

void TestPickListDialog::pastedList_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<bool>("byNumber");    // keys are the numbers, zeros or not
    QTest::addColumn<bool>("explained");   // the caller explains missing keys
    QTest::addColumn<QStringList>("marked");
    QTest::addColumn<QString>("notice");

    QTest::newRow("a number without its zeros marks the rows of every company")
        << "26" << true << true << QStringList{"00000000260017", "00000000260002"}
        << "2 linhas marcadas pela lista colada.";
    // Mixes the separators and repeats 26, once padded and once not. Its two rows are counted
    // once, which with 100 and 1000 makes four.
    QTest::newRow("lines, commas, semicolons, tabs and spaces, zeros kept or not")
        << "0000000026,\r\n100;\t 1000\n\n26" << true << true
        << QStringList{"00000000260017", "00000000260002", "00000001000017", "00000010000017"}
        << "4 linhas marcadas pela lista colada.";
    // 1000 is in the list and begins 10000, so a match by prefix would wrongly mark it.
    QTest::newRow("a longer number is another number") << "10000" << true << true << QStringList()
                                                        << "Nenhuma linha marcada pela lista colada.\n"
                                                           "Não encontrada na lista:\n10000: não cadastrada";
    // 100 marks one row. 77 is pasted twice but listed once, so three keys are missing. The caller
    // has reasons for 77 and 0088; X9 has none and falls back to "não cadastrada".
    QTest::newRow("missing keys with the caller's reasons, unknown last")
        << "100 77 0088 X9 77" << true << true << QStringList{"00000001000017"}
        << "1 linha marcada pela lista colada.\n3 não encontradas na lista:\n"
           "77: de outra filial (0002)\n0088: fora do período\nX9: não cadastrada";
    // With no callback the dialog cannot tell why 5 is missing, so it says no more than that it is
    // not in the list.
    QTest::newRow("without reasons the list only lacks the key")
        << "26 5" << true << false << QStringList{"00000000260017", "00000000260002"}
        << "2 linhas marcadas pela lista colada.\nNão encontrada na lista:\n5: não está na lista";
    // No column is set here, so the pasted text is compared with the key column. "260002" lacks
    // the leading zeros and does not match 00000000260002.
    QTest::newRow("the whole key, compared exactly by default")
        << "00000000260002 260002" << false << false << QStringList{"00000000260002"}
        << "1 linha marcada pela lista colada.\nNão encontrada na lista:\n260002: não está na lista";
    QTest::newRow("nothing but separators") << " ,;\n" << true << true << QStringList()
                                            << "A lista colada não tem chaves. Copie as chaves separadas por "
                                               "linhas, vírgulas ou espaços.";
}

void TestPickListDialog::pastedList()
{
    QFETCH(QString, pasted);
    QFETCH(bool, byNumber);
    QFETCH(bool, explained);
    QFETCH(QStringList, marked);
    QFETCH(QString, notice);

    QStandardItemModel *model = makeScheduleModel(this);
    PickListDialog dialog(model, 2, {0, 1}, "Programações", "Nenhuma", {});
    kdr::PasteRule rule;
    // Left as constructed, the rule compares whole keys. These two fields point it at the number
    // column and make "26" equal to "0000000026".
    if (byNumber) {
        rule.column = 0;
        rule.ignoreLeadingZeros = true;
    }
    QStringList asked;
    if (explained)
        rule.explainMissing = [&asked](const QStringList &missing) {
            // Keeps what the dialog passed in, to be compared at the end. The answer holds two
            // keys, so the others must get the dialog's own wording.
            asked = missing;
            return QHash<QString, QString>{{"77", "de outra filial (0002)"}, {"0088", "fora do período"}};
        };
    dialog.setPasteRule(rule);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    dialog.pasteKeys(pasted);
    QCOMPARE(dialog.selectedKeys(), marked);
    QCOMPARE(dialog.pasteNotice(), notice);
    QLabel *shown = dialog.findChild<QLabel *>("pasteNotice");
    QVERIFY(shown && shown->isVisible());
    // The caller is asked once, with the missing keys only, as pasted.
    const QStringList missing = notice.section('\n', 2).split('\n', Qt::SkipEmptyParts);
    // The lines after the first two of the notice, the count and the heading, each start with a
    // missing key before a colon. A notice of one line yields none, and then the callback must not
    // have been given any key.
    QStringList missingKeys;
    for (const QString &line : missing)
        missingKeys << line.section(':', 0, 0);
    // For "100 77 0088 X9 77" this expects 77, 0088 and X9, with the repeat removed and 100 left
    // out because it was found. Without a callback it stays empty.
    QCOMPARE(asked, explained ? missingKeys : QStringList());
    delete model;
}

void TestPickListDialog::pasteKeyReadsClipboard()
{
    QStandardItemModel *model = makeAwkwardModel(this);
    PickListDialog dialog(model, 0, {1, 2}, "Filiais", "Nenhuma filial", {"SP01"});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // "1" and "0001" are separate keys. The default rule does not drop zeros, so each marks its
    // own row.
    QApplication::clipboard()->setText("1\n0001");

    // Ctrl+V in the filter box marks the rows instead of typing the list there; the marks
    // there were stay.
    QTest::keyClick(filterOf(dialog), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(filterOf(dialog)->text(), QString());
    QCOMPARE(dialog.selectedKeys(), (QStringList{"0001", "1", "SP01"}));
    // Two rows from the clipboard and SP01 from before make three. The notice below counts just
    // the two that the pasted list named.
    QCOMPARE(countText(dialog), QString("3 de 7 marcados"));
    QCOMPARE(dialog.pasteNotice(), QString("2 linhas marcadas pela lista colada."));

    // From the list as well.
    QApplication::clipboard()->setText("SP01");
    listOf(dialog)->setFocus();
    QTest::keyClick(listOf(dialog), Qt::Key_V, Qt::ControlModifier);
    // SP01 was marked already and is still counted: the notice tells how many rows the list named,
    // not how many marks changed.
    QCOMPARE(dialog.pasteNotice(), QString("1 linha marcada pela lista colada."));
    delete model;
}

// One slot, accessibleRowsAndCount, is defined after this macro. It is declared in the class, so
// QtTest finds and runs it like the others.
QTEST_MAIN(TestPickListDialog)
#include "tst_picklistdialog.moc"

// What a screen reader reads of the list and the count (their events are checked through
// AT-SPI by tests/accessibility/tst_atspi): the row by its key and name, its mark as its
// checked state, the count by its text.
void TestPickListDialog::accessibleRowsAndCount()
{
    QStandardItemModel *model = makeAwkwardModel(this);
    PickListDialog dialog(model, 0, {0, 1}, "Filiais", "Nenhuma filial", {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // "sao" leaves one row, so the cell at 0, 0 read below is the one of SP01.
    QTest::keyClicks(QApplication::focusWidget(), "sao");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(listOf(dialog));
    QVERIFY(list && list->tableInterface());
    QAccessibleInterface *row = list->tableInterface()->cellAt(0, 0);
    QVERIFY(row);
    // The name joins the texts of the two shown columns, key and name, and ends with the state of
    // the mark in words.
    QCOMPARE(row->text(QAccessible::Name), QStringLiteral("SP01 São Paulo Centro, desmarcado"));
    QVERIFY(!row->state().checked);
    // A reader can tick the row without the keyboard only if the toggle action is offered.
    QVERIFY(row->actionInterface() && row->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // The interface obtained before the key press is asked again, so it must read the mark at the
    // moment of the call and not a stored copy.
    QVERIFY(row->state().checked);
    QCOMPARE(row->text(QAccessible::Name), QStringLiteral("SP01 São Paulo Centro, marcado"));
    QLabel *count = nullptr;
    // countText returns the text alone; the label itself is needed here to get its accessible
    // interface.
    for (QLabel *l : dialog.findChildren<QLabel *>()) {
        if (l->accessibleDescription() == QLatin1String("Quantidade marcada"))
            count = l;
    }
    QVERIFY(count);
    QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(count);
    QCOMPARE(heard->text(QAccessible::Name), QStringLiteral("1 de 7 marcados"));
    delete model;
}
