#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QtGlobal>

namespace kdr {

// The schema and a deterministic set of demonstration rows (branches, companies,
// service schedules) for a new SQLite database.
namespace DemoData {

struct Options
{
    quint32 seed = 31570;
    int schedules = 6000;
    QDate today = QDate::currentDate();
};

// Creates the tables and fills them in one transaction on an open, empty connection.
// Throws kdr::Exception (and rolls back) when anything fails.
void create(QSqlDatabase &db, const Options &options);

} // namespace DemoData
} // namespace kdr
