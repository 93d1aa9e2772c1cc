#pragma once

#include "db/dbsettings.h"

#include <QSqlDatabase>
#include <QString>

namespace kdr {

// The one seam between the system and its database engine: everything that needs a
// connection asks for it here, so a new engine only changes this class.
class Database
{
public:
    // Opens the database and returns the open connection under connectionName. A missing
    // SQLite file is created with the schema and the demonstration data. Every SQLite
    // connection gets NVLSTR, PARAM and SELKEYS. Throws kdr::Exception naming the
    // database and what to check.
    static QSqlDatabase open(const DbSettings &settings, const QString &connectionName);

    // "sqlite", "postgres", "firebird", "oracle", "mssql" or "other", from the driver name.
    static QString engine(const QSqlDatabase &db);

    // Closes and forgets the connection; harmless when it is not open.
    static void close(const QString &connectionName);
};

} // namespace kdr
