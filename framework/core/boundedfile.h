#pragma once

#include "core/export.h"

#include <QByteArray>
#include <QString>

namespace kdr {

// Reads a small input file (settings, filters, a definition) whole, but never more than limit
// bytes: a file larger than such a file can be is refused before anything of it is read, and a
// pipe, socket or device (which may never end, or never start) at once, without waiting on it.
// Throws kdr::Exception naming the file and what it was for (`what`, e.g. "arquivo de
// filtros") when it is missing, a folder, not a regular file, unreadable or too large. A Qt
// resource path (":/...") is read as the resource.
KDR_EXPORT QByteArray readBoundedFile(const QString &path, qint64 limit, const QString &what);

} // namespace kdr
