#include "db/dbsettings.h"

#include "core/inifile.h"

namespace kdr {

void DbSettings::read(const IniFile &ini)
{
    driver = ini.text(QStringLiteral("database/driver"), driver).toLower();
    path = ini.path(QStringLiteral("database/path"), path);
    // Server engines: where the server is and who logs in; the password comes from the named
    // environment variable or owner-only file, never from the settings file.
    host = ini.text(QStringLiteral("database/host"), host);
    port = ini.number(QStringLiteral("database/port"), port, 0, 65535);
    database = ini.text(QStringLiteral("database/name"), database);
    user = ini.text(QStringLiteral("database/user"), user);
    passwordEnv = ini.text(QStringLiteral("database/passwordEnv"), passwordEnv);
    passwordFile = ini.path(QStringLiteral("database/passwordFile"), passwordFile);
    cacheKiB = ini.number(QStringLiteral("database/cacheKiB"), cacheKiB, 0, 16 * 1024 * 1024);
    mmapMiB = ini.number(QStringLiteral("database/mmapMiB"), mmapMiB, 0, 1024 * 1024);
}

} // namespace kdr
