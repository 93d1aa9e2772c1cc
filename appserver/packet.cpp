#include "packet.h"

#include "core/exception.h"
#include "jsonwriter.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace kdr::Packet {

namespace {

void writeFields(JsonWriter &writer, const QList<Field> &fields)
{
    writer.beginArray();
    for (const Field &field : fields) {
        writer.beginObject();
        writer.key(u"name");
        writer.value(field.name);
        writer.key(u"type");
        writer.value("string");
        writer.key(u"size");
        writer.value(field.size);
        if (field.fixed) {
            writer.key(u"fixed");
            writer.value(true);
        }
        writer.endObject();
    }
    writer.endArray();
}

} // namespace

void write(QSqlQuery &query, const QList<Field> &fields, JsonWriter &writer)
{
    writer.beginObject();
    writer.key(u"fields");
    writeFields(writer, fields);
    writer.key(u"rows");
    writer.beginArray();
    const int columns = int(fields.size());
    while (query.next()) {
        writer.beginArray();
        for (int column = 0; column < columns; ++column) {
            const QVariant value = query.value(column);
            if (value.isNull())
                writer.null();
            else
                writer.value(value.toString());
        }
        writer.endArray();
        writer.maySpill();
    }
    if (query.lastError().isValid())
        throw Exception(QStringLiteral("A leitura do banco de dados parou no meio (%1). Tente novamente; se "
                                       "persistir, verifique o banco de dados do servidor.")
                            .arg(query.lastError().text()));
    writer.endArray();
    writer.endObject();
}

} // namespace kdr::Packet
