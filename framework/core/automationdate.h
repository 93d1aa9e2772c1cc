#pragma once

#include "core/export.h"

#include <QDate>
#include <QDateTime>

namespace kdr {

// The date-time value of the screen and the protocol: days since 30 December 1899,
// the time of day as the fraction. 0 means "no date".
namespace AutomationDate {

QDate epoch();
KDR_EXPORT double fromDate(const QDate &date);
double fromDateTime(const QDateTime &dt);
KDR_EXPORT QDate toDate(double value); // whole day part; negative values count back from the epoch
QDateTime toDateTime(double value);

} // namespace AutomationDate
} // namespace kdr
