/*
 * Presents a data set as a Qt table model that holds no rows itself: counts, values and labels are
 * asked of the data set on each call. setDataSet ties the model to the contentReset signal, so new
 * content reaches the attached views as a model reset. Without a data set the model is empty.
 */
#include "vcl/tdatasource.h"

#include "core/exception.h"
#include "vcl/dataset.h"

namespace kdr {

TDataSource::TDataSource(QObject *parent) : QAbstractTableModel(parent) {}

void TDataSource::setDataSet(TDataSet *ds)
{
    beginResetModel();
    // Drops the previous data set's connection; otherwise its later resets would still reset this
    // model.
    disconnect(m_resetConnection);
    m_dataSet = ds;
    if (ds)
        m_resetConnection = connect(ds, &TDataSet::contentReset, this, [this] {
            beginResetModel();
            endResetModel();
        });
    endResetModel();
}

QObject *TDataSource::dataSetObject() const
{
    return m_dataSet;
}

void TDataSource::setDataSetObject(QObject *o)
{
    TDataSet *ds = qobject_cast<TDataSet *>(o);
    // A null object is allowed and detaches the model; an object of another class throws before
    // the current data set is touched.
    if (o && !ds)
        throw Exception(QStringLiteral("A fonte de dados '%1' só pode mostrar um conjunto de dados.").arg(objectName()));
    setDataSet(ds);
}

int TDataSource::columnOf(const QString &fieldName) const
{
    return m_dataSet ? m_dataSet->viewColumnIndex(fieldName) : -1;
}

QList<int> TDataSource::visibleColumns() const
{
    QList<int> v;
    // Without a data set columnCount is 0, so the loop body never reaches the null pointer.
    for (int c = 0; c < columnCount(); ++c)
        if (m_dataSet->viewColumnVisible(c))
            v << c;
    return v;
}

int TDataSource::rowCount(const QModelIndex &parent) const
{
    // Cells have no children, so a valid parent gets 0, as Qt expects of a table model.
    return (parent.isValid() || !m_dataSet) ? 0 : m_dataSet->RecordCount();
}

int TDataSource::columnCount(const QModelIndex &parent) const
{
    return (parent.isValid() || !m_dataSet) ? 0 : m_dataSet->viewColumnCount();
}

QVariant TDataSource::data(const QModelIndex &index, int role) const
{
    if (!m_dataSet || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return m_dataSet->viewValue(index.row(), index.column());
}

bool TDataSource::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_dataSet || !index.isValid() || role != Qt::EditRole
        || !m_dataSet->setViewValue(index.row(), index.column(), value))
        return false;
    // Reached only when the data set took the value; a refused edit returns false and signals
    // nothing.
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

QVariant TDataSource::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole || !m_dataSet)
        return QVariant();
    if (o == Qt::Horizontal)
        return m_dataSet->viewColumnLabel(section);
    return section + 1;
}

} // namespace kdr
