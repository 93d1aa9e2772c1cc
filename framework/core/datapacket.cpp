/*
 * Fills packets value by value into one store per column and reads them back by row and column. A
 * Builder takes the columns first, then each row between beginRow and endRow, and finish hands the
 * filled Data over as the packet's shared, constant state. fromJson drives the same Builder, so
 * its packets meet the checks made here. Faults do not throw: a message is kept, storing() turns
 * further values away, and the finished packet has zero rows.
 */
#include "core/datapacket.h"

#include <QJsonValue>

namespace kdr {

namespace {

// The end of a text in its column's string; the top bit marks a null.
constexpr quint32 nullBit = 0x80000000u;
constexpr quint32 endMask = 0x7fffffffu;

QString invalid(const QString &what)
{
    return QStringLiteral("Pacote de dados inválido: %1").arg(what);
}

bool knownType(const QString &type)
{
    static const QStringList types{QStringLiteral("string"), QStringLiteral("integer"), QStringLiteral("float"),
                                   QStringLiteral("date"),   QStringLiteral("datetime"), QStringLiteral("boolean")};
    return types.contains(type);
}

} // namespace

struct DataPacket::Data
{
    // A row's text runs from the previous row's end to its own. Texts "ab", null, "cd" give chars
    // "abcd" and ends 2, 2 with the top bit, 4: the null adds no characters, and the third text
    // begins at 2 once the bit is masked off. An empty text has the same end without the bit.
    struct Store
    {
        QString chars;       // text columns: the texts one after another
        QList<quint32> ends; // text columns: where each row's text ends
        QList<QVariant> values; // other columns
    };

    QList<Column> columns;
    // Parallel to columns: true for type "string", which decides whether a store fills ends or
    // values.
    QList<bool> text;
    QList<Store> stores;
    qsizetype rows = 0;
    bool fieldsSet = false;
    QString columnsError;
    QString rowsError;
};

DataPacket::DataPacket() : m_data(std::make_shared<const Data>()) {}

QString DataPacket::error() const
{
    return m_data->columnsError.isEmpty() ? m_data->rowsError : m_data->columnsError;
}

QString DataPacket::columnsError() const
{
    return m_data->columnsError;
}

const QList<DataPacket::Column> &DataPacket::columns() const
{
    return m_data->columns;
}

qsizetype DataPacket::rowCount() const
{
    return m_data->rows;
}

bool DataPacket::isNull(qsizetype row, int column) const
{
    if (row < 0 || row >= m_data->rows || column < 0 || column >= m_data->stores.size())
        return true;
    const Data::Store &store = m_data->stores.at(column);
    if (m_data->text.at(column))
        return store.ends.at(row) & nullBit;
    return store.values.at(row).isNull();
}

qsizetype DataPacket::textLength(qsizetype row, int column) const
{
    if (row < 0 || row >= m_data->rows || column < 0 || column >= m_data->stores.size() || !m_data->text.at(column))
        return 0;
    const QList<quint32> &ends = m_data->stores.at(column).ends;
    // The previous end may carry the null bit, so it is masked. For a null both masked ends are
    // equal, which makes the length 0.
    const quint32 begin = row == 0 ? 0 : (ends.at(row - 1) & endMask);
    return qsizetype((ends.at(row) & endMask) - begin);
}

QVariant DataPacket::value(qsizetype row, int column) const
{
    if (row < 0 || row >= m_data->rows || column < 0 || column >= m_data->stores.size())
        return QVariant();
    const Data::Store &store = m_data->stores.at(column);
    if (!m_data->text.at(column))
        return store.values.at(row);
    const quint32 end = store.ends.at(row);
    if (end & nullBit)
        return QVariant();
    const quint32 begin = row == 0 ? 0 : (store.ends.at(row - 1) & endMask);
    return QString(store.chars.constData() + begin, qsizetype(end - begin));
}

qint64 DataPacket::textCharacters() const
{
    qint64 total = 0;
    for (const Data::Store &store : m_data->stores)
        total += store.chars.size();
    return total;
}

QJsonObject DataPacket::toJson() const
{
    QJsonArray fields;
    for (const Column &c : m_data->columns) {
        QJsonObject field{{QStringLiteral("name"), c.name}, {QStringLiteral("type"), c.type},
                          {QStringLiteral("size"), c.size}};
        if (c.fixed)
            field.insert(QStringLiteral("fixed"), true);
        fields.append(field);
    }
    QJsonArray rows;
    for (qsizetype r = 0; r < m_data->rows; ++r) {
        QJsonArray row;
        for (int c = 0; c < m_data->columns.size(); ++c)
            row.append(QJsonValue::fromVariant(value(r, c)));
        rows.append(row);
    }
    return {{QStringLiteral("fields"), fields}, {QStringLiteral("rows"), rows}};
}

DataPacket DataPacket::fromJson(const QJsonObject &packet)
{
    Builder builder;
    const QJsonValue fields = packet.value(QLatin1String("fields"));
    if (fields.isArray())
        builder.setFields(fields.toArray());
    else
        builder.missing("fields");
    const QJsonValue rows = packet.value(QLatin1String("rows"));
    if (!rows.isArray()) {
        builder.missing("rows");
        return builder.finish();
    }
    for (const QJsonValue &row : rows.toArray()) {
        builder.beginRow();
        // A row that is not an array yields an empty one here, so endRow counts 0 values and
        // refuses it when there are columns.
        for (const QJsonValue &v : row.toArray())
            builder.addValue(v);
        builder.endRow();
    }
    return builder.finish();
}

DataPacket::Builder::Builder() : m_data(std::make_shared<Data>()) {}

DataPacket::Builder::~Builder() = default;

bool DataPacket::Builder::hasFields() const
{
    return m_data->fieldsSet;
}

void DataPacket::Builder::setFields(const QJsonArray &fields)
{
    Data &d = *m_data;
    d.fieldsSet = true;
    for (const QJsonValue &v : fields) {
        const QJsonObject o = v.toObject();
        Column c;
        c.name = o.value(QLatin1String("name")).toString();
        c.type = o.value(QLatin1String("type")).toString();
        c.size = o.value(QLatin1String("size")).toInt();
        c.fixed = o.value(QLatin1String("fixed")).toBool();
        if (c.name.isEmpty() || !knownType(c.type)) {
            d.columnsError =
                invalid(QStringLiteral("coluna %1 sem nome ou com tipo desconhecido.").arg(d.columns.size() + 1));
            d.columns.clear();
            d.text.clear();
            return;
        }
        d.columns.append(c);
        d.text.append(c.type == QLatin1String("string"));
    }
    d.stores.resize(d.columns.size());
}

void DataPacket::Builder::missing(const char *what)
{
    if (qstrcmp(what, "fields") == 0) {
        m_data->fieldsSet = true;
        m_data->columnsError = invalid(QStringLiteral("falta a lista de colunas (\"fields\")."));
    } else if (m_data->rowsError.isEmpty())
        m_data->rowsError = invalid(QStringLiteral("falta a lista de linhas (\"rows\")."));
}

// Callers must return right after this, since replacing stores invalidates a Store reference taken
// before it. The first fault's message stands; later ones change nothing.
void DataPacket::Builder::rowFault(const QString &what)
{
    Data &d = *m_data;
    if (!d.rowsError.isEmpty())
        return;
    d.rowsError = invalid(what);
    // What was read goes at once: a refused packet keeps nothing.
    d.stores = QList<Data::Store>(d.columns.size());
    d.rows = 0;
}

bool DataPacket::Builder::storing(int column)
{
    const Data &d = *m_data;
    // A column index past the last is turned away without a fault, as addText and addValue have
    // already counted the value. endRow then finds the wrong total: three values for two columns
    // leave m_column at 3.
    return d.rowsError.isEmpty() && d.columnsError.isEmpty() && column < d.columns.size();
}

void DataPacket::Builder::beginRow()
{
    m_column = 0;
}

void DataPacket::Builder::addText(QStringView text)
{
    const int c = m_column++;
    if (!storing(c))
        return;
    Data &d = *m_data;
    Data::Store &store = d.stores[c];
    if (!d.text.at(c)) {
        store.values.append(text.toString());
        return;
    }
    const int size = d.columns.at(c).size;
    // A size of 0 sets no limit. With size 4, "00012" is refused.
    if (size > 0 && text.size() > size) {
        rowFault(QStringLiteral("a linha %1 traz na coluna \"%2\" um texto maior que %3.")
                     .arg(m_row + 1)
                     .arg(d.columns.at(c).name)
                     .arg(size));
        return;
    }
    // Ends have 31 bits, so the column's whole text, not just this one, must stay within endMask,
    // or an end would run into the null bit.
    if (store.chars.size() + text.size() > qsizetype(endMask)) {
        rowFault(QStringLiteral("a coluna \"%1\" traz texto demais para um pacote.").arg(d.columns.at(c).name));
        return;
    }
    store.chars.append(text);
    store.ends.append(quint32(store.chars.size()));
}

void DataPacket::Builder::addUtf8(const char *text, qsizetype size)
{
    bool ascii = true;
    for (qsizetype i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            ascii = false;
            break;
        }
    }
    // Sizes count UTF-16 units, not bytes: "é" is two bytes but one unit, so such text is
    // converted before addText measures it. For ASCII the two counts agree.
    if (!ascii) {
        addText(QString::fromUtf8(text, size));
        return;
    }
    // Plain ASCII, most codes and names: straight into the column, no string between.
    const int c = m_column;
    Data &d = *m_data;
    // What the quick path does not take goes to addText, which keeps it as a variant, raises the
    // fault or drops it. m_column must still be unmoved here, because addText advances it itself.
    if (!storing(c) || !d.text.at(c) || (d.columns.at(c).size > 0 && size > d.columns.at(c).size)
        || d.stores.at(c).chars.size() + size > qsizetype(endMask)) {
        addText(QString::fromLatin1(text, size));
        return;
    }
    ++m_column;
    Data::Store &store = d.stores[c];
    store.chars.append(QLatin1StringView(text, size));
    store.ends.append(quint32(store.chars.size()));
}

void DataPacket::Builder::addValue(const QJsonValue &value)
{
    if (value.isString()) {
        addText(value.toString());
        return;
    }
    const int c = m_column++;
    if (!storing(c))
        return;
    Data &d = *m_data;
    Data::Store &store = d.stores[c];
    if (!d.text.at(c)) {
        store.values.append(value.toVariant());
        return;
    }
    // A text column takes null besides the texts already passed to addText; a number or boolean is
    // refused, not converted.
    if (!value.isNull()) {
        rowFault(QStringLiteral("a linha %1 traz um valor que não é texto na coluna \"%2\".")
                     .arg(m_row + 1)
                     .arg(d.columns.at(c).name));
        return;
    }
    store.ends.append(quint32(store.chars.size()) | nullBit);
}

void DataPacket::Builder::endRow()
{
    Data &d = *m_data;
    // With too few values some stores are an entry short, which would shift later rows; the fault
    // empties them all.
    if (d.rowsError.isEmpty() && d.columnsError.isEmpty() && m_column != d.columns.size()) {
        rowFault(QStringLiteral("a linha %1 tem %2 valores para %3 colunas.")
                     .arg(m_row + 1)
                     .arg(m_column)
                     .arg(d.columns.size()));
    }
    ++m_row;
    // Raised only once the row is whole, so a row index below rows has an entry in each store.
    if (d.rowsError.isEmpty() && d.columnsError.isEmpty())
        d.rows = m_row;
}

DataPacket DataPacket::Builder::finish()
{
    DataPacket packet;
    // missing() records a fault without clearing the stores, so values read before it are dropped
    // here.
    if (!m_data->rowsError.isEmpty() || !m_data->columnsError.isEmpty()) {
        m_data->stores = QList<Data::Store>(m_data->columns.size());
        m_data->rows = 0;
    }
    for (Data::Store &store : m_data->stores) {
        store.chars.squeeze();
        store.ends.squeeze();
        store.values.squeeze();
    }
    // The packet takes the Data and the Builder gets a new one, so later adds can't alter a packet
    // already handed out. With both counters back at 0 the Builder can take another packet,
    // starting with its columns.
    packet.m_data = std::exchange(m_data, std::make_shared<Data>());
    m_column = 0;
    m_row = 0;
    return packet;
}

} // namespace kdr
