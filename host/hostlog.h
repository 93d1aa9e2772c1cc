/*
 * Declares the host's log category for the sources that log.
 */
#pragma once

#include <QLoggingCategory>

namespace kdr {
Q_DECLARE_LOGGING_CATEGORY(lcHost)
}
