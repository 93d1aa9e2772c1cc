#pragma once

#include "core/export.h"

#include <QByteArray>
#include <QString>

namespace kdr {

// Reads a small input file (settings, filters, a key) whole, but never more than limit bytes:
// a file that names a device or something far larger than such a file can be is refused
// before it fills memory. Throws kdr::Exception naming the file and what it was for (`what`,
// e.g. "arquivo de filtros") when it is missing, a folder, unreadable or too large.
KDR_EXPORT QByteArray readBoundedFile(const QString &path, qint64 limit, const QString &what);

} // namespace kdr
