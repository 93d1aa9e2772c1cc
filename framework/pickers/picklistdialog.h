#pragma once

#include "core/pastedkeys.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QAbstractItemModel;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace kdr {

class PickFilterModel;
class PickerKeyRouter;

// The multi-select list picker: the user marks rows of any table model and gets back
// their keys. Stays instant on 100 000 rows: no widget or item per row, marks kept by
// source row in the one filtering proxy.
class PickListDialog : public QDialog
{
    Q_OBJECT

public:
    // visibleColumns empty shows every column. preselectedKeys not found in the model are
    // dropped. Keys are the display text of keyColumn.
    PickListDialog(QAbstractItemModel *source, int keyColumn, const QList<int> &visibleColumns, const QString &title,
                   const QString &emptyText, const QStringList &preselectedKeys, QWidget *parent = nullptr);

    // Keys of the marked rows, in source row order.
    QStringList selectedKeys() const;

    // How Ctrl+V reads a pasted list; by default its keys are the key column's.
    void setPasteRule(const PasteRule &rule) { m_paste = rule; }
    // Marks the rows the text names, keeping the marks there are, and tells in the notice
    // how many rows it marked and which keys it did not find, and why. What Ctrl+V does
    // with the clipboard's text.
    void pasteKeys(const QString &text);
    // The notice of the last paste; empty before one.
    QString pasteNotice() const;

    // Shows the picker with keys pre-marked; on OK replaces keys with the pick and returns
    // true, on Cancel returns false and leaves keys as they were.
    static bool pick(QAbstractItemModel *source, int keyColumn, const QList<int> &visibleColumns, const QString &title,
                     const QString &emptyText, QStringList &keys, QWidget *parent, const PasteRule &paste = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildUi(const QString &title, const QString &emptyText);
    void setUpColumns(const QList<int> &visibleColumns);
    void connectControls();
    void showEmptyState();
    void applyFilter(const QString &text);
    void updateNoMatch();
    void updateCount();
    bool handleMarkKeys(QKeyEvent *event);
    bool handlePaste(QKeyEvent *event);
    void toggleCurrentRow();
    // Marks or clears the rows shown, and says so.
    void markShown(bool on);
    void sortBy(int column);

    QAbstractItemModel *m_source;
    PickFilterModel *m_model = nullptr;
    PickerKeyRouter *m_keys = nullptr;
    QLabel *m_heading = nullptr;
    QLineEdit *m_filter = nullptr;
    QCheckBox *m_onlyMarked = nullptr;
    QTableView *m_view = nullptr;
    QLabel *m_emptyLabel = nullptr;
    QLabel *m_noMatch = nullptr;
    QPushButton *m_markAll = nullptr;
    QPushButton *m_unmarkAll = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_pasteNotice = nullptr;
    PasteRule m_paste;
    int m_keyColumn = 0;
    QDialogButtonBox *m_buttons = nullptr;
};

} // namespace kdr
