/*
 * Builds a SQLite database under a temporary name and moves it to its final path. create()
 * reserves the name with a QTemporaryFile, fill() writes the contents through a connection of its
 * own, and moveIntoPlace() runs only once that connection is closed. Until the move succeeds the
 * QTemporaryFile owns the file, so an exception on the way deletes it. makeFolderFor() is a
 * separate step: create() does not call it and throws when the folder is missing.
 */
#include "db/sqlitefile.h"

#include "core/exception.h"
#include "db/dblog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>

#include <atomic>
#include <cerrno>
#include <filesystem>

namespace kdr::SqliteFile {
namespace {

// Connection names are global to the process, and adding one that is already in use replaces the
// earlier connection. The atomic counter keeps creations in several threads apart:
// kdr.db.criacao.1, kdr.db.criacao.2 and so on.
QString uniqueConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("kdr.db.criacao.%1").arg(++counter);
}

// Closes and removes the temporary connection on every path out, exceptions included.
class ScratchConnection
{
public:
    explicit ScratchConnection(const QString &file) : m_name(uniqueConnectionName())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        if (!db.isValid())
            throw Exception(QStringLiteral("O driver SQLite do Qt não está disponível. Instale o pacote do "
                                           "driver SQLite (libqt6sql6-sqlite) e tente de novo."));
        if (!db.open())
            throw Exception(QStringLiteral("Não foi possível criar o banco de dados em \"%1\": %2. Verifique "
                                           "se a pasta permite gravação e se há espaço livre.")
                                .arg(QDir::toNativeSeparators(file), db.lastError().text()));
    }
    ~ScratchConnection()
    {
        // The false argument keeps database() from opening the connection again just to close it.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    ScratchConnection(const ScratchConnection &) = delete;
    ScratchConnection &operator=(const ScratchConnection &) = delete;

    QSqlDatabase database() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

void fill(const QString &file, const DemoData::Options &options)
{
    ScratchConnection scratch(file);
    // Declared after scratch, so this copy is destroyed first; removeDatabase() in the destructor
    // of scratch expects no copy of the connection to be left.
    QSqlDatabase db = scratch.database();
    // The file is thrown away if anything fails, so an on-disk journal buys nothing;
    // the commit still syncs the file before it is renamed into place.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode = MEMORY"));
    DemoData::create(db, options);
}

// A temporary file is private to its owner; the database is not (the application server
// may run as another user of the same group). A replaced file keeps its own permissions.
void setDatabasePermissions(QTemporaryFile &temp, const QString &path)
{
    // A new file gets rw-r--r--. A file that is already at path passes on its own mode instead,
    // for example rw-rw----.
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
        | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (QFileInfo::exists(path))
        permissions = QFile::permissions(path);
    temp.setPermissions(permissions);
}

bool moveIntoPlace(QTemporaryFile &temp, const QString &path, Existing existing)
{
    // Done before the rename, so the database does not appear at path while still readable by its
    // owner alone.
    setDatabasePermissions(temp, path);
    if (existing == Existing::Replace) {
        std::error_code error;
        // Unlike QFile::rename, this call takes the place of an existing file. The error_code
        // overload reports failure through error, so the exception thrown below can carry its own
        // message.
        std::filesystem::rename(std::filesystem::path(temp.fileName().toStdU16String()),
                                std::filesystem::path(path.toStdU16String()), error);
        if (error)
            throw Exception(QStringLiteral("Não foi possível substituir o arquivo \"%1\": %2. Verifique se "
                                           "ele não está aberto por outro programa e se a pasta permite gravação.")
                                .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(error.message())));
        temp.setAutoRemove(false);
        return true;
    }
    // QFile::rename never replaces an existing file.
    if (temp.rename(path)) {
        // After QFile::rename the object carries the final name, so automatic removal would delete
        // the finished database when temp is destroyed.
        temp.setAutoRemove(false);
        return true;
    }
    // The rename failed because the path is now taken: the caller gets false, and the temporary
    // file goes away with temp. A failure with nothing at path is a real error and throws.
    if (QFileInfo::exists(path))
        return false;
    throw Exception(QStringLiteral("Não foi possível gravar o banco de dados em \"%1\": %2. Verifique se a "
                                   "pasta permite gravação.")
                        .arg(QDir::toNativeSeparators(path), temp.errorString()));
}

// The nearest folder above path that exists: where the permission to make the rest is needed.
QString nearestExisting(const QString &path)
{
    // Climbs one folder at a time: for /dados/a/b with only /dados present it returns /dados. A
    // plain file on the way is passed over too, since isDir() is false for it. At the root the
    // parent equals the folder itself, which ends the loop.
    QString folder = QDir::cleanPath(path);
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    return folder;
}

} // namespace

void makeFolderFor(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), error);
    // The folder is checked again even without an error code, so that something other than a
    // folder at that path is reported too; ENOTDIR then supplies the reason.
    if (!error && QFileInfo(folder).isDir())
        return;
    const QString reason = error ? qt_error_string(error.value()) : qt_error_string(ENOTDIR);
    throw Exception(QCoreApplication::translate("kdr::Database",
                                                "A pasta \"%1\" do banco de dados não pôde ser criada: %2. Verifique "
                                                "se você pode gravar em \"%3\" (e se o disco não está montado só "
                                                "para leitura), ou informe nas configurações um caminho do banco "
                                                "numa pasta em que você possa gravar.")
                        .arg(QDir::toNativeSeparators(folder), reason,
                             QDir::toNativeSeparators(nearestExisting(folder))));
}

bool create(const QString &path, const DemoData::Options &options, Existing existing)
{
    const QFileInfo target(path);
    // Spares the work of filling a database that would not be used. It does not settle the matter,
    // as the file may still appear later; moveIntoPlace() decides that.
    if (existing == Existing::Keep && target.exists())
        return false;
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir())
        throw Exception(QStringLiteral("A pasta \"%1\" do banco de dados não existe. Crie a pasta ou "
                                       "corrija o caminho do banco nas configurações.")
                            .arg(QDir::toNativeSeparators(folder)));

    // For kdr.db the name looks like .kdr.db.AbCdEf.criando, with the X's replaced by random
    // characters. Staying in the target folder keeps the file on the same file system, which the
    // rename in moveIntoPlace() depends on.
    QTemporaryFile temp(folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX.criando"));
    if (!temp.open())
        throw Exception(QStringLiteral("Não foi possível criar um arquivo na pasta \"%1\": %2. Verifique se "
                                       "a pasta permite gravação.")
                            .arg(QDir::toNativeSeparators(folder), temp.errorString()));
    // Asking for the name gives the file one on disk; then only the name is needed, since
    // SQLite takes an empty file as a new database.
    const QString tempName = temp.fileName();
    temp.close();

    // The scratch connection lives only inside fill(), so SQLite has closed the file by the time
    // it is renamed.
    fill(tempName, options);
    if (!moveIntoPlace(temp, target.absoluteFilePath(), existing)) {
        qCInfo(lcDb) << "database" << path << "appeared while it was being created; keeping that one";
        return false;
    }
    qCInfo(lcDb) << "created database" << target.absoluteFilePath() << "with" << options.schedules << "schedules";
    return true;
}

} // namespace kdr::SqliteFile
