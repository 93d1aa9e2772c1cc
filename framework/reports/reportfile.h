#pragma once

#include "core/export.h"

#include <QString>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <memory>

namespace kdr {

// The one way a report file (PDF, XLSX, CSV) reaches its name. The same rule for every kind:
// - a symbolic link is followed, its target written and the link kept; a link in a folder
//   every user may write to (sticky, as /tmp) is followed only when it is the user's own, as
//   the kernel's protected_symlinks would;
// - an existing file is replaced only when it is a regular file the user may write (a file
//   protected against writing stays, whoever owns the folder), and keeps its permissions; a
//   new file gets what the user's umask gives;
// - the bytes go to a temporary file beside the target, flushed and synced, which takes the
//   target's name only when complete: a failure, a cancel or a stop request (SIGINT,
//   SIGTERM, see ReportStop) leaves the older file as it was and no temporary file;
// - the temporary file is locked while it is written; a later write to the same folder
//   removes those whose writer died (SIGKILL, a crash), and the PDF pieces' folders in the
//   temporary folder likewise.
// Every refusal throws kdr::Exception naming the file, the cause and what to do.
class KDR_EXPORT ReportFile
{
public:
    // kind names the file in messages ("PDF").
    ReportFile(const QString &path, const QString &kind);
    ~ReportFile();
    ReportFile(const ReportFile &) = delete;
    ReportFile &operator=(const ReportFile &) = delete;

    QString path() const { return m_path; }     // as asked
    QString target() const { return m_target; } // the file replaced: a link's target
    QString kind() const { return m_kind; }

    // The temporary file, open for writing; its name for writers that open files themselves.
    QFile &device() { return *m_temp; }
    QString temporaryPath() const { return m_temp->fileName(); }

    // Flushes and syncs the temporary file, gives it its permissions and renames it over the
    // target. Throws ReportCancelled when a stop was requested, kdr::Exception on failure.
    void commit();
    // Empties the temporary file, to write it again from its start.
    void restart();

    [[noreturn]] void fail(const QString &reason) const;
    // The text of a failed write of the device: a short write sets no error of its own (the
    // disk filled up).
    QString writeFailure() const;

private:
    QString m_path;
    QString m_target;
    QString m_kind;
    std::unique_ptr<QTemporaryFile> m_temp;
    int m_lock = -1;
};

// A folder of temporary files for one write (the PDF's pieces) in the temporary folder,
// locked while in use and removed afterwards; a later one removes those whose writer died.
class KDR_EXPORT ReportScratchFolder
{
public:
    ReportScratchFolder();
    ~ReportScratchFolder();
    ReportScratchFolder(const ReportScratchFolder &) = delete;
    ReportScratchFolder &operator=(const ReportScratchFolder &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString errorString() const { return m_dir.errorString(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Removes the folders of writers that are gone, in the temporary folder.
    static void removeLeftovers();

private:
    QTemporaryDir m_dir;
    int m_lock = -1;
};

// A run without a window stops on SIGINT and SIGTERM as a cancel would: the file being
// written is dropped, the older one stays.
namespace ReportStop {
// From now on SIGINT and SIGTERM only ask the report being written to stop.
KDR_EXPORT void onSignals();
// The signal that asked for a stop, or 0.
KDR_EXPORT int requested();
// Throws ReportCancelled when a stop was asked for.
KDR_EXPORT void check();
} // namespace ReportStop

} // namespace kdr
