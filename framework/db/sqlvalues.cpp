/*
 * Reads and binds query values so that dates and times keep their wall-clock fields, choosing the
 * bound form by the engine behind the query.
 */
#include "db/sqlvalues.h"

#include "core/wallclock.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlQuery>

namespace kdr::SqlValues {

QVariant read(const QSqlQuery &query, int column)
{
    return WallClock::stored(query.value(column));
}

void bind(QSqlQuery &query, const QString &placeholder, const QVariant &value)
{
    const QSqlDriver *driver = query.driver();
    const QSqlDriver::DbmsType engine = driver ? driver->dbmsType() : QSqlDriver::UnknownDbms;
    // Nulls and values of other types go to the query unchanged. Past this point the value is a
    // non-null QDate or QDateTime, which the two-way choices on its type below rely on.
    if (value.isNull() || (value.typeId() != QMetaType::QDateTime && value.typeId() != QMetaType::QDate)) {
        query.bindValue(placeholder, value);
        return;
    }
    const QDateTime wallClock = value.typeId() == QMetaType::QDate ? WallClock::of(value.toDate())
                                                                   : WallClock::stored(value).toDateTime();
    if (engine == QSqlDriver::Interbase)
        query.bindValue(placeholder, wallClock); // the driver takes a UTC time's fields as they are
    else if (value.typeId() == QMetaType::QDate)
        query.bindValue(placeholder, value); // bound as its ISO text, which has no zone
    else
        query.bindValue(placeholder, WallClock::isoText(wallClock));
}

} // namespace kdr::SqlValues
