#pragma once

#include <QString>

namespace kdr {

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
};

} // namespace kdr
