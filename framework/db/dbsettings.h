#pragma once

#include <QString>

namespace kdr {

// Where and how to reach the database. Only "sqlite" (path) is implemented now; the
// server fields are read by the engines that come later. The password is never held in
// the settings themselves: it is read from the named environment variable or file.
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
