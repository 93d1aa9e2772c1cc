#include "net/netlog.h"

namespace kdr {

// Debug lines (each connect, close and answer) are on by default, as for kdr.reports.
Q_LOGGING_CATEGORY(lcNet, "kdr.net")

} // namespace kdr
