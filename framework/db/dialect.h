#pragma once

#include <QHash>
#include <QSqlDriver>
#include <QString>

class QSqlDatabase;

namespace kdr {

// A query text may come in one version per SQL dialect, keyed "SQL" (the common one),
// "SQL_IB", "SQL_ORACLE" and "SQL_MSSQL". The dialect follows the engine the driver reports
// (QSqlDriver::dbmsType()), not the driver's name, so any driver for an engine gets that
// engine's text: SQL Server reached over ODBC gets "SQL_MSSQL".
namespace Dialect {

// "SQL_IB" for Firebird and InterBase, "SQL_ORACLE" for Oracle, "SQL_MSSQL" for SQL Server,
// "SQL" for every other engine and for one the driver cannot tell.
QString keyFor(QSqlDriver::DbmsType engine);

// texts[keyFor(engine)], or texts["SQL"] where that text is empty or absent.
QString pick(QSqlDriver::DbmsType engine, const QHash<QString, QString> &texts);

// The engine behind a connection, as its driver reports it. ODBC tells it only once open.
QSqlDriver::DbmsType engineOf(const QSqlDatabase &db);

} // namespace Dialect
} // namespace kdr
