#include "packet.h"

#include "core/exception.h"

#include <QJsonArray>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace kdr::Packet {

namespace {

QJsonArray fieldList(const QList<Field> &fields)
{
    QJsonArray list;
    for (const Field &field : fields) {
        QJsonObject object{{QStringLiteral("name"), field.name},
                           {QStringLiteral("type"), QStringLiteral("string")},
                           {QStringLiteral("size"), field.size}};
        if (field.fixed)
            object.insert(QStringLiteral("fixed"), true);
        list.append(object);
    }
    return list;
}

} // namespace

QJsonObject fromQuery(QSqlQuery &query, const QList<Field> &fields)
{
    const int columns = int(fields.size());
    QJsonArray rows;
    while (query.next()) {
        QJsonArray row;
        for (int column = 0; column < columns; ++column) {
            const QVariant value = query.value(column);
            row.append(value.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(value.toString()));
        }
        rows.append(row);
    }
    if (query.lastError().isValid())
        throw Exception(QStringLiteral("A leitura do banco de dados parou no meio (%1). Tente novamente; se "
                                       "persistir, verifique o banco de dados do servidor.")
                            .arg(query.lastError().text()));
    return QJsonObject{{QStringLiteral("fields"), fieldList(fields)}, {QStringLiteral("rows"), rows}};
}

} // namespace kdr::Packet
