#pragma once

#include <QLoggingCategory>

namespace kdr {

// Diagnostics of the report machinery: definitions read, queries run, files written.
Q_DECLARE_LOGGING_CATEGORY(lcReports)

} // namespace kdr
