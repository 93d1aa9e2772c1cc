#pragma once

#include <QSqlDatabase>

struct sqlite3;

namespace kdr {

// The SQLite handle of an open SQLite connection; null for any other connection.
sqlite3 *sqliteHandle(const QSqlDatabase &db);

// Registers NVLSTR(a, b), DIASEGUINTE(day), PARAM(x) and SELKEYS(selectionText) on an open SQLite
// connection. Database::open does it for its connections; other code opening a SQLite
// connection by itself calls it too. Throws kdr::Exception when the connection is not an
// open SQLite connection or the registration fails.
void registerSqliteFunctions(QSqlDatabase &db);

} // namespace kdr
