/*
 * Defines the report log category once, filterable by rules naming kdr.reports.
 */
#include "reports/reportlog.h"

namespace kdr {

Q_LOGGING_CATEGORY(lcReports, "kdr.reports")

} // namespace kdr
