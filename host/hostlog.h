#pragma once

#include <QLoggingCategory>
#include <QString>

namespace kdr {
Q_DECLARE_LOGGING_CATEGORY(lcHost)

namespace HostLog {

// Sends every message of the process (ours, Qt's, the local server's lines) to the end of
// the file at path instead of standard error, each with its time and category, for runs no
// one watches. The file's folder is made; a file grown past a mebibyte is kept as path.1
// and started anew. A file that cannot be opened drops the messages: the run's outcome is
// still told by its status and its one line. Call before the application object.
void toFile(const QString &path);

} // namespace HostLog
} // namespace kdr
