#pragma once
// The database engines a run tests on and how to reach each one's test database, from what
// scripts/test.d/20-db-servers.sh exports: KDR_TEST_ENGINES ("sqlite" alone by default),
// KDR_TEST_PG_* and KDR_TEST_FB_*, and the demonstration options every server was filled with.
// The password stays in the environment variable the settings name.
#include "db/dbsettings.h"
#include "db/demodata.h"

#include <QStringList>
#include <QtGlobal>

namespace testsupport {

inline QStringList engines()
{
    const QString listed = qEnvironmentVariable("KDR_TEST_ENGINES", QStringLiteral("sqlite"));
    QStringList result;
    for (const QString &e : listed.split(QLatin1Char(','), Qt::SkipEmptyParts))
        result.append(e.trimmed().toLower());
    return result;
}

inline QStringList serverEngines()
{
    QStringList result = engines();
    result.removeAll(QStringLiteral("sqlite"));
    return result;
}

inline kdr::DemoData::Options demoOptions()
{
    kdr::DemoData::Options o;
    o.schedules = qEnvironmentVariableIntValue("KDR_TEST_DB_SCHEDULES");
    if (o.schedules <= 0)
        o.schedules = 300;
    o.today = QDate::fromString(qEnvironmentVariable("KDR_TEST_DB_TODAY", QStringLiteral("2026-12-18")), Qt::ISODate);
    return o;
}

// KDR_TEST_PG_* for postgres, KDR_TEST_FB_* for firebird.
inline kdr::DbSettings serverSettings(const QString &engine)
{
    const QString prefix = engine == QLatin1String("firebird") ? QStringLiteral("KDR_TEST_FB_")
                                                               : QStringLiteral("KDR_TEST_PG_");
    const auto env = [&](const char *name) { return qEnvironmentVariable(qPrintable(prefix + QLatin1String(name))); };
    kdr::DbSettings s;
    s.driver = engine;
    s.host = env("HOST");
    s.port = env("PORT").toInt();
    s.database = env("DATABASE");
    s.user = env("USER");
    s.passwordEnv = env("PASSWORD_ENV");
    return s;
}

} // namespace testsupport
