/*
 * Loads a data packet into the data set once it fits the persistent fields. Both setData overloads
 * end in take, which makes all its own checks before its first assignment, so a packet they refuse
 * leaves the held data as it was. JSON is kept only for a packet that came as JSON; for the others
 * Data builds it from the held packet.
 */
#include "vcl/tclientdataset.h"

#include "core/exception.h"


namespace kdr {

namespace {

Exception packetError(const QString &what)
{
    return Exception(QStringLiteral("Pacote de dados inválido: %1").arg(what));
}

TFieldType typeOf(const QString &name)
{
    if (name == QLatin1String("string"))
        return ftString;
    if (name == QLatin1String("integer"))
        return ftInteger;
    if (name == QLatin1String("float"))
        return ftFloat;
    if (name == QLatin1String("date"))
        return ftDate;
    if (name == QLatin1String("datetime"))
        return ftDateTime;
    if (name == QLatin1String("boolean"))
        return ftBoolean;
    // The match is case-sensitive, so "String" ends here too. An unknown type is then refused by
    // take for a field that declares a type.
    return ftUnknown;
}

} // namespace

TClientDataSet::TClientDataSet(QObject *parent) : TDataSet(parent) {}

QJsonObject TClientDataSet::Data() const
{
    // An empty m_json means there is no JSON to hand back. The packet is then written out if it
    // has at least one row or column, so 3 columns without rows still give their description.
    return m_json.isEmpty() && m_data.rowCount() + m_data.columns().size() > 0 ? m_data.toJson() : m_json;
}

void TClientDataSet::setData(const QJsonObject &packet)
{
    take(DataPacket::fromJson(packet), packet);
}

void TClientDataSet::setData(const DataPacket &packet)
{
    take(packet, QJsonObject());
}

void TClientDataSet::take(const DataPacket &packet, const QJsonObject &json)
{
    if (!packet.columnsError().isEmpty())
        throw Exception(packet.columnsError());
    QVector<TColumn> cols;
    for (const DataPacket::Column &c : packet.columns())
        cols.append(TColumn{c.name, typeOf(c.type), c.size, c.fixed});
    auto indexOf = [&cols](const QString &name) {
        for (int i = 0; i < cols.size(); ++i)
            if (cols.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    // A column declared without a size holds its texts to the size of the persistent field
    // shown in it; the packet itself checked the declared sizes.
    QVector<int> limits(cols.size(), 0);
    for (const TField *f : Fields()) {
        const int i = indexOf(f->FieldName());
        if (i < 0)
            throw packetError(QStringLiteral("falta a coluna \"%1\".").arg(f->FieldName()));
        const TColumn &c = cols.at(i);
        if (f->DataType() != ftUnknown && c.type != f->DataType())
            throw packetError(QStringLiteral("a coluna \"%1\" tem outro tipo de dado.").arg(c.name));
        // Only a wider column is refused: for a field of size 30, a column of 20 passes and one of
        // 40 throws.
        if (f->DataType() == ftString && c.size > f->Size())
            throw packetError(QStringLiteral("a coluna \"%1\" tem tamanho %2, maior que %3.")
                                  .arg(c.name).arg(c.size).arg(f->Size()));
        if (f->DataType() == ftString && c.size <= 0)
            limits[i] = f->Size();
    }
    // Thrown after the column checks, so a missing or mismatched column is reported first, by its
    // name.
    if (!packet.error().isEmpty())
        throw Exception(packet.error());
    for (qsizetype r = 0; r < packet.rowCount(); ++r) {
        for (int c = 0; c < cols.size(); ++c) {
            if (limits.at(c) > 0 && packet.textLength(r, c) > limits.at(c))
                throw packetError(QStringLiteral("a linha %1 traz na coluna \"%2\" um texto maior que %3.")
                                      .arg(r + 1).arg(cols.at(c).name).arg(limits.at(c)));
        }
    }
    m_json = json;
    m_data = packet;
    setTable(cols, packet);
}

} // namespace kdr
