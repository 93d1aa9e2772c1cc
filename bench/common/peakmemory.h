#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace kdrbench {

// The peak resident memory (VmHWM) of a process so far, its own when pid is 0, in MiB; -1
// when /proc does not tell.
inline double peakMiB(qint64 pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

} // namespace kdrbench
