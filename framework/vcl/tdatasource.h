#pragma once

#include "core/export.h"
#include "vcl/dataset.h"
#include "vcl/events.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace kdr {

class TDataSet;

// What views and pickers show: a table model over a data set, one column per field, so a
// view of any size creates no widget per row.
class KDR_EXPORT TDataSource : public QAbstractTableModel, public EventHost
{
    Q_OBJECT
    Q_PROPERTY(QObject *DataSet READ dataSetObject WRITE setDataSetObject)
public:
    explicit TDataSource(QObject *parent = nullptr);

    TDataSet *DataSet() const { return m_dataSet; }
    void setDataSet(TDataSet *ds);

    int columnOf(const QString &fieldName) const;
    QList<int> visibleColumns() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // EditRole writes the value into the data set's row.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    QObject *dataSetObject() const;
    void setDataSetObject(QObject *o);

    QPointer<TDataSet> m_dataSet;
    QMetaObject::Connection m_resetConnection;
};

} // namespace kdr
