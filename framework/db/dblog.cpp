#include "db/dblog.h"

namespace kdr {
// Notes and warnings by default; QT_LOGGING_RULES="kdr.db.debug=true" shows each open.
Q_LOGGING_CATEGORY(lcDb, "kdr.db", QtInfoMsg)
}
