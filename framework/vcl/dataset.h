#pragma once

#include "core/datapacket.h"
#include "core/export.h"
#include "vcl/events.h"
#include "vcl/tparams.h"

#include <QObject>
#include <QHash>
#include <QPointer>
#include <QVector>

namespace kdr {

class TDataSet;

// A persistent field: binds by FieldName to a column of its data set.
class KDR_EXPORT TField : public QObject, public EventHost
{
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName WRITE setFieldName)
    Q_PROPERTY(int Size MEMBER m_size)
    Q_PROPERTY(bool FixedChar MEMBER m_fixedChar)
    Q_PROPERTY(QString DisplayLabel READ DisplayLabel WRITE setDisplayLabel)
    Q_PROPERTY(int DisplayWidth READ DisplayWidth WRITE setDisplayWidth)
    Q_PROPERTY(bool Visible MEMBER m_visible)
    Q_PROPERTY(bool Required MEMBER m_required)
    Q_PROPERTY(QString EditMask MEMBER m_editMask)
    Q_PROPERTY(QObject *DataSet READ dataSetObject WRITE setDataSetObject)
public:
    explicit TField(QObject *parent = nullptr);
    ~TField() override;

    QString FieldName() const { return m_fieldName; }
    void setFieldName(const QString &n) { m_fieldName = n; }
    int Size() const { return m_size; }
    void setSize(int s) { m_size = s; }
    bool FixedChar() const { return m_fixedChar; }
    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }
    void setDisplayLabel(const QString &l) { m_displayLabel = l; }
    int DisplayWidth() const { return m_displayWidth > 0 ? m_displayWidth : m_size; }
    void setDisplayWidth(int w) { m_displayWidth = w; }
    bool Visible() const { return m_visible; }
    bool Required() const { return m_required; }
    virtual TFieldType DataType() const { return ftUnknown; }

    TDataSet *DataSet() const { return m_dataSet; }
    void setDataSet(TDataSet *ds);

    // The value at the data set's current row; empty when there is none.
    QVariant Value() const;
    QString AsString() const { return Value().toString(); }

private:
    QObject *dataSetObject() const;
    void setDataSetObject(QObject *o);

    QString m_fieldName;
    int m_size = 20;
    bool m_fixedChar = false;
    QString m_displayLabel;
    int m_displayWidth = 0;
    bool m_visible = true;
    bool m_required = false;
    QString m_editMask;
    QPointer<TDataSet> m_dataSet;
};

class KDR_EXPORT TStringField : public TField
{
    Q_OBJECT
public:
    explicit TStringField(QObject *parent = nullptr) : TField(parent) {}
    TFieldType DataType() const override { return ftString; }
};

// A column of the data set's table.
struct TColumn
{
    QString name;
    TFieldType type = ftString;
    int size = 0;
    bool fixed = false;
};

// An in-memory table with a current row, shown through a TDataSource. Persistent fields,
// when there are any, decide which columns the data set offers and in which order.
class KDR_EXPORT TDataSet : public QObject, public EventHost
{
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE setActive)
public:
    explicit TDataSet(QObject *parent = nullptr);

    bool Active() const { return m_active; }
    virtual void setActive(bool a);
    bool IsEmpty() const { return m_rowCount == 0; }
    int RecordCount() const { return int(m_rowCount); }
    int RecNo() const { return m_recNo; }
    void setRecNo(int row);
    void First() { setRecNo(0); }

    const QList<TField *> &Fields() const { return m_fields; }
    TField *FindField(const QString &name) const;
    // Throws kdr::Exception naming the field when the data set lacks it.
    TField *FieldByName(const QString &name) const;
    void addField(TField *f);
    void removeField(TField *f);

    // The columns a view shows: the persistent fields' columns, or every column.
    int viewColumnCount() const;
    QString viewColumnName(int c) const;
    QString viewColumnLabel(int c) const;
    bool viewColumnVisible(int c) const;
    int viewColumnIndex(const QString &fieldName) const;
    QVariant viewValue(int row, int c) const;
    // Writes one value in place (a row's mark, say); false when there is no such cell. The
    // view is not reset: a data source says which cell changed.
    bool setViewValue(int row, int c, const QVariant &value);

    const QVector<TColumn> &columns() const { return m_columns; }
    QVariant value(int row, int column) const;
    int columnIndex(const QString &name) const;

signals:
    void contentReset();
    void currentRowChanged(int row);

protected:
    // Replaces the table at once; the view resets.
    void setTable(QVector<TColumn> columns, QVector<QVector<QVariant>> rows);
    // A decoded packet, held as it is: its columns in packet order.
    void setTable(QVector<TColumn> columns, DataPacket packet);
    void clearTable();

private:
    void remapView();
    void tableReplaced();

    bool m_active = false;
    QVector<int> m_viewMap; // view column -> table column
    int m_recNo = -1;
    QVector<TColumn> m_columns;
    QVector<QVector<QVariant>> m_rows;
    DataPacket m_packet; // the rows instead of m_rows when the table came as a packet
    bool m_packed = false;
    // Values written into a packet's rows (a pick's marks), by row and column: the packet
    // itself stays as it was decoded, shared.
    QHash<quint64, QVariant> m_edits;
    qsizetype m_rowCount = 0;
    QList<TField *> m_fields;
};

} // namespace kdr
