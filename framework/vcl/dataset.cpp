/*
 * Holds a table either as rows of variants or as a DataPacket with edits laid over it, and
 * presents it as a view. The view's columns are the attached fields, or the table's own columns
 * when no field is attached. View reads and writes pass through m_viewMap, which is rebuilt
 * whenever a table is loaded or a field joins or leaves. Rows and columns count from 0, and -1
 * means no current row or no such column.
 */
#include "vcl/dataset.h"

#include "core/exception.h"

namespace kdr {

namespace {

// The column takes the low 20 bits and the row those above, so row 2, column 3 gives 2 * 1048576 +
// 3 = 2097155. Keys stay distinct only while the column is from 0 to 1048575.
quint64 editKey(qsizetype row, int column)
{
    return (quint64(row) << 20) | quint64(column);
}

} // namespace

TField::TField(QObject *parent) : QObject(parent) {}

TField::~TField()
{
    if (m_dataSet)
        m_dataSet->removeField(this);
}

void TField::setDataSet(TDataSet *ds)
{
    if (m_dataSet == ds)
        return;
    // The field leaves its old data set before joining the new one, so it is never in two lists.
    if (m_dataSet)
        m_dataSet->removeField(this);
    m_dataSet = ds;
    if (ds)
        ds->addField(this);
}

QObject *TField::dataSetObject() const
{
    return m_dataSet;
}

void TField::setDataSetObject(QObject *o)
{
    TDataSet *ds = qobject_cast<TDataSet *>(o);
    // A dialect query hands its fields to the inner data set that holds the rows.
    if (!ds && o)
        ds = qobject_cast<TDataSet *>(o->property("Query").value<QObject *>());
    // Null is allowed and detaches the field; an unsuitable object raises before the present link
    // is touched.
    if (o && !ds)
        throw Exception(QStringLiteral("O campo '%1' só pode ligar-se a um conjunto de dados.").arg(objectName()));
    setDataSet(ds);
}

QVariant TField::Value() const
{
    if (!m_dataSet || m_dataSet->RecNo() < 0)
        return QVariant();
    // A field name the table does not have gives column -1, which reads as an invalid value, not
    // an error.
    return m_dataSet->value(m_dataSet->RecNo(), m_dataSet->columnIndex(m_fieldName));
}

TDataSet::TDataSet(QObject *parent) : QObject(parent) {}

void TDataSet::setActive(bool a)
{
    // Activating only sets the flag and loads nothing; deactivating drops the rows.
    m_active = a;
    if (!a)
        clearTable();
}

void TDataSet::setRecNo(int row)
{
    // A row out of range keeps the current one: with 5 rows and row 2 current, 9 leaves 2 and
    // emits nothing. An empty table gives -1.
    const int r = (row >= 0 && row < m_rowCount) ? row : (m_rowCount == 0 ? -1 : m_recNo);
    if (r == m_recNo)
        return;
    m_recNo = r;
    emit currentRowChanged(r);
}

TField *TDataSet::FindField(const QString &name) const
{
    for (TField *f : m_fields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &name) const
{
    TField *f = FindField(name);
    if (!f)
        throw Exception(QStringLiteral("Campo '%1' não encontrado em '%2'.").arg(name, objectName()));
    return f;
}

void TDataSet::addField(TField *f)
{
    if (!m_fields.contains(f))
        m_fields.append(f);
    remapView();
}

void TDataSet::removeField(TField *f)
{
    m_fields.removeAll(f);
    remapView();
}

int TDataSet::viewColumnCount() const
{
    return m_fields.isEmpty() ? int(m_columns.size()) : int(m_fields.size());
}

QString TDataSet::viewColumnName(int c) const
{
    if (m_fields.isEmpty())
        return c < m_columns.size() ? m_columns.at(c).name : QString();
    return m_fields.at(c)->FieldName();
}

QString TDataSet::viewColumnLabel(int c) const
{
    return m_fields.isEmpty() ? viewColumnName(c) : m_fields.at(c)->DisplayLabel();
}

bool TDataSet::viewColumnVisible(int c) const
{
    return m_fields.isEmpty() ? true : m_fields.at(c)->Visible();
}

int TDataSet::viewColumnIndex(const QString &fieldName) const
{
    for (int c = 0; c < viewColumnCount(); ++c)
        if (viewColumnName(c).compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QVariant TDataSet::viewValue(int row, int c) const
{
    return value(row, c < m_viewMap.size() ? m_viewMap.at(c) : -1);
}

bool TDataSet::setViewValue(int row, int c, const QVariant &value)
{
    // A field without a table column maps to -1, and both kinds of storage then refuse the write.
    const int column = c >= 0 && c < m_viewMap.size() ? m_viewMap.at(c) : -1;
    if (m_packed) {
        if (row < 0 || row >= m_rowCount || column < 0 || column >= m_columns.size())
            return false;
        // The packet itself stays unchanged; value() looks among the edits first and so returns
        // the new value.
        m_edits.insert(editKey(row, column), value);
        return true;
    }
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_rows.at(row).size())
        return false;
    m_rows[row][column] = value;
    return true;
}

void TDataSet::remapView()
{
    // With columns ID and NOME and fields NOME and TOTAL the map becomes 1, -1.
    m_viewMap.resize(viewColumnCount());
    for (int c = 0; c < m_viewMap.size(); ++c)
        m_viewMap[c] = columnIndex(viewColumnName(c));
}

QVariant TDataSet::value(int row, int column) const
{
    if (row < 0 || row >= m_rowCount || column < 0)
        return QVariant();
    if (m_packed) {
        if (!m_edits.isEmpty()) {
            const auto edited = m_edits.constFind(editKey(row, column));
            if (edited != m_edits.cend())
                return *edited;
        }
        return m_packet.value(row, column);
    }
    const QVector<QVariant> &r = m_rows.at(row);
    // A row may be shorter than the column list; its missing cells read as invalid values.
    return column < r.size() ? r.at(column) : QVariant();
}

int TDataSet::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TDataSet::setTable(QVector<TColumn> columns, QVector<QVector<QVariant>> rows)
{
    m_columns = std::move(columns);
    m_rows = std::move(rows);
    // The other kind of storage is emptied, so that m_packed alone tells where the rows are.
    m_packet = DataPacket();
    m_packed = false;
    m_edits.clear();
    m_rowCount = m_rows.size();
    tableReplaced();
}

void TDataSet::setTable(QVector<TColumn> columns, DataPacket packet)
{
    m_columns = std::move(columns);
    m_rows.clear();
    m_packet = std::move(packet);
    m_packed = true;
    m_edits.clear();
    // Counted on the member, because the parameter has been moved from.
    m_rowCount = m_packet.rowCount();
    tableReplaced();
}

void TDataSet::tableReplaced()
{
    m_active = true;
    m_recNo = m_rowCount == 0 ? -1 : 0;
    remapView();
    // Both signals come after the new state is complete, so their receivers can read the new
    // table. The row is announced even if its number is unchanged, since it now holds other data.
    emit contentReset();
    emit currentRowChanged(m_recNo);
}

void TDataSet::clearTable()
{
    // The columns and the view map stay, so column names can still be looked up on a closed data
    // set.
    m_rows.clear();
    m_packet = DataPacket();
    m_packed = false;
    m_edits.clear();
    m_rowCount = 0;
    m_recNo = -1;
    emit contentReset();
}

} // namespace kdr
