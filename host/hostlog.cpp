/*
 * Sends Qt's log messages to a file, each with its time, level and category. toFile() prepares the
 * file, then installs write() as the handler for the whole process. Both touch g_file under
 * g_lock, as messages can come from several threads.
 */
#include "hostlog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace kdr {
Q_LOGGING_CATEGORY(lcHost, "kdr.host")

namespace HostLog {

namespace {

constexpr qint64 keptBytes = 1024 * 1024;

QMutex g_lock;
QFile *g_file = nullptr;

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    return "?";
}

void write(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QMutexLocker locker(&g_lock);
    // Without an open file the message is dropped.
    if (!g_file)
        return;
    // One arg() call fills all four places together, so a "%1" inside the message stays as it is.
    const QString line = QStringLiteral("%1 %2 %3: %4\n")
                             .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                                  QString::fromLatin1(levelName(type)),
                                  QString::fromLatin1(context.category ? context.category : "default"), message);
    g_file->write(line.toUtf8());
    g_file->flush();
}

} // namespace

void toFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Size is checked only here, so a running log may outgrow the limit. The old ".1" goes first
    // because rename() does not overwrite.
    if (QFileInfo(path).size() > keptBytes) {
        QFile::remove(path + QStringLiteral(".1"));
        QFile::rename(path, path + QStringLiteral(".1"));
    }
    auto *file = new QFile(path); // lives as long as the process: messages come until exit
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        delete file;
        file = nullptr;
    }
    {
        const QMutexLocker locker(&g_lock);
        g_file = file;
    }
    qInstallMessageHandler(write);
}

} // namespace HostLog
} // namespace kdr
