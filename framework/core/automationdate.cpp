#include "core/automationdate.h"

#include "core/wallclock.h"

#include <algorithm>
#include <cmath>

namespace kdr::AutomationDate {

namespace {

constexpr qint64 msPerDay = 86400000;

// The day (counted from the epoch) and the millisecond of that day a value names; false
// outside firstDay() to lastDay().
bool split(double value, qint64 &day, int &ms)
{
    static const double first = double(epoch().daysTo(firstDay()));
    static const double last = double(epoch().daysTo(lastDay()));
    if (!std::isfinite(value))
        return false;
    const double whole = std::trunc(value);
    if (whole < first || whole > last)
        return false;
    day = qint64(whole);
    // A fraction a hair under a whole day would round into the next one, which its whole part
    // does not name.
    ms = int(std::min(std::llround(std::fabs(value - whole) * double(msPerDay)), msPerDay - 1));
    return true;
}

} // namespace

QDate epoch() { return QDate(1899, 12, 30); }

QDate firstDay() { return QDate(1, 1, 1); }

QDate lastDay() { return QDate(9999, 12, 31); }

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
    const double frac = double(dt.time().msecsSinceStartOfDay()) / double(msPerDay);
    return days < 0 ? days - frac : days + frac;
}

QDate toDate(double value)
{
    qint64 day = 0;
    int ms = 0;
    return split(value, day, ms) ? epoch().addDays(day) : QDate();
}

QDateTime toDateTime(double value)
{
    qint64 day = 0;
    int ms = 0;
    if (!split(value, day, ms))
        return {};
    return WallClock::of(epoch().addDays(day), QTime::fromMSecsSinceStartOfDay(ms));
}

} // namespace kdr::AutomationDate
