#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QSqlQuery;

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
// and returns the packet as compact JSON. Throws kdr::Exception when the database fails
// while reading.
QByteArray fromQuery(QSqlQuery &query, const QList<Field> &fields);

} // namespace Packet
} // namespace kdr
