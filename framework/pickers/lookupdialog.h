#pragma once

#include <QDialog>
#include <QList>

class QAbstractItemModel;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QTableView;

namespace kdr {

class PickFilterModel;
class PickerKeyRouter;

// The single-pick lookup: the user filters a model's rows and picks one.
class LookupDialog : public QDialog
{
    Q_OBJECT

public:
    // visibleColumns empty shows every column.
    LookupDialog(QAbstractItemModel *source, const QList<int> &visibleColumns, const QString &title,
                 QWidget *parent = nullptr);

    // The source row picked, or -1 while none is.
    int pickedRow() const;

    // Returns the picked source row, or -1 on Cancel. The caller tells the user when the
    // model has no rows; this shows an empty list then.
    static int pickRow(QAbstractItemModel *source, const QList<int> &visibleColumns, const QString &title,
                       QWidget *parent);

public slots:
    void accept() override;

private:
    void buildUi(const QString &title);
    void connectControls();
    void applyFilter(const QString &text);
    void updateOkButton();
    void pickIndex(const QModelIndex &index);

    PickFilterModel *m_model = nullptr;
    PickerKeyRouter *m_keys = nullptr;
    QLineEdit *m_filter = nullptr;
    QTableView *m_view = nullptr;
    QLabel *m_noMatch = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

} // namespace kdr
