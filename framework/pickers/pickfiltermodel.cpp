/*
 * Filters, sorts and marks the rows of a source model for the pickers. Marks live here and not in
 * the source, as one flag for each top-level source row, so they survive filtering and sorting.
 * Changes to single marks go through setMark(), which keeps the count right, and callers then
 * report them once through notifyCheckColumnChanged(). Source signals keep the flags in step with
 * inserted, removed and reset rows. Filter text is folded once and compared in filterAcceptsRow(),
 * while sorting compares collation keys prepared by sort().
 */
#include "pickers/pickfiltermodel.h"

#include "core/pastedkeys.h"

#include "pickers/searchtext.h"

#include <QCollator>
#include <QSet>

#include <algorithm>

namespace kdr {

PickFilterModel::PickFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    // Rows keep the source order; marks never change what the filter shows.
    setDynamicSortFilter(false);
}

// Connections to the previous source are cut first, so its later changes can't touch marks that
// belong to the new one.
void PickFilterModel::setSourceModel(QAbstractItemModel *source)
{
    for (const QMetaObject::Connection &c : std::as_const(m_sourceConnections))
        disconnect(c);
    m_sourceConnections.clear();
    // Connected before the base class connects its own handlers, so the marks already
    // match the new rows when the proxy passes the change on to the views.
    if (source) {
        m_sourceConnections << connect(source, &QAbstractItemModel::modelReset, this,
                                       [this] {
                                           forgetSortKeys();
                                           // Marks are tied to row numbers, which mean nothing
                                           // after a reset, so they are all dropped.
                                           resetMarks();
                                       })
                            << connect(source, &QAbstractItemModel::dataChanged, this,
                                       &PickFilterModel::forgetSortKeys)
                            << connect(source, &QAbstractItemModel::rowsInserted, this,
                                       [this](const QModelIndex &parent, int first, int last) {
                                           forgetSortKeys();
                                           // Flags exist for top-level rows only; rows under a
                                           // parent must not shift them.
                                           if (!parent.isValid())
                                               insertMarks(first, last);
                                       })
                            << connect(source, &QAbstractItemModel::rowsRemoved, this,
                                       [this](const QModelIndex &parent, int first, int last) {
                                           forgetSortKeys();
                                           if (!parent.isValid())
                                               removeMarks(first, last);
                                       });
    }
    forgetSortKeys();
    QSortFilterProxyModel::setSourceModel(source);
    // Has to follow the base class call, because resetMarks() sizes the flags from sourceModel(),
    // which is the new source only from then on.
    resetMarks();
}

// An empty list makes filterAcceptsRow() search every column, whereas data() then reads out just
// the cell's own text.
void PickFilterModel::setSearchColumns(const QList<int> &columns)
{
    m_searchColumns = columns;
    if (isFiltering())
        invalidate();
}

// With a negative column no cell shows a check box and toggle() does nothing, though marks can
// still be set by key.
void PickFilterModel::setCheckColumn(int column)
{
    m_checkColumn = column;
}

void PickFilterModel::setFilterText(const QString &text)
{
    // Compared after folding, so an edit that folds to the same text costs no new filtering.
    const QString needle = SearchText::fold(text);
    if (needle == m_needle)
        return;
    m_needle = needle;
    // A full re-map with one layout change: invalidateFilter() would report every run of
    // hidden rows as its own removal, and a view handles each in time proportional to the
    // list, which on a large list makes one keystroke take seconds.
    invalidate();
}

// Marks changed while this is on don't re-filter by themselves: a row unmarked then stays in view
// until the next invalidate().
void PickFilterModel::setOnlyMarked(bool on)
{
    if (on == m_onlyMarked)
        return;
    m_onlyMarked = on;
    invalidate();
}

// The keys must be ready before the base class sorts, since it calls lessThan() during that call.
// Sorting the same column again in the other direction reuses them. A column out of range, such as
// -1, needs no keys: the base class then goes back to the source order.
void PickFilterModel::sort(int column, Qt::SortOrder order)
{
    const QAbstractItemModel *source = sourceModel();
    if (source && column >= 0 && column < source->columnCount()) {
        // The keys of the column sorted by are made once; a new column or new rows make them again.
        if (column != sortColumn() || m_sortKeys.size() != size_t(source->rowCount())) {
            QCollator collator;
            // Runs of digits compare as numbers, so "item 2" comes before "item 10".
            collator.setNumericMode(true);
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            m_sortKeys.clear();
            m_sortKeys.reserve(size_t(source->rowCount()));
            for (int row = 0; row < source->rowCount(); ++row)
                m_sortKeys.push_back(collator.sortKey(source->index(row, column).data(Qt::DisplayRole).toString()));
        }
    } else {
        forgetSortKeys();
    }
    QSortFilterProxyModel::sort(column, order);
}

// The keys are indexed by source row, and the base class passes source indexes here, so no mapping
// is needed. Rows without a key are compared by the base class.
bool PickFilterModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const size_t l = size_t(left.row());
    const size_t r = size_t(right.row());
    // Equal texts keep the source order: the base class sorts stably.
    if (l < m_sortKeys.size() && r < m_sortKeys.size())
        return m_sortKeys[l].compare(m_sortKeys[r]) < 0;
    return QSortFilterProxyModel::lessThan(left, right);
}

// Any row number may be asked for; one outside the flags, such as -1 from an invalid index, counts
// as not marked.
bool PickFilterModel::isMarked(int sourceRow) const
{
    return sourceRow >= 0 && sourceRow < int(m_marks.size()) && m_marks[size_t(sourceRow)];
}

// Adds to the marks already set and clears none. Every row holding a wanted key is marked, and
// keys found in no row are ignored.
void PickFilterModel::markKeys(const QStringList &keys)
{
    if (keys.isEmpty() || m_marks.empty())
        return;
    const QSet<QString> wanted(keys.cbegin(), keys.cend());
    for (int row = 0; row < int(m_marks.size()); ++row) {
        if (wanted.contains(keyOf(row)))
            setMark(row, true);
    }
    // One report over all shown rows replaces one per mark; with no rows shown the range is 0 to
    // -1, and only the count goes out.
    notifyCheckColumnChanged(0, rowCount() - 1);
}

// Each pasted key starts as not found in a hash of comparable forms. One pass over the source
// marks the rows whose text in the column is in the hash and flips their entry; a second pass over
// the keys collects those never flipped. The cost therefore grows with rows plus keys, not with
// their product.
PickFilterModel::PasteResult PickFilterModel::markPasted(const QStringList &keys, int column,
                                                         bool ignoreLeadingZeros)
{
    PasteResult result;
    QHash<QString, bool> found;
    for (const QString &key : keys)
        found.insert(PastedKeys::comparable(key, ignoreLeadingZeros), false);
    QAbstractItemModel *source = sourceModel();
    if (source && !found.isEmpty()) {
        for (int row = 0; row < int(m_marks.size()); ++row) {
            const auto hit = found.find(
                PastedKeys::comparable(source->index(row, column).data().toString(), ignoreLeadingZeros));
            if (hit == found.end())
                continue;
            *hit = true;
            setMark(row, true);
            // Counts rows, not keys: a key held by 3 rows adds 3, and rows that were already
            // marked count too.
            ++result.matched;
        }
    }
    for (const QString &key : keys) {
        // Missing keys are returned as they were pasted, in their order and with repeats, so that
        // the user can recognise them.
        if (!found.value(PastedKeys::comparable(key, ignoreLeadingZeros)))
            result.missing.append(key);
    }
    if (result.matched > 0)
        notifyCheckColumnChanged(0, rowCount() - 1);
    return result;
}

// Keys come in source order, whatever the sorting, and include marked rows that the filter hides.
QStringList PickFilterModel::markedKeys() const
{
    QStringList keys;
    keys.reserve(m_markedCount);
    for (int row = 0; row < int(m_marks.size()); ++row) {
        if (m_marks[size_t(row)])
            keys.append(keyOf(row));
    }
    return keys;
}

// Acts on the rows that pass the filter; hidden rows keep their marks.
void PickFilterModel::markShown(bool on)
{
    const int shown = rowCount();
    if (shown == 0)
        return;
    // When nothing is filtered out, the flags are filled in one go without mapping each row. As
    // this bypasses setMark(), the count has to be set here.
    if (shown == int(m_marks.size())) {
        std::fill(m_marks.begin(), m_marks.end(), quint8(on));
        m_markedCount = on ? shown : 0;
    } else {
        // The marks don't re-filter the rows, so the proxy row numbers stay valid throughout the
        // loop, even while only marked rows are shown.
        for (int row = 0; row < shown; ++row)
            setMark(mapToSource(index(row, 0)).row(), on);
    }
    notifyCheckColumnChanged(0, shown - 1);
}

void PickFilterModel::toggle(const QModelIndex &proxyIndex)
{
    if (!proxyIndex.isValid() || m_checkColumn < 0)
        return;
    const int sourceRow = mapToSource(proxyIndex).row();
    setMark(sourceRow, !isMarked(sourceRow));
    notifyCheckColumnChanged(proxyIndex.row(), proxyIndex.row());
}

QVariant PickFilterModel::data(const QModelIndex &index, int role) const
{
    // The mark is answered here from the flags; the source is not asked for a check state in this
    // column.
    if (role == Qt::CheckStateRole && index.isValid() && index.column() == m_checkColumn)
        return isMarked(mapToSource(index).row()) ? Qt::Checked : Qt::Unchecked;
    // The row a screen reader lands on reads as its key and name, not as the key alone.
    if (role == Qt::AccessibleTextRole && index.isValid() && index.column() == rowTextColumn()) {
        QStringList texts;
        // For a row "12", "Ana" with both columns searched, the text is "12 Ana", followed by the
        // mark's wording when this is the check column. Empty cells are skipped so they leave no
        // double spaces.
        for (int column : m_searchColumns.isEmpty() ? QList<int>{index.column()} : m_searchColumns) {
            const QString text = index.siblingAtColumn(column).data(Qt::DisplayRole).toString();
            if (!text.isEmpty())
                texts << text;
        }
        const QString row = texts.join(QLatin1Char(' '));
        // Where the rows are marked, the row says whether it is: Qt 6.4's bridge reports no
        // "checkable" state, without which a reader never speaks a cell's checked state.
        if (index.column() != m_checkColumn)
            return row;
        return isMarked(mapToSource(index).row()) ? tr("%1, marcado").arg(row) : tr("%1, desmarcado").arg(row);
    }
    return QSortFilterProxyModel::data(index, role);
}

bool PickFilterModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != m_checkColumn)
        return QSortFilterProxyModel::setData(index, value, role);
    // Only Qt::Checked sets the mark; any other value, including partially checked, clears it.
    setMark(mapToSource(index).row(), value.toInt() == Qt::Checked);
    notifyCheckColumnChanged(index.row(), index.row());
    return true;
}

Qt::ItemFlags PickFilterModel::flags(const QModelIndex &index) const
{
    // Editing is removed in every column, so the source can't be changed through a picker, and
    // only the check column can be ticked.
    Qt::ItemFlags f = QSortFilterProxyModel::flags(index) & ~Qt::ItemIsEditable;
    if (index.isValid() && index.column() == m_checkColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool PickFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // Tested first because it is a plain lookup, which spares hidden rows the text search.
    if (m_onlyMarked && !isMarked(sourceRow))
        return false;
    if (m_needle.isEmpty())
        return true;
    const QAbstractItemModel *source = sourceModel();
    auto matches = [&](int column) {
        const QString text = source->index(sourceRow, column, sourceParent).data(Qt::DisplayRole).toString();
        return SearchText::contains(text, m_needle);
    };
    if (m_searchColumns.isEmpty()) {
        for (int column = 0; column < source->columnCount(sourceParent); ++column) {
            if (matches(column))
                return true;
        }
        return false;
    }
    // One matching column is enough, and the search stops at it.
    return std::any_of(m_searchColumns.cbegin(), m_searchColumns.cend(), matches);
}

// The one place where a single flag changes. Leaving early when the flag already has the value
// keeps m_markedCount equal to the number of flags set, so marking a row twice counts once.
void PickFilterModel::setMark(int sourceRow, bool on)
{
    if (sourceRow < 0 || sourceRow >= int(m_marks.size()) || bool(m_marks[size_t(sourceRow)]) == on)
        return;
    m_marks[size_t(sourceRow)] = on;
    m_markedCount += on ? 1 : -1;
}

// Takes proxy rows, not source rows. The count signal goes out even when there is no check column
// or no shown row, because marks on hidden rows change the count too.
void PickFilterModel::notifyCheckColumnChanged(int firstRow, int lastRow)
{
    if (m_checkColumn >= 0 && firstRow <= lastRow && lastRow >= 0)
        emit dataChanged(index(firstRow, m_checkColumn), index(lastRow, m_checkColumn), {Qt::CheckStateRole});
    emit markedCountChanged(m_markedCount);
}

void PickFilterModel::resetMarks()
{
    const QAbstractItemModel *source = sourceModel();
    m_marks.assign(source ? size_t(source->rowCount()) : 0, 0);
    m_markedCount = 0;
    emit markedCountChanged(0);
}

void PickFilterModel::insertMarks(int first, int last)
{
    // Inserting rows 2 to 4 puts 3 cleared flags at position 2, so the marks below move down with
    // their rows. The position is capped at the end of the flags.
    m_marks.insert(m_marks.begin() + std::min<qsizetype>(first, qsizetype(m_marks.size())), size_t(last - first + 1), 0);
    emit markedCountChanged(m_markedCount);
}

void PickFilterModel::removeMarks(int first, int last)
{
    const auto begin = m_marks.begin() + std::min<qsizetype>(first, qsizetype(m_marks.size()));
    const auto end = m_marks.begin() + std::min<qsizetype>(last + 1, qsizetype(m_marks.size()));
    // Marks on the removed rows have to be counted before the erase. Removing rows 3 to 5 with two
    // of them marked lowers the count by 2; last is inclusive, hence the + 1 above.
    m_markedCount -= int(std::count(begin, end, quint8(1)));
    m_marks.erase(begin, end);
    emit markedCountChanged(m_markedCount);
}

// Picks the one column whose cell speaks for the whole row: the check column if there is one,
// otherwise the first searched column, or column 0 when none is set.
int PickFilterModel::rowTextColumn() const
{
    if (m_checkColumn >= 0)
        return m_checkColumn;
    return m_searchColumns.isEmpty() ? 0 : m_searchColumns.first();
}

// The key is the displayed text of the key column, so markKeys() matches only keys written exactly
// as shown. It needs a source model; the callers' loops over the flags don't run without one.
QString PickFilterModel::keyOf(int sourceRow) const
{
    return sourceModel()->index(sourceRow, m_keyColumn).data(Qt::DisplayRole).toString();
}

} // namespace kdr
