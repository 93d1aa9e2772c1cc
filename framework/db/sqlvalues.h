#pragma once

#include "core/export.h"

#include <QString>
#include <QVariant>

class QSqlQuery;

namespace kdr {

// Values through QSqlQuery as the engine stores them, whatever the host's time zone. Qt's
// drivers hand times over in the host's zone, where a time a daylight-saving change skipped
// does not exist: read, it is an invalid QDateTime that prints as nothing; bound, it goes as
// NULL; and Firebird's driver binds a date compared with a timestamp as the first instant of
// that day there (01:00 where midnight was skipped), which leaves the day's first hour out of
// a period.
namespace SqlValues {

// The column's value as the engine stored it: a timestamp as its date and time of day with
// no zone (WallClock::stored), anything else as the driver gave it.
KDR_EXPORT QVariant read(const QSqlQuery &query, int column);

// Binds value to placeholder (":NAME") as QSqlQuery::bindValue does, times as wall-clock
// values: a QDateTime as its own date and time of day (on PostgreSQL the text
// "yyyy-MM-ddTHH:mm:ss.zzz", since Qt's driver would send it shifted to UTC), and on
// Firebird a QDate as its midnight.
KDR_EXPORT void bind(QSqlQuery &query, const QString &placeholder, const QVariant &value);

} // namespace SqlValues
} // namespace kdr
