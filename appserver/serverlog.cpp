/*
 * Defines the two logging categories that the server's code writes to.
 */
#include "serverlog.h"

namespace kdr {
Q_LOGGING_CATEGORY(lcServer, "kdr.server")
Q_LOGGING_CATEGORY(lcAudit, "kdr.server.audit")
}
