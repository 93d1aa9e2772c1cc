#pragma once

#include "db/dbsettings.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace kdr {

// Connections to the database servers: PostgreSQL (driver "postgres", Qt's QPSQL) and
// Firebird (driver "firebird", QIBASE). Database::open comes here for them.
namespace ServerDatabase {

// "postgres" or "firebird" for the names a settings file may use, else an empty text.
QString engineFor(const QString &driver);

// Where the settings point, as people read it: "PostgreSQL em 127.0.0.1:5432/kdr".
QString describe(const DbSettings &settings);

// Opens the connection and checks that it holds the system's tables. Throws kdr::Exception
// naming the server and what to check; no connection is left registered then.
QSqlDatabase open(const DbSettings &settings, const QString &connectionName);

// Opens a connection without checking the tables (for the tool that creates them).
QSqlDatabase connect(const DbSettings &settings, const QString &connectionName);

// True while the connection still answers a trivial query.
bool answers(const QSqlDatabase &db);

} // namespace ServerDatabase
} // namespace kdr
