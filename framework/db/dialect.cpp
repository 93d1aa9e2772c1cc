#include "db/dialect.h"

namespace kdr::Dialect {

QString keyForDriver(const QString &qtDriverName)
{
    const QString d = qtDriverName.trimmed().toUpper();
    if (d == QLatin1String("QIBASE"))
        return QStringLiteral("SQL_IB");
    if (d == QLatin1String("QOCI"))
        return QStringLiteral("SQL_ORACLE");
    if (d == QLatin1String("QTDS"))
        return QStringLiteral("SQL_MSSQL");
    return QStringLiteral("SQL");
}

QString pick(const QString &qtDriverName, const QHash<QString, QString> &texts)
{
    const QString chosen = texts.value(keyForDriver(qtDriverName));
    if (!chosen.trimmed().isEmpty())
        return chosen;
    return texts.value(QStringLiteral("SQL"));
}

} // namespace kdr::Dialect
