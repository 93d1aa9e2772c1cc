/*
 * Runs one prepared statement directly on the SQLite handle behind a QSqlDatabase. exec() already
 * takes the first step, so a failure shows there, and next() hands out that first row before
 * stepping further. The column readers look at the row the statement currently stands on. The
 * handle is borrowed, so the connection must stay open as long as the statement lives.
 */
#include "db/sqlitestatement.h"

#include "core/exception.h"
#include "core/wallclock.h"
#include "db/sqlitefunctions.h"

#include <QDate>
#include <QDateTime>

#include <sqlite3.h>

namespace kdr {

SqliteStatement::SqliteStatement(const QSqlDatabase &db, const QString &sql) : m_db(sqliteHandle(db))
{
    if (!m_db)
        throw Exception(QStringLiteral("A conexão \"%1\" não é uma conexão SQLite aberta.").arg(db.connectionName()));
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_statement, nullptr) != SQLITE_OK) {
        // Copied at once, because a later SQLite call on the same connection may change the
        // message.
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        throw Exception(message);
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

void SqliteStatement::bind(const QString &name, const QVariant &value)
{
    // The name must include its prefix, as in ":NAME". Indexes start at 1, so 0 means the
    // statement has no such parameter, and the value is ignored.
    const int index = sqlite3_bind_parameter_index(m_statement, name.toUtf8().constData());
    if (index == 0)
        return;
    if (value.isNull()) {
        sqlite3_bind_null(m_statement, index);
        return;
    }
    // Numbers keep a numeric type, since SQLite sorts any number before any text; a Bool becomes 0
    // or 1. Types not listed here, such as ULongLong, are bound as text below.
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        sqlite3_bind_int64(m_statement, index, value.toLongLong());
        return;
    case QMetaType::Double:
        sqlite3_bind_double(m_statement, index, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(m_statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    default:
        break;
    }
    // Times as SqlValues::bind writes them through QSqlQuery, so texts compare alike whichever
    // path bound them.
    QByteArray text;
    // A QTime of 14:05 becomes 14:05:00.000. A QDate takes the last branch, where QVariant gives
    // its ISO form, such as 2024-03-05.
    if (value.typeId() == QMetaType::QDateTime)
        text = WallClock::isoText(value.toDateTime()).toUtf8();
    else if (value.typeId() == QMetaType::QTime)
        text = value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toUtf8();
    else
        text = value.toString().toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy; text is gone when this method returns.
    sqlite3_bind_text(m_statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    m_done = true;
    if (rc != SQLITE_DONE) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        m_errorCode = sqlite3_errcode(m_db);
    }
    return false;
}

bool SqliteStatement::exec()
{
    m_error.clear();
    m_errorCode = 0;
    m_done = false;
    // With two rows, this step reaches the first and next() returns it without stepping; the
    // second next() steps to row two and the third finds the end. A statement without rows still
    // returns true here, since only m_error marks failure.
    m_pending = step();
    return m_error.isEmpty();
}

bool SqliteStatement::next()
{
    if (m_pending) {
        m_pending = false;
        return true;
    }
    // Without the m_done check, stepping a finished statement would make SQLite run it again from
    // the start.
    return !m_done && step();
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

QStringList SqliteStatement::columnNames() const
{
    QStringList names;
    for (int i = 0; i < columnCount(); ++i)
        names.append(QString::fromUtf8(sqlite3_column_name(m_statement, i)));
    return names;
}

QVariant SqliteStatement::value(int column) const
{
    // The type belongs to the value, not the column, so it can differ from row to row. Call this
    // before text() on the same column, because a conversion to text leaves the reported type
    // undefined.
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_statement, column));
    case SQLITE_NULL:
        // A null QVariant that still has the type QString, so isNull() tells NULL from an empty
        // text.
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_statement, column)),
                          sqlite3_column_bytes(m_statement, column));
    default:
        return QString::fromUtf8(text(column));
    }
}

QByteArrayView SqliteStatement::text(int column) const
{
    // The text must be fetched before its size, so that the byte count is that of the UTF-8 form.
    // The view points into SQLite's memory and ends with the next step.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    if (!data)
        return {};
    return QByteArrayView(data, sqlite3_column_bytes(m_statement, column));
}

} // namespace kdr
