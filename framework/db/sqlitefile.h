#pragma once

#include "core/export.h"
#include "db/demodata.h"

#include <QString>

namespace kdr {

// Makes a complete SQLite database file (schema plus demonstration data). The data goes to
// a temporary file in the same folder, renamed onto the path only once it is complete, so
// an interrupted creation never leaves a file at the path that looks finished.
namespace SqliteFile {

enum class Existing { Keep, Replace };

// The PRAGMA user_version a complete file of this schema carries (db/sqlite/schema.sql sets
// it last); a file with another version is refused when opened.
constexpr int schemaVersion = 1;

// Makes the folder that is to hold the database file at path, with the folders above it.
// Throws kdr::Exception naming the folder, why it could not be made and what to do.
KDR_EXPORT void makeFolderFor(const QString &path);

// Returns false, leaving the existing file untouched, when the path exists and existing is
// Keep (another process may have just made it). Throws kdr::Exception when the creation
// fails; nothing is then left at the path.
bool create(const QString &path, const DemoData::Options &options, Existing existing = Existing::Keep);

} // namespace SqliteFile
} // namespace kdr
