#pragma once

#include "core/export.h"

#include <QString>

namespace kdr {

class IniFile;

// Where and how to reach the database: "sqlite" reads path; "postgres" and "firebird" read
// host, port (0 for the engine's usual one), database (for Firebird the file path on the
// server) and user. The password is never held in the settings themselves: it is read from
// the named environment variable or from a file only its owner may read.
struct DbSettings
{
    QString driver = QStringLiteral("sqlite");
    QString path;
    QString host;
    int port = 0;
    QString database;
    QString user;
    QString passwordEnv;
    QString passwordFile;
    // SQLite only, for reading large files fast. The page cache each connection may grow to,
    // in KiB, and how much of the file is read through a memory map, in MiB (the map never
    // exceeds the file, and the operating system shares its pages among connections). Both
    // take memory only as pages are read, so the defaults suit small files as well as
    // years of history; 0 leaves SQLite's own (a 2 MiB cache, no map).
    int cacheKiB = 65536;
    int mmapMiB = 1024;

    // The keys of the [database] group present in the file, over these values. Host, server
    // and tools all read the group here, so a server started for a host reads what it reads.
    // Throws kdr::Exception naming the file and the key.
    KDR_EXPORT void read(const IniFile &ini);
};

} // namespace kdr
