#include "net/netlog.h"

namespace kdr {

// Every level on by default, debug included (each connect, close and answer).
Q_LOGGING_CATEGORY(lcNet, "kdr.net")

} // namespace kdr
