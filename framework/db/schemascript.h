#pragma once

#include <QString>
#include <QStringList>

namespace kdr {

// The statements of an engine's schema, as compiled in from db/<engine>/schema.sql.
namespace SchemaScript {

// engine is "sqlite", "postgres" or "firebird" (Database::engine). Throws kdr::Exception
// for any other.
QStringList statements(const QString &engine);

} // namespace SchemaScript
} // namespace kdr
