#include "core/boundedfile.h"

#include "core/exception.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kdr {
namespace {

QString kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QCoreApplication::translate("kdr::BoundedFile", "um pipe (FIFO)");
    if (S_ISSOCK(mode))
        return QCoreApplication::translate("kdr::BoundedFile", "um socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QCoreApplication::translate("kdr::BoundedFile", "um dispositivo");
    return QCoreApplication::translate("kdr::BoundedFile", "um arquivo especial");
}

[[noreturn]] void notRegular(const QString &path, const QString &what, mode_t mode)
{
    throw Exception(QCoreApplication::translate("kdr::BoundedFile",
                                                "%1 (%2) não é um arquivo comum, é %3, e não foi lido. Informe o "
                                                "caminho de um arquivo comum.")
                        .arg(path, what, kindOf(mode)));
}

[[noreturn]] void tooLarge(const QString &path, const QString &what, qint64 limit)
{
    throw Exception(QCoreApplication::translate("kdr::BoundedFile",
                                                "%1 (%2) passa de %3 KiB e não foi lido. Verifique se o caminho aponta "
                                                "para o arquivo certo.")
                        .arg(path, what)
                        .arg(limit / 1024));
}

[[noreturn]] void unreadable(const QString &path, const QString &what, const QString &reason)
{
    throw Exception(QCoreApplication::translate("kdr::BoundedFile",
                                                "Não foi possível ler %1 (%2): %3. Verifique o caminho e as permissões.")
                        .arg(path, what, reason));
}

// Opened without waiting: opening a pipe for reading blocks until someone writes to it, so the
// kind of file is checked on the open handle, before anything is read.
void openRegular(QFile &file, const QString &path, qint64 limit, const QString &what)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        unreadable(path, what, qt_error_string(errno));
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const mode_t mode = info.st_mode;
        ::close(fd);
        notRegular(path, what, mode);
    }
    // A regular file's size is known: one larger than the limit is refused without reading it.
    if (info.st_size > limit) {
        ::close(fd);
        tooLarge(path, what, limit);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        unreadable(path, what, file.errorString());
    }
}

} // namespace

QByteArray readBoundedFile(const QString &path, qint64 limit, const QString &what)
{
    if (QFileInfo(path).isDir())
        throw Exception(QCoreApplication::translate("kdr::BoundedFile",
                                                    "%1 (%2) é uma pasta, não um arquivo. Informe o caminho do arquivo.")
                            .arg(path, what));
    QFile file(path);
    if (path.startsWith(QLatin1Char(':'))) {
        // A resource compiled into a program: no file of the system, so no pipe or device.
        if (!file.open(QIODevice::ReadOnly))
            unreadable(path, what, file.errorString());
    } else {
        openRegular(file, path, limit, what);
    }
    // One byte past the limit tells a file of exactly the limit from one that grew meanwhile.
    QByteArray data;
    while (data.size() <= limit) {
        const QByteArray chunk = file.read(limit + 1 - data.size());
        if (chunk.isEmpty())
            break;
        data += chunk;
    }
    if (data.size() > limit)
        tooLarge(path, what, limit);
    if (file.error() != QFileDevice::NoError)
        unreadable(path, what, file.errorString());
    return data;
}

} // namespace kdr
