#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QSqlQuery;

namespace kdr {
class JsonWriter;
class SqliteStatement;
class PgStatement;
}

namespace kdr {

// The data packet a server method returns: the field descriptions and the rows, each row
// the values in field order (text, or null for a database NULL).
namespace Packet {

struct Field
{
    QString name;
    int size = 0;
    bool fixed = false;
};

// Reads every remaining row of an executed query, whose columns match fields in order,
// and writes the packet into out, row by row, letting out spill to the client between
// rows. Throws kdr::Exception when the database fails while reading.
void write(QSqlQuery &query, const QList<Field> &fields, JsonWriter &out);
// The same from a SQLite or PostgreSQL statement, its texts taken as the engine gives them.
void write(SqliteStatement &statement, const QList<Field> &fields, JsonWriter &out);
void write(PgStatement &statement, const QList<Field> &fields, JsonWriter &out);

} // namespace Packet
} // namespace kdr
