/*
 * Defines the kdr.server category that server log messages are filtered by.
 */
#include "serverlog.h"

namespace kdr {
Q_LOGGING_CATEGORY(lcServer, "kdr.server")
}
