#pragma once

#include "core/export.h"
#include "db/dbsettings.h"

#include <QObject>
#include <QSqlDatabase>

namespace kdr {

// The host's shared data module: the one database connection every screen and report reads
// through. Definitions refer to it as "dtmSharedDb" (adoConnection, ibDatabase and
// ibTransaction all stand for that connection).
class KDR_EXPORT TSharedDb : public QObject
{
    Q_OBJECT
public:
    static TSharedDb &instance();

    // Throws kdr::Exception naming the database and what to check.
    void open(const DbSettings &settings);
    void close();
    bool isOpen() const;
    QSqlDatabase database() const;
    const DbSettings &settings() const { return m_settings; }

private:
    TSharedDb();
    DbSettings m_settings;
    bool m_open = false;
};

} // namespace kdr
