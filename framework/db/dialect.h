#pragma once

#include <QHash>
#include <QString>

namespace kdr {

// A query text may come in one version per SQL dialect, keyed "SQL" (the common one),
// "SQL_IB", "SQL_ORACLE" and "SQL_MSSQL".
namespace Dialect {

// The key of the text meant for a Qt driver: "SQL_IB" for QIBASE, "SQL_ORACLE" for QOCI,
// "SQL_MSSQL" for QTDS, "SQL" for every other driver (QODBC included: it may reach any
// engine).
QString keyForDriver(const QString &qtDriverName);

// texts[keyForDriver(driver)], or texts["SQL"] where that text is empty or absent.
QString pick(const QString &qtDriverName, const QHash<QString, QString> &texts);

} // namespace Dialect
} // namespace kdr
