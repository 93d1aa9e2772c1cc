/*
 * Turns the engine that a connection's driver reports into a key, by which pick looks up the
 * matching query text.
 */
#include "db/dialect.h"

#include <QSqlDatabase>

namespace kdr::Dialect {

QString keyFor(QSqlDriver::DbmsType engine)
{
    switch (engine) {
    case QSqlDriver::Interbase:
        return QStringLiteral("SQL_IB");
    case QSqlDriver::Oracle:
        return QStringLiteral("SQL_ORACLE");
    case QSqlDriver::MSSqlServer:
        return QStringLiteral("SQL_MSSQL");
    default:
        return QStringLiteral("SQL");
    }
}

QString pick(QSqlDriver::DbmsType engine, const QHash<QString, QString> &texts)
{
    const QString chosen = texts.value(keyFor(engine));
    // A text of only white space counts as missing too, so a blank "SQL_IB" entry yields the "SQL"
    // one.
    if (!chosen.trimmed().isEmpty())
        return chosen;
    return texts.value(QStringLiteral("SQL"));
}

QSqlDriver::DbmsType engineOf(const QSqlDatabase &db)
{
    const QSqlDriver *driver = db.driver();
    return driver ? driver->dbmsType() : QSqlDriver::UnknownDbms;
}

} // namespace kdr::Dialect
