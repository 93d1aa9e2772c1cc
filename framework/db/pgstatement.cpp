/*
 * Runs a prepared PostgreSQL statement through libpq on the connection Qt opened, handing out rows
 * one at a time instead of holding the whole answer. The constructor prepares the text, bind()
 * stores values, exec() sends them and fetches the first row, and next() moves through the rest,
 * with text() reading the current one. m_running marks an answer not yet read to its end, which
 * must be drained before the connection takes another command.
 */
#include "db/pgstatement.h"

#include "core/exception.h"
#include "core/wallclock.h"
#include "db/sqlparameters.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>

#include <libpq-fe.h>

#include <atomic>

namespace kdr {

namespace {

// The pointer is borrowed: the Qt driver still owns the connection and closes it.
pg_conn *handleOf(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // The driver hands out its PGconn*, which the type system names by the struct.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "pg_conn*") != 0)
        return nullptr;
    return *static_cast<pg_conn *const *>(handle.constData());
}

// Gives an empty text for a result that succeeded, which next() and exec() depend on.
QString messageOf(pg_conn *conn, const PGresult *result)
{
    const char *text = result ? PQresultErrorMessage(result) : PQerrorMessage(conn);
    return QString::fromUtf8(text).trimmed();
}

} // namespace

PgStatement::PgStatement(const QSqlDatabase &db, const QString &sql)
    : m_db(db), m_conn(handleOf(db)), m_parameters(SqlParameters::names(sql))
{
    if (!m_conn)
        throw Exception(
            QStringLiteral("A conexão \"%1\" não é uma conexão PostgreSQL aberta.").arg(db.connectionName()));
    // Names unique in the process: a statement prepared again after a failure on the same
    // connection must not collide with the one before.
    static std::atomic<unsigned> counter{0};
    m_name = "kdr_statement_" + QByteArray::number(++counter);
    m_values.resize(m_parameters.size());
    // Parameters start as null, so one that is never bound is sent as NULL.
    m_null.fill(true, m_parameters.size());
    const QByteArray text = SqlParameters::numbered(sql).toUtf8();
    PGresult *result = PQprepare(m_conn, m_name.constData(), text.constData(), int(m_parameters.size()), nullptr);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    const QString message = ok ? QString() : messageOf(m_conn, result);
    PQclear(result);
    if (!ok)
        throw Exception(message);
}

PgStatement::~PgStatement()
{
    if (!preparedOn(m_db))
        return;
    drain();
    PQclear(PQexec(m_conn, (QByteArrayLiteral("DEALLOCATE ") + m_name).constData()));
}

// A closed connection yields a null handle and fails here, so the destructor sends nothing on it.
bool PgStatement::preparedOn(const QSqlDatabase &db) const
{
    return db.connectionName() == m_db.connectionName() && handleOf(db) == m_conn && m_conn;
}

void PgStatement::bind(const QString &name, const QVariant &value)
{
    const qsizetype index = m_parameters.indexOf(name.startsWith(u':') ? name.mid(1) : name);
    if (index < 0)
        return;
    // Kept apart from the bytes so that an empty text is sent as an empty text and not as NULL.
    m_null[index] = value.isNull();
    if (value.isNull())
        m_values[index].clear();
    else if (value.typeId() == QMetaType::QDate)
        m_values[index] = value.toDate().toString(Qt::ISODate).toUtf8();
    else if (value.typeId() == QMetaType::QDateTime)
        m_values[index] = WallClock::isoText(value.toDateTime()).toUtf8();
    else if (value.typeId() == QMetaType::Bool)
        m_values[index] = value.toBool() ? "true" : "false";
    else
        m_values[index] = value.toString().toUtf8();
}

void PgStatement::take(pg_result *result)
{
    PQclear(m_row);
    m_row = result;
}

void PgStatement::finish()
{
    drain();
}

void PgStatement::drain()
{
    take(nullptr);
    m_pending = false;
    if (!m_running)
        return;
    // An answer left midway (the client went away): the server stops sending the rest.
    if (PGcancel *cancel = PQgetCancel(m_conn)) {
        char ignored[256];
        PQcancel(cancel, ignored, sizeof ignored);
        PQfreeCancel(cancel);
    }
    // Needed even after a cancel: libpq accepts a new command only once PQgetResult has returned
    // null.
    while (PGresult *result = PQgetResult(m_conn))
        PQclear(result);
    m_running = false;
}

bool PgStatement::exec()
{
    drain();
    m_error.clear();
    QList<const char *> values(m_values.size());
    for (qsizetype i = 0; i < m_values.size(); ++i)
        values[i] = m_null[i] ? nullptr : m_values[i].constData();
    if (!PQsendQueryPrepared(m_conn, m_name.constData(), int(values.size()), values.constData(), nullptr, nullptr,
                             0)) {
        m_error = messageOf(m_conn, nullptr);
        return false;
    }
    m_running = true;
    // Has to come straight after the send, before any result is fetched.
    PQsetSingleRowMode(m_conn);
    // Fetching the first row now lets exec() report an error the server raises on execution. The
    // row waits in m_row, and the first next() returns it without reading another.
    m_pending = next();
    return m_error.isEmpty();
}

bool PgStatement::next()
{
    if (m_pending) {
        m_pending = false;
        return true;
    }
    take(nullptr);
    if (!m_running)
        return false;
    PGresult *result = PQgetResult(m_conn);
    switch (PQresultStatus(result)) {
    case PGRES_SINGLE_TUPLE:
        take(result);
        return true;
    case PGRES_TUPLES_OK: // the end, after the last row
        PQclear(result);
        break;
    // A statement that returns no rows also ends here, with an empty message, so exec() still
    // succeeds.
    default:
        m_error = messageOf(m_conn, result);
        PQclear(result);
        break;
    }
    while (PGresult *rest = PQgetResult(m_conn))
        PQclear(rest);
    m_running = false;
    return false;
}

// The view points into m_row and is valid until the next call to next(), exec() or finish(). NULL
// gives a null view, an empty text a non-null view of length 0.
QByteArrayView PgStatement::text(int column) const
{
    if (!m_row || column >= PQnfields(m_row) || PQgetisnull(m_row, 0, column))
        return {};
    return QByteArrayView(PQgetvalue(m_row, 0, column), PQgetlength(m_row, 0, column));
}

} // namespace kdr
