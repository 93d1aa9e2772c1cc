/*
 * Defines the kdr.host log category under which host messages are filed.
 */
#include "hostlog.h"

namespace kdr {
Q_LOGGING_CATEGORY(lcHost, "kdr.host")
}
