#pragma once

#include <QList>

class QDialogButtonBox;
class QLabel;
class QString;
class QTableView;
class QWidget;

namespace kdr {

// Look and column set-up shared by the pickers' lists.
namespace PickerView {

// A table that reads as a list: whole-row selection, no grid, fixed row height (so it
// never measures rows), Tab leaves it instead of walking cells.
QTableView *createList(QWidget *parent);

// Shows only visibleColumns (all when empty), in that order, and sizes them to their
// first rows. Returns the source column shown first, where the check mark goes.
int applyColumns(QTableView *view, const QList<int> &visibleColumns);

// The list of columns actually shown, in source numbering.
QList<int> shownColumns(int columnCount, const QList<int> &visibleColumns);

QLabel *createHeading(const QString &title, QWidget *parent);

// OK (the default) and Cancel, in Portuguese, each with its accessible name.
QDialogButtonBox *createButtons(QWidget *parent);

// The line that says no row is shown, and why; hidden until showNoMatch has something to say.
QLabel *createNoMatch(QWidget *parent);
// Shows the line while the list has rows but shows none of them: no row holds filterText, or
// (onlyMarked) none of the rows is marked; hides it otherwise.
void showNoMatch(QLabel *label, int shownRows, int allRows, const QString &filterText, bool onlyMarked);

} // namespace PickerView
} // namespace kdr
