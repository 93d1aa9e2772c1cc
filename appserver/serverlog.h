#pragma once

#include <QLoggingCategory>

namespace kdr {
Q_DECLARE_LOGGING_CATEGORY(lcServer)
// One line a call, naming who made it (docs/deployment.md); on even where kdr.server's info is off.
Q_DECLARE_LOGGING_CATEGORY(lcAudit)
}
