#pragma once

#include "db/dbsettings.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace kdr {

// The one seam between the system and its database engine: everything that needs a
// connection asks for it here, so a new engine only changes this class.
class Database
{
public:
    // Opens the database and returns the open connection under connectionName. A missing
    // SQLite file is created with the schema and the demonstration data. Every SQLite
    // connection gets NVLSTR, PARAM and SELKEYS. Throws kdr::Exception naming the
    // database and what to check. "postgres" and "firebird" connect to the server in the
    // settings (host, port, database, user; the password from passwordEnv or passwordFile)
    // and check that it holds the system's tables.
    static QSqlDatabase open(const DbSettings &settings, const QString &connectionName);

    // The connection under connectionName, made sure to read the file now at its path: a SQLite
    // file replaced since the open (another file renamed over it: another device or inode) is
    // opened again, and one that is gone throws kdr::Exception naming it, so a deleted file is
    // never read on. A server engine's connection that the driver has closed (the server
    // restarted or went away) is opened again with its settings; while the server is down
    // that throws kdr::Exception naming it.
    static QSqlDatabase reopenIfReplaced(const QString &connectionName);

    // "sqlite", "postgres", "firebird", "oracle", "mssql" or "other", from the driver name.
    static QString engine(const QSqlDatabase &db);

    // Where the connection points, as people read it: the SQLite file, or the server as
    // "PostgreSQL em host:porta/banco".
    static QString describe(const QSqlDatabase &db);

    // A message for a statement that failed on db: when a server connection no longer
    // answers, says it was lost and what to check; otherwise what the database answered.
    static QString failureMessage(const QSqlDatabase &db, const QSqlError &error);

    // Whether a statement on db failed because another program holds its SQLite file locked
    // past the busy timeout (nativeCode: QSqlError::nativeErrorCode(), or SQLite's own code),
    // and the message that says so: in use by another program, nothing changed, wait and retry.
    static bool inUse(const QSqlDatabase &db, const QString &nativeCode);
    static QString inUseMessage(const QSqlDatabase &db);

    // Closes and forgets the connection; harmless when it is not open.
    static void close(const QString &connectionName);
};

} // namespace kdr
