#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QtGlobal>

namespace kdr {

// The schema and a deterministic set of demonstration rows (branches, companies,
// service schedules) for a new database on any engine: the same options give the same rows
// on SQLite, PostgreSQL and Firebird.
namespace DemoData {

struct Options
{
    quint32 seed = 31570;
    int schedules = 6000;
    // Years of history the schedules spread over, ending six months after today; one year
    // is six months either side of it.
    int years = 1;
    QDate today = QDate::currentDate();
};

// Creates the tables and fills them in one transaction on an open, empty connection.
// Throws kdr::Exception (and rolls back) when anything fails. On Firebird the tables are
// committed before the rows, so a failed fill leaves them there, empty.
void create(QSqlDatabase &db, const Options &options);

} // namespace DemoData
} // namespace kdr
