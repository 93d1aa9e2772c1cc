#pragma once

#include <QCollatorSortKey>
#include <QList>
#include <QMetaObject>
#include <QSortFilterProxyModel>
#include <QStringList>

#include <vector>

namespace kdr {

// The one proxy between a picker's view and its source model: it filters rows on the
// typed text and, for the multi-select picker, holds the check marks. Marks live in a
// vector indexed by source row, so a list of 100 000 rows costs one byte a row and
// marking everything shown is a fill plus a single dataChanged range.
class PickFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit PickFilterModel(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *source) override;

    // Source columns the typed text is searched in; empty means every column.
    void setSearchColumns(const QList<int> &columns);
    // Source column that shows the check mark; -1 (the default) shows none.
    void setCheckColumn(int column);
    int checkColumn() const { return m_checkColumn; }
    // Source column whose display text is a row's key.
    void setKeyColumn(int column) { m_keyColumn = column; }

    void setFilterText(const QString &text);
    bool isFiltering() const { return !m_needle.isEmpty() || m_onlyMarked; }
    // Shows only the marked rows (with the typed text, when there is one). A row unmarked
    // while shown stays until the filter changes, so a slip can be undone where it was made.
    void setOnlyMarked(bool on);
    bool onlyMarked() const { return m_onlyMarked; }

    // Orders the rows by a source column's display text, as people read it: ignoring case
    // and accents, numbers by value ("2" before "10"). -1 gives the source order back. Each
    // row's key is read once per column sorted, not once per comparison.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    bool isMarked(int sourceRow) const;
    int markedCount() const { return m_markedCount; }
    int sourceRowCount() const { return int(m_marks.size()); }

    // Marks the rows whose key is among keys (one pass over the rows); other keys are ignored.
    void markKeys(const QStringList &keys);
    // Keys of the marked rows, in source row order.
    QStringList markedKeys() const;
    // Marks every row whose text in column is one of keys, compared as PastedKeys::comparable
    // (one pass over the rows). Answers the rows that match and the keys no row has.
    struct PasteResult
    {
        int matched = 0;
        QStringList missing;
    };
    PasteResult markPasted(const QStringList &keys, int column, bool ignoreLeadingZeros);
    // Marks or unmarks only the rows the filter shows.
    void markShown(bool on);
    void toggle(const QModelIndex &proxyIndex);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    void markedCountChanged(int count);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    void setMark(int sourceRow, bool on);
    void notifyCheckColumnChanged(int firstRow, int lastRow);
    void resetMarks();
    void insertMarks(int first, int last);
    void removeMarks(int first, int last);
    QString keyOf(int sourceRow) const;
    // The cell that reads as the whole row: the mark's, else the first shown.
    int rowTextColumn() const;
    void forgetSortKeys() { m_sortKeys.clear(); }

    bool m_onlyMarked = false;
    std::vector<QCollatorSortKey> m_sortKeys;  // by source row, of the column sorted by

    std::vector<quint8> m_marks;
    int m_markedCount = 0;
    int m_checkColumn = -1;
    int m_keyColumn = 0;
    QList<int> m_searchColumns;
    QString m_needle;
    QList<QMetaObject::Connection> m_sourceConnections;
};

} // namespace kdr
