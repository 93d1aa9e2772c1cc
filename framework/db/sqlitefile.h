#pragma once

#include "db/demodata.h"

#include <QString>

namespace kdr {

// Makes a complete SQLite database file (schema plus demonstration data). The data goes to
// a temporary file in the same folder, renamed onto the path only once it is complete, so
// an interrupted creation never leaves a file at the path that looks finished.
namespace SqliteFile {

enum class Existing { Keep, Replace };

// Returns false, leaving the existing file untouched, when the path exists and existing is
// Keep (another process may have just made it). Throws kdr::Exception when the creation
// fails; nothing is then left at the path.
bool create(const QString &path, const DemoData::Options &options, Existing existing = Existing::Keep);

} // namespace SqliteFile
} // namespace kdr
