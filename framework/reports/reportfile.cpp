#include "reports/reportfile.h"

#include "core/exception.h"
#include "reports/reportcancelled.h"
#include "reports/reportlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kdr {

namespace {

// Temporary files beside their targets, and the pieces' folders in the temporary folder.
const QString kPartSuffix = QStringLiteral(".kdr-part");
const QString kScratchPrefix = QStringLiteral("kdr-report-");

std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void onStopSignal(int number)
{
    g_stopSignal.store(number, std::memory_order_relaxed);
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// An exclusive lock on fd, without waiting: false when another process holds it.
bool tryLock(int fd)
{
    return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool sameFile(int fd, const QString &path)
{
    struct stat byFd {}, byPath {};
    return ::fstat(fd, &byFd) == 0 && ::lstat(native(path).constData(), &byPath) == 0 && byFd.st_dev == byPath.st_dev
        && byFd.st_ino == byPath.st_ino;
}

// Removes what a writer left under path when nobody holds its lock any more: the writer is
// gone, as the lock goes with its last open descriptor.
template<typename Remove>
void removeIfAbandoned(const QString &path, int openFlags, mode_t type, Remove remove)
{
    const int fd = ::open(native(path).constData(), openFlags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && (info.st_mode & S_IFMT) == type && info.st_uid == ::geteuid() && tryLock(fd)
        && sameFile(fd, path)) {
        qCInfo(lcReports) << "removing" << path << "left by a report run that did not end";
        remove(path);
    }
    ::close(fd);
}

void removeLeftoverParts(const QString &folder)
{
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral(".*") + kPartSuffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        removeIfAbandoned(dir.filePath(name), O_RDONLY, S_IFREG, [](const QString &p) { QFile::remove(p); });
}

[[noreturn]] void refuse(const QString &kind, const QString &path, const QString &reason)
{
    qCWarning(lcReports) << "writing" << kind << path << "refused:" << reason;
    throw Exception(QCoreApplication::translate("kdr::ReportOutput", "Não foi possível gravar o arquivo %1 %2: %3.")
                        .arg(kind, QDir::toNativeSeparators(path), reason));
}

// The file a path names: a symbolic link's target, link after link. A link in a folder that
// every user may write to and that is not the user's own (or the folder owner's) is refused:
// another user may have put it there to have the report overwrite a file of the user's.
QString targetOf(const QString &path, const QString &kind)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link {};
        if (::lstat(native(current).constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return current;
        struct stat folder {};
        const QString folderPath = QFileInfo(current).absolutePath();
        if (::stat(native(folderPath).constData(), &folder) == 0 && (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH)
            && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid)
            refuse(kind, path,
                   QCoreApplication::translate("kdr::ReportOutput",
                                               "é um link simbólico de outro usuário numa pasta que todos podem "
                                               "alterar (%1), e por isso não foi seguido; escolha outro nome ou "
                                               "outra pasta")
                       .arg(QDir::toNativeSeparators(folderPath)));
        char buffer[4096];
        const ssize_t length = ::readlink(native(current).constData(), buffer, sizeof buffer - 1);
        if (length < 0)
            return current;
        const QString next = QFile::decodeName(QByteArray(buffer, length));
        current = QDir::cleanPath(QDir(folderPath).absoluteFilePath(next));
    }
    refuse(kind, path, QCoreApplication::translate("kdr::ReportOutput", "há links simbólicos demais no caminho"));
}

} // namespace

ReportFile::ReportFile(const QString &path, const QString &kind) : m_path(path), m_kind(kind)
{
    m_target = targetOf(path, kind);
    const QFileInfo target(m_target);
    const QString folder = target.absolutePath();
    struct stat info {};
    if (::stat(native(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        refuse(kind, path, QCoreApplication::translate("kdr::ReportOutput", "a pasta %1 não existe; crie-a ou escolha outra")
                               .arg(QDir::toNativeSeparators(folder)));
    if (::lstat(native(m_target).constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            refuse(kind, path, QCoreApplication::translate("kdr::ReportOutput", "é uma pasta; informe o nome de um arquivo"));
        if (!S_ISREG(info.st_mode))
            refuse(kind, path,
                   QCoreApplication::translate("kdr::ReportOutput",
                                               "não é um arquivo comum (é um dispositivo, um FIFO ou um socket); "
                                               "informe o nome de um arquivo"));
        if (::access(native(m_target).constData(), W_OK) != 0)
            refuse(kind, path,
                   QCoreApplication::translate("kdr::ReportOutput",
                                               "o arquivo existente está protegido contra gravação e não foi "
                                               "substituído; escolha outro nome ou libere a gravação do arquivo"));
    }
    removeLeftoverParts(folder);
    ReportScratchFolder::removeLeftovers();
    // Locked as soon as made; a sweeper that took the name in between (it was not locked yet)
    // leaves this writer a name that is no longer its file, so it makes another.
    for (int attempt = 0; attempt < 3 && m_lock < 0; ++attempt) {
        m_temp = std::make_unique<QTemporaryFile>(QDir(folder).filePath(QLatin1Char('.') + target.fileName()
                                                                         + QStringLiteral(".XXXXXX") + kPartSuffix));
        if (!m_temp->open())
            refuse(kind, path,
                   QCoreApplication::translate("kdr::ReportOutput",
                                               "não foi possível criar um arquivo na pasta %1 (%2); verifique a "
                                               "permissão de escrita na pasta e o espaço em disco")
                       .arg(QDir::toNativeSeparators(folder), m_temp->errorString()));
        if (tryLock(m_temp->handle()) && sameFile(m_temp->handle(), m_temp->fileName()))
            m_lock = m_temp->handle();
    }
    if (m_lock < 0)
        refuse(kind, path, QCoreApplication::translate("kdr::ReportOutput", "o arquivo temporário não pôde ser reservado"));
}

ReportFile::~ReportFile() = default; // an uncommitted temporary file is removed with its lock

void ReportFile::fail(const QString &reason) const
{
    qCWarning(lcReports) << "writing" << m_kind << m_path << "failed:" << reason;
    throw Exception(QCoreApplication::translate("kdr::ReportOutput", "Não foi possível gravar o arquivo %1 %2: %3. Verifique se a "
                                   "pasta existe, se há espaço em disco e permissão de escrita, "
                                   "e se o arquivo não está aberto em outro programa.")
                        .arg(m_kind, QDir::toNativeSeparators(m_path), reason));
}

QString ReportFile::writeFailure() const
{
    return m_temp->error() == QFileDevice::NoError ? QCoreApplication::translate("kdr::ReportOutput", "não há espaço no disco")
                                                  : m_temp->errorString();
}

// The rename replaces the old file only after the new one reached the disk: a flush or sync
// that fails (a full disk, a network share) leaves the old file.
void ReportFile::commit()
{
    ReportStop::check();
    if (!m_temp->flush())
        fail(writeFailure());
    if (::fsync(m_temp->handle()) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
        fail(errnoText(errno));
    struct stat old {};
    mode_t mode = 0;
    if (::stat(native(m_target).constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(m_temp->handle(), mode) != 0)
        fail(errnoText(errno));
    ReportStop::check();
    if (::rename(native(m_temp->fileName()).constData(), native(m_target).constData()) != 0)
        fail(errnoText(errno));
    m_temp->setAutoRemove(false);
    m_temp->close();
}

void ReportFile::restart()
{
    if (!m_temp->resize(0) || !m_temp->seek(0))
        fail(m_temp->errorString());
}

ReportScratchFolder::ReportScratchFolder() : m_dir(QDir(QDir::tempPath()).filePath(kScratchPrefix + QStringLiteral("XXXXXX")))
{
    if (m_dir.isValid()) {
        m_lock = ::open(native(m_dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (!tryLock(m_lock))
            qCWarning(lcReports) << "the report's temporary folder" << m_dir.path() << "could not be locked";
    }
    // Locked first: the sweep takes only folders nobody holds.
    removeLeftovers();
}

ReportScratchFolder::~ReportScratchFolder()
{
    m_dir.remove();
    if (m_lock >= 0)
        ::close(m_lock);
}

void ReportScratchFolder::removeLeftovers()
{
    const QDir dir(QDir::tempPath());
    for (const QString &name : dir.entryList({kScratchPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot))
        removeIfAbandoned(dir.filePath(name), O_RDONLY | O_DIRECTORY, S_IFDIR,
                          [](const QString &p) { QDir(p).removeRecursively(); });
}

namespace ReportStop {

void onSignals()
{
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

int requested()
{
    return g_stopSignal.load(std::memory_order_relaxed);
}

void check()
{
    if (requested() != 0)
        throw ReportCancelled();
}

} // namespace ReportStop

} // namespace kdr
