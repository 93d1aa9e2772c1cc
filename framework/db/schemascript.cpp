#include "db/schemascript.h"

#include "core/exception.h"
#include "db/serverschemas.h"
#include "db/sqliteschema.h"

namespace kdr::SchemaScript {
namespace {

// The SQLite schema holds no semicolons inside texts, only "--" comments, so a statement
// ends at a line ending in ';'.
QStringList splitAtSemicolons(const QString &script)
{
    QStringList statements;
    QString current;
    for (const QString &line : script.split(QLatin1Char('\n'))) {
        const QString code = line.section(QLatin1String("--"), 0, 0);
        current += code + QLatin1Char('\n');
        if (code.trimmed().endsWith(QLatin1Char(';'))) {
            statements.append(current.trimmed().chopped(1));
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        statements.append(current.trimmed());
    return statements;
}

// The server schemas hold routine bodies with semicolons of their own, so a statement ends
// at a line of only ";;". Comments stay in the text: the servers skip them, and a "--"
// inside a body is not cut.
QStringList splitAtMarkers(const QString &script)
{
    QStringList statements;
    QString current;
    for (const QString &line : script.split(QLatin1Char('\n'))) {
        if (line.trimmed() == QLatin1String(";;")) {
            if (!current.trimmed().isEmpty())
                statements.append(current.trimmed());
            current.clear();
        } else {
            current += line + QLatin1Char('\n');
        }
    }
    // Only comments may follow the last marker.
    return statements;
}

} // namespace

QStringList statements(const QString &engine)
{
    if (engine == QLatin1String("sqlite"))
        return splitAtSemicolons(QString::fromUtf8(kSqliteSchema));
    if (engine == QLatin1String("postgres"))
        return splitAtMarkers(QString::fromUtf8(kPostgresSchema));
    if (engine == QLatin1String("firebird"))
        return splitAtMarkers(QString::fromUtf8(kFirebirdSchema));
    throw Exception(QStringLiteral("Não há esquema de banco de dados para \"%1\"; use sqlite, postgres ou firebird.")
                        .arg(engine));
}

} // namespace kdr::SchemaScript
