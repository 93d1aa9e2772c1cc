#include "core/wallclock.h"

namespace kdr::WallClock {

QDateTime of(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

QVariant stored(const QVariant &value)
{
    if (value.typeId() != QMetaType::QDateTime || value.isNull())
        return value;
    const QDateTime dt = value.toDateTime();
    // date() and time() are the fields as read, even when the local time does not exist.
    if (dt.timeSpec() == Qt::UTC || !dt.date().isValid())
        return value;
    return of(dt.date(), dt.time());
}

QString isoText(const QDateTime &dt)
{
    if (!dt.date().isValid())
        return {};
    return dt.date().toString(Qt::ISODate) + u'T' + dt.time().toString(QStringLiteral("HH:mm:ss.zzz"));
}

} // namespace kdr::WallClock
