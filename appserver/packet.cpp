/*
 * Writes a query's result as one JSON object, {"fields":[...],"rows":[[...],...]}, through a
 * JsonWriter. beginRows() leaves the object and the rows array open, a loop then writes a row at a
 * time and lets the writer spill after it, and endRows() closes both. QSqlQuery values go out as
 * UTF-16 text, while the two statement overloads share a template that passes UTF-8 views. The
 * loop ends alike on the last row and on a failure, so the error check after it must come before
 * endRows().
 */
#include "packet.h"

#include "core/exception.h"
#include "db/pgstatement.h"
#include "db/sqlitestatement.h"
#include "jsonwriter.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVarLengthArray>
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
        // Left out rather than written as false: a plain field of size 10 ends at "size":10.
        if (field.fixed) {
            writer.key(u"fixed");
            writer.value(true);
        }
        writer.endObject();
    }
    writer.endArray();
}

[[noreturn]] void stoppedMidway(const QString &error)
{
    throw Exception(QStringLiteral("A leitura do banco de dados parou no meio (%1). Tente novamente; se "
                                   "persistir, verifique o banco de dados do servidor.")
                        .arg(error));
}

void beginRows(JsonWriter &writer, const QList<Field> &fields)
{
    writer.beginObject();
    writer.key(u"fields");
    writeFields(writer, fields);
    writer.key(u"rows");
    writer.beginArray();
}

void endRows(JsonWriter &writer)
{
    writer.endArray();
    writer.endObject();
}

template<typename Statement>
void writeUtf8(Statement &statement, const QList<Field> &fields, JsonWriter &writer)
{
    beginRows(writer, fields);
    const int columns = int(fields.size());
    QVarLengthArray<QByteArrayView, 8> views(columns);
    while (statement.next()) {
        // The views own nothing; utf8Row() copies their bytes out before next() moves the
        // statement on.
        for (int column = 0; column < columns; ++column)
            views[column] = statement.text(column);
        writer.utf8Row(views.constData(), columns);
        // Throws AnswerCut when the sink reports the client gone, which leaves the JSON unclosed.
        writer.maySpill();
    }
    if (!statement.errorText().isEmpty())
        stoppedMidway(statement.errorText());
    endRows(writer);
}

} // namespace

void write(QSqlQuery &query, const QList<Field> &fields, JsonWriter &writer)
{
    beginRows(writer, fields);
    const int columns = int(fields.size());
    // Owns the strings that views points into, so it must outlive the textRow() call.
    QVarLengthArray<QString, 8> texts(columns);
    QVarLengthArray<QStringView, 8> views(columns);
    while (query.next()) {
        for (int column = 0; column < columns; ++column) {
            const QVariant value = query.value(column);
            // A null view for NULL; an empty text is a view of an empty, not null, string.
            texts[column] = value.isNull() ? QString() : value.toString();
            views[column] = value.isNull() ? QStringView() : QStringView(u"", 0);
            if (!value.isNull() && !texts[column].isEmpty())
                views[column] = texts[column];
        }
        writer.textRow(views.constData(), columns);
        writer.maySpill();
    }
    if (query.lastError().isValid())
        stoppedMidway(query.lastError().text());
    endRows(writer);
}

void write(SqliteStatement &statement, const QList<Field> &fields, JsonWriter &writer)
{
    writeUtf8(statement, fields, writer);
}

void write(PgStatement &statement, const QList<Field> &fields, JsonWriter &writer)
{
    writeUtf8(statement, fields, writer);
}

} // namespace kdr::Packet
