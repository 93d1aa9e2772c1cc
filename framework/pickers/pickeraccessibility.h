#pragma once

#include <QTableView>

class QLabel;
class QString;

namespace kdr {

// The pickers' list. Qt's table reports every change of its current row as a move of the
// focus, even while the focus is in the filter box: typing there then points readers at rows
// the next keystroke's filtering deletes. This one reports the current row only while it
// has the focus, and reports it as the focus comes in, so the row is read, not just "table".
class PickerTableView : public QTableView
{
    Q_OBJECT
public:
    using QTableView::QTableView;

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void reportCurrentAsFocus();
};

} // namespace kdr

namespace kdr::PickerAccessibility {

// Reports a mark set or cleared on the view's rows as a change of the cell's checked state,
// which Qt's table leaves silent. A mark on many rows at once (mark all) is reported for the
// current row only; the count says the rest.
void reportMarks(QTableView *view);

// A label whose text is the news (the count of marked rows): it is named by its text, so
// every change is a name change screen readers hear, and described by what it counts.
void makeLiveText(QLabel *label, const QString &description);

} // namespace kdr::PickerAccessibility
