/*
 * Tells screen readers about the current row and the check marks of the pickers' table. The table
 * class lets current-row changes through as focus reports only while it holds the focus, and sends
 * one of its own just after the focus arrives. The free functions cover the marks, by listening to
 * the model's dataChanged, and labels whose text is the news. The event-building code does nothing
 * when no accessible cell can be found.
 */
#include "pickers/pickeraccessibility.h"

#include <QAccessible>
#include <QLabel>
#include <QFocusEvent>
#include <QTimer>

namespace kdr {

// Both branches do the base view's work for a new current index; the second one skips only
// QTableView's own step.
void PickerTableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (hasFocus())
        QTableView::currentChanged(current, previous);
    else
        QAbstractItemView::currentChanged(current, previous); // without the table's focus report
}

void PickerTableView::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    // Qt reports the table's own focus after this handler returns; a reader then stays on the
    // table unless the row comes after it.
    QTimer::singleShot(0, this, [this] {
        // The focus may have moved on before the timer fires. With the table as context object,
        // the call is dropped if the table is destroyed first.
        if (hasFocus())
            reportCurrentAsFocus();
    });
}

void PickerTableView::reportCurrentAsFocus()
{
    const QModelIndex current = currentIndex();
    if (!QAccessible::isActive() || !current.isValid())
        return;
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(this);
    QAccessibleTableInterface *cells = table ? table->tableInterface() : nullptr;
    QAccessibleInterface *cell = cells ? cells->cellAt(current.row(), current.column()) : nullptr;
    if (!cell)
        return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    // The event is sent for the table widget, and the child index points it at the cell.
    focus.setChild(table->indexOfChild(cell));
    QAccessible::updateAccessibility(&focus);
}

} // namespace kdr

namespace kdr::PickerAccessibility {

namespace {

// Rows reported one by one at most; beyond it only the current row is.
constexpr int kRowsReported = 32;

void reportChecked(QTableView *view, const QModelIndex &index)
{
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface *cells = table ? table->tableInterface() : nullptr;
    QAccessibleInterface *cell = cells ? cells->cellAt(index.row(), index.column()) : nullptr;
    if (!cell)
        return;
    QAccessible::State changed;
    // The state names what changed, not the new value, so it is set to true for a cleared mark as
    // well; the reader asks the cell for its value.
    changed.checked = true;
    QAccessibleStateChangeEvent event(cell, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace

// Connects to the model the view has at this moment, so the view needs its model before this call.
void reportMarks(QTableView *view)
{
    QObject::connect(view->model(), &QAbstractItemModel::dataChanged, view,
                     [view](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                         // An empty role list means that any role may have changed, so it counts
                         // as a mark change.
                         if (!QAccessible::isActive() || (!roles.isEmpty() && !roles.contains(Qt::CheckStateRole)))
                             return;
                         const QModelIndex current = view->currentIndex();
                         for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
                             // Rows 0 to 31 differ by 31 and are reported one by one; rows 0 to 32
                             // differ by 32, and then only the current row is, if it lies in the
                             // range.
                             if (bottomRight.row() - topLeft.row() < kRowsReported) {
                                 for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                                     reportChecked(view, topLeft.siblingAtRow(row).siblingAtColumn(column));
                             } else if (current.isValid() && current.row() >= topLeft.row()
                                        && current.row() <= bottomRight.row()) {
                                 reportChecked(view, current.siblingAtColumn(column));
                             }
                         }
                     });
}

void makeLiveText(QLabel *label, const QString &description)
{
    // With no accessible name set, Qt names a label by its text; a name set earlier would hide the
    // changes.
    label->setAccessibleName(QString());
    label->setAccessibleDescription(description);
}

} // namespace kdr::PickerAccessibility
