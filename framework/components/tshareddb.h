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
    // The connection, made sure to read the file now at the path (Database::reopenIfReplaced):
    // called before each read. Throws kdr::Exception when it is not open, or its SQLite file is
    // gone or cannot be opened again.
    QSqlDatabase database() const;
    const DbSettings &settings() const { return m_settings; }

private:
    TSharedDb();
    DbSettings m_settings;
    bool m_open = false;
};

} // namespace kdr
