#include "db/database.h"

#include "core/exception.h"

namespace kdr {

QSqlDatabase Database::open(const DbSettings &, const QString &)
{
    throw Exception(QStringLiteral("Banco de dados ainda não disponível."));
}

QString Database::engine(const QSqlDatabase &)
{
    return QStringLiteral("other");
}

void Database::close(const QString &) {}

} // namespace kdr
