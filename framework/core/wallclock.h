#pragma once

#include "core/export.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

namespace kdr {

// A date and time of day as the database keeps it: no time zone, so an hour that the host's
// zone skipped (a daylight-saving change) or repeats is just another time. Held as a UTC
// QDateTime, which skips and repeats no hour and prints its fields as they are; the host's
// zone is never applied. A local-time QDateTime in a skipped hour is invalid in Qt 6.4 and
// prints as nothing.
namespace WallClock {

// The date at time (midnight when omitted).
KDR_EXPORT QDateTime of(const QDate &date, const QTime &time = QTime(0, 0));

// A value a database driver handed over, as the engine stored it: a QDateTime becomes its
// own date and time of day with no zone; anything else comes back as it is. Qt's
// PostgreSQL and Firebird drivers build a local-time QDateTime, which keeps the date and
// time read even where it is invalid (the hour was skipped here).
KDR_EXPORT QVariant stored(const QVariant &value);

// "yyyy-MM-ddTHH:mm:ss.zzz" of dt's own date and time, whatever its zone or validity: the
// text a time is bound as.
KDR_EXPORT QString isoText(const QDateTime &dt);

} // namespace WallClock
} // namespace kdr
