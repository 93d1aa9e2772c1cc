#include "db/sqlitefunctions.h"

namespace kdr {

void registerSqliteFunctions(QSqlDatabase &) {}

} // namespace kdr
