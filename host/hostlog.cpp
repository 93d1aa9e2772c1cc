#include "hostlog.h"

Q_LOGGING_CATEGORY(lcHost, "kdr.host")
