#pragma once

#include <QLoggingCategory>

namespace kdr {

// The client side of the application server: connections, calls, failures.
Q_DECLARE_LOGGING_CATEGORY(lcNet)

} // namespace kdr
