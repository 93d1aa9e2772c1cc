#include "db/dblog.h"

namespace kdr {
Q_LOGGING_CATEGORY(lcDb, "kdr.db")
}
