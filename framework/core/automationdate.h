#pragma once

#include "core/export.h"

#include <QDate>
#include <QDateTime>

namespace kdr {

// The date-time value of the screen and the protocol: days since 30 December 1899, the time
// of day as the fraction. The whole part is the day and the fraction the time of day, whatever
// the sign: -1.25 is 29/12/1899 06:00, and -0.5 is 30/12/1899 12:00 like 0.5. 0 means "no date"
// to the screens.
//
// Values name the days of years 1 to 9999 only, from firstDay() 00:00 (-693593) to lastDay()
// 23:59:59.999 (just under 2958466); outside them, and for NaN or infinity, toDate and
// toDateTime give an invalid value.
namespace AutomationDate {

QDate epoch();
KDR_EXPORT QDate firstDay();
KDR_EXPORT QDate lastDay();
KDR_EXPORT double fromDate(const QDate &date);
KDR_EXPORT double fromDateTime(const QDateTime &dt);
KDR_EXPORT QDate toDate(double value);
KDR_EXPORT QDateTime toDateTime(double value);

} // namespace AutomationDate
} // namespace kdr
