#pragma once

#include "core/export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

struct pg_conn;
struct pg_result;

namespace kdr {

// A statement prepared on an open PostgreSQL connection, executed as often as wanted, whose
// rows arrive one at a time and are read as the server sends them, UTF-8 text: for a long
// answer, the QVariant and UTF-16 copy QSqlQuery makes of every value cost about as much
// as the reading itself. The connection must stay open while the statement lives and
// must not run anything else between exec() and the last next().
class KDR_EXPORT PgStatement
{
public:
    // Throws kdr::Exception with the server's message when db is not an open PostgreSQL
    // connection or sql (":NAME" parameters) cannot be prepared.
    PgStatement(const QSqlDatabase &db, const QString &sql);
    ~PgStatement();
    PgStatement(const PgStatement &) = delete;
    PgStatement &operator=(const PgStatement &) = delete;

    // Whether db is still the connection this statement was prepared on.
    bool preparedOn(const QSqlDatabase &db) const;

    // A named parameter: null as NULL, a date as its ISO text, a timestamp as
    // yyyy-MM-ddTHH:mm:ss.zzz, anything else as its text. Unknown names are ignored.
    void bind(const QString &name, const QVariant &value);

    // Sends the statement and waits for its first row. Returns false with errorText() set
    // when the server refuses it.
    bool exec();
    // The next row (the first one after exec()). Returns false at the end, or on a failure,
    // which leaves errorText() set.
    bool next();
    // A column of the current row: null data for NULL, else its UTF-8 text (valid until the
    // next call of next()).
    QByteArrayView text(int column) const;
    QString errorText() const { return m_error; }
    // Leaves the connection free for other statements: rows not read yet are cancelled.
    void finish();

private:
    void take(pg_result *result);
    void drain();

    QSqlDatabase m_db;
    pg_conn *m_conn = nullptr;
    QByteArray m_name;
    QStringList m_parameters;
    QList<QByteArray> m_values;
    QList<bool> m_null;
    pg_result *m_row = nullptr;
    bool m_pending = false; // exec() read the first row, next() has not handed it out
    bool m_running = false; // results of the last exec() still to read
    QString m_error;
};

} // namespace kdr
