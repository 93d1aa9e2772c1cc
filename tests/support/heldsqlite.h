#pragma once
// Another program holding a SQLite file in a write transaction, as a second writer would.

#include "core/exception.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <functional>

namespace testsupport {

// Runs read while the file is held, then lets it go; the message of the exception read threw
// (empty when it threw none). False when the file could not be held.
inline bool whileHeld(const QString &path, const std::function<void()> &read, QString *message)
{
    const QString name = QStringLiteral("outro programa");
    bool held = false;
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        holder.setDatabaseName(path);
        held = holder.open() && QSqlQuery(holder).exec(QStringLiteral("BEGIN EXCLUSIVE"));
        if (held) {
            try {
                read();
            } catch (const kdr::Exception &e) {
                *message = e.message();
            }
            QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
        }
        holder.close();
    }
    QSqlDatabase::removeDatabase(name);
    return held;
}

} // namespace testsupport
