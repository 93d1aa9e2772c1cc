#include "vcl/tclientdataset.h"

#include "core/exception.h"

#include <QJsonArray>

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
    return ftUnknown;
}

QVector<TColumn> readColumns(const QJsonObject &packet)
{
    const QJsonValue fv = packet.value(QLatin1String("fields"));
    if (!fv.isArray())
        throw packetError(QStringLiteral("falta a lista de colunas (\"fields\")."));
    QVector<TColumn> cols;
    for (const QJsonValue &v : fv.toArray()) {
        const QJsonObject o = v.toObject();
        TColumn c;
        c.name = o.value(QLatin1String("name")).toString();
        c.type = typeOf(o.value(QLatin1String("type")).toString());
        c.size = o.value(QLatin1String("size")).toInt();
        c.fixed = o.value(QLatin1String("fixed")).toBool();
        if (c.name.isEmpty() || c.type == ftUnknown)
            throw packetError(QStringLiteral("coluna %1 sem nome ou com tipo desconhecido.").arg(cols.size() + 1));
        cols.append(c);
    }
    return cols;
}

} // namespace

TClientDataSet::TClientDataSet(QObject *parent) : TDataSet(parent) {}

void TClientDataSet::setData(const QJsonObject &packet)
{
    const QVector<TColumn> cols = readColumns(packet);
    auto indexOf = [&cols](const QString &name) {
        for (int i = 0; i < cols.size(); ++i)
            if (cols.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    // The longest text each column may hold: its declared size, or for a column declared
    // without one, the size of the persistent field shown in it.
    QVector<int> limits(cols.size());
    for (int i = 0; i < cols.size(); ++i)
        limits[i] = cols.at(i).size;
    for (const TField *f : Fields()) {
        const int i = indexOf(f->FieldName());
        if (i < 0)
            throw packetError(QStringLiteral("falta a coluna \"%1\".").arg(f->FieldName()));
        const TColumn &c = cols.at(i);
        if (f->DataType() != ftUnknown && c.type != f->DataType())
            throw packetError(QStringLiteral("a coluna \"%1\" tem outro tipo de dado.").arg(c.name));
        if (f->DataType() == ftString && c.size > f->Size())
            throw packetError(QStringLiteral("a coluna \"%1\" tem tamanho %2, maior que %3.")
                                  .arg(c.name).arg(c.size).arg(f->Size()));
        if (f->DataType() == ftString && c.size <= 0)
            limits[i] = f->Size();
    }
    const QJsonValue rv = packet.value(QLatin1String("rows"));
    if (!rv.isArray())
        throw packetError(QStringLiteral("falta a lista de linhas (\"rows\")."));
    const QJsonArray rowsJson = rv.toArray();
    QVector<QVector<QVariant>> rows;
    rows.reserve(rowsJson.size());
    for (const QJsonValue &r : rowsJson) {
        const QJsonArray a = r.toArray();
        if (a.size() != cols.size())
            throw packetError(QStringLiteral("a linha %1 tem %2 valores para %3 colunas.")
                                  .arg(rows.size() + 1).arg(a.size()).arg(cols.size()));
        QVector<QVariant> row(cols.size());
        for (int c = 0; c < cols.size(); ++c) {
            const QJsonValue v = a.at(c);
            if (cols.at(c).type == ftString) {
                if (!v.isString() && !v.isNull())
                    throw packetError(QStringLiteral("a linha %1 traz um valor que não é texto na coluna \"%2\".")
                                          .arg(rows.size() + 1).arg(cols.at(c).name));
                if (limits.at(c) > 0 && v.toString().size() > limits.at(c))
                    throw packetError(QStringLiteral("a linha %1 traz na coluna \"%2\" um texto maior que %3.")
                                          .arg(rows.size() + 1).arg(cols.at(c).name).arg(limits.at(c)));
                row[c] = v.isNull() ? QVariant() : QVariant(v.toString());
            } else {
                row[c] = v.toVariant();
            }
        }
        rows.append(std::move(row));
    }
    m_packet = packet;
    setTable(cols, std::move(rows));
}

} // namespace kdr
