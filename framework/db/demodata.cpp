#include "db/demodata.h"

namespace kdr::DemoData {

void create(QSqlDatabase &, const Options &) {}

} // namespace kdr::DemoData
