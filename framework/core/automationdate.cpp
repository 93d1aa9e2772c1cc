#include "core/automationdate.h"

#include "core/wallclock.h"

#include <cmath>

namespace kdr::AutomationDate {

QDate epoch() { return QDate(1899, 12, 30); }

double fromDate(const QDate &date)
{
    return date.isValid() ? double(epoch().daysTo(date)) : 0.0;
}

double fromDateTime(const QDateTime &dt)
{
    // The fields as they are: a local time the host's zone skipped still has them.
    if (!dt.date().isValid())
        return 0.0;
    const double days = double(epoch().daysTo(dt.date()));
    const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
    return days + frac;
}

QDate toDate(double value)
{
    return epoch().addDays(qint64(std::floor(value)));
}

QDateTime toDateTime(double value)
{
    const double day = std::floor(value);
    const qint64 ms = qint64(std::llround((value - day) * 86400000.0));
    return WallClock::of(epoch().addDays(qint64(day)), QTime(0, 0).addMSecs(ms));
}

} // namespace kdr::AutomationDate
