#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace kdrbench {

// The peak resident memory (VmHWM) of a process so far, its own when pid is 0, in MiB; -1
// when /proc does not tell.
inline double statusMiB(const char *field, qint64 pid)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

inline double peakMiB(qint64 pid = 0)
{
    return statusMiB("VmHWM", pid);
}

// The resident memory now (VmRSS).
inline double residentMiB(qint64 pid = 0)
{
    return statusMiB("VmRSS", pid);
}

// The process's private memory now (RssAnon): resident minus the pages of mapped files,
// which are the system's file cache, shared and dropped under pressure.
inline double anonymousMiB(qint64 pid = 0)
{
    return statusMiB("RssAnon", pid);
}

} // namespace kdrbench
