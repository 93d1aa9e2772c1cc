#pragma once

#include <QSqlDatabase>

namespace kdr {

// Registers NVLSTR(a, b), PARAM(x) and SELKEYS(selectionText) on an open SQLite
// connection. Database::open does it for its connections; other code opening a SQLite
// connection by itself calls it too. Throws kdr::Exception when the connection is not an
// open SQLite connection or the registration fails.
void registerSqliteFunctions(QSqlDatabase &db);

} // namespace kdr
