/*
 * Builds and sets up the widgets the pickers have in common: the list, its columns, the heading,
 * the buttons and the line explaining an empty result. The create functions return widgets owned
 * by the given parent. applyColumns() works on a list that already has its model, and shares
 * shownColumns() with callers that need the same choice of columns, for example to search them.
 * showNoMatch() is meant to be called again after each change of filter.
 */
#include "pickers/pickerview.h"

#include "pickers/pickeraccessibility.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include <QHeaderView>
#include <QLabel>
#include <QTableView>

namespace kdr::PickerView {

QTableView *createList(QWidget *parent)
{
    // The subclass keeps screen readers off rows that change while the user is typing in the
    // filter box.
    auto *view = new PickerTableView(parent);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setTabKeyNavigation(false);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setAlternatingRowColors(true);
    view->setCornerButtonEnabled(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One height for all rows, taken from the font plus 8 pixels, spares the view from asking each
    // row for its size.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 8);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return view;
}

// Drops numbers out of range and repeats, keeping the given order: with 4 columns, {2, 0, 2, 9}
// gives {2, 0}. If nothing usable is left, as with {9}, it falls back to all columns, so a bad
// list never yields a blank table.
QList<int> shownColumns(int columnCount, const QList<int> &visibleColumns)
{
    QList<int> shown;
    for (int column : visibleColumns) {
        if (column >= 0 && column < columnCount && !shown.contains(column))
            shown.append(column);
    }
    if (shown.isEmpty()) {
        for (int column = 0; column < columnCount; ++column)
            shown.append(column);
    }
    return shown;
}

int applyColumns(QTableView *view, const QList<int> &visibleColumns)
{
    QHeaderView *header = view->horizontalHeader();
    // The view must have its model by now; the column count and the header sections come from it.
    const int columnCount = view->model()->columnCount();
    const QList<int> shown = shownColumns(columnCount, visibleColumns);
    for (int column = 0; column < columnCount; ++column)
        view->setColumnHidden(column, !shown.contains(column));
    // Sections are placed from left to right, so a later move never shifts one already in place.
    // With 4 columns and {2, 0}, moving column 2 to the front gives 2, 0, 1, 3, and column 0 is
    // then already at position 1. The current position is looked up each time because earlier
    // moves change it.
    for (int visual = 0; visual < shown.size(); ++visual)
        header->moveSection(header->visualIndex(shown.at(visual)), visual);
    // Measures at most the header's sampling of rows, never the whole list.
    header->setResizeContentsPrecision(200);
    // A little air after the widest sampled text, so columns do not read as one.
    const int gap = view->fontMetrics().averageCharWidth() * 2;
    // The last shown column is left out because the header stretches it over the remaining width.
    for (int i = 0; i + 1 < shown.size(); ++i) {
        view->resizeColumnToContents(shown.at(i));
        view->setColumnWidth(shown.at(i), view->columnWidth(shown.at(i)) + gap);
    }
    // -1 is returned only for a model without columns.
    return shown.isEmpty() ? -1 : shown.first();
}

QLabel *createHeading(const QString &title, QWidget *parent)
{
    auto *heading = new QLabel(title, parent);
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    heading->setFont(font);
    heading->setWordWrap(true);
    heading->setAccessibleName(title);
    return heading;
}

QDialogButtonBox *createButtons(QWidget *parent)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel);
    ok->setText(QObject::tr("OK"));
    ok->setAccessibleName(QObject::tr("OK"));
    // As the default button, OK also answers Enter pressed elsewhere in the dialog.
    ok->setDefault(true);
    cancel->setText(QObject::tr("Cancelar"));
    cancel->setAccessibleName(QObject::tr("Cancelar"));
    return buttons;
}

QLabel *createNoMatch(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("noMatch"));
    label->setWordWrap(true);
    label->hide();
    return label;
}

void showNoMatch(QLabel *label, int shownRows, int allRows, const QString &filterText, bool onlyMarked)
{
    // A list with no rows at all hides the line too, since neither the filter nor the marks are to
    // blame.
    if (shownRows > 0 || allRows == 0) {
        label->hide();
        return;
    }
    QString text;
    // With no filter text, only the marks can have hidden the rows, so onlyMarked need not be
    // tested. For 0 of 50 rows shown, the text "abc" and onlyMarked true, the second message is
    // chosen.
    if (filterText.isEmpty())
        text = QCoreApplication::translate("kdr::PickerView",
                                           "Nenhuma linha está marcada. Desmarque \"Somente marcados\" para ver "
                                           "todas.");
    else if (onlyMarked)
        text = QCoreApplication::translate("kdr::PickerView",
                                           "Nenhuma linha marcada contém \"%1\". Mude o filtro ou desmarque "
                                           "\"Somente marcados\".")
                   .arg(filterText);
    else
        text = QCoreApplication::translate("kdr::PickerView",
                                           "Nenhuma linha contém \"%1\". Mude ou limpe o filtro para ver as "
                                           "linhas.")
                   .arg(filterText);
    label->setText(text);
    // The accessible name is set with the text, so a reader never gets the message of an earlier
    // filter.
    label->setAccessibleName(text);
    label->show();
}

} // namespace kdr::PickerView
