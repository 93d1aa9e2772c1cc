#pragma once

#include <QObject>

class QAbstractItemView;
class QKeyEvent;
class QLineEdit;

namespace kdr {

// The keyboard behaviour the pickers share, so the filter box and the list work as one:
// text typed anywhere lands in the filter, the arrow and page keys in the filter move the
// list, Home/End in the list go to the first/last row, and the list always has a current
// row to act on once it has rows.
class PickerKeyRouter : public QObject
{
    Q_OBJECT

public:
    PickerKeyRouter(QLineEdit *filter, QAbstractItemView *view, QObject *parent);

    // Sends a typing key to the filter box and focuses it; false when the key is not typing.
    bool feedFilter(QKeyEvent *event);
    // Makes the first shown row current when there is none (after filtering, on focus).
    void ensureCurrentRow();
    void setFirstColumn(int column) { m_firstColumn = column; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool routeFromFilter(QKeyEvent *event);
    bool routeFromView(QKeyEvent *event);

    QLineEdit *m_filter;
    QAbstractItemView *m_view;
    int m_firstColumn = 0;
};

} // namespace kdr
