#pragma once

#include "core/export.h"

#include <QByteArrayView>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

namespace kdr {

// A statement on an open SQLite connection whose rows are read as the engine keeps them,
// UTF-8: for a long answer, the QVariant and UTF-16 copy QSqlQuery makes of every value
// cost about as much as the reading itself. Forward only; one execution.
class KDR_EXPORT SqliteStatement
{
public:
    // Throws kdr::Exception with the engine's message when db is not an open SQLite
    // connection or sql does not compile; what() then says what failed.
    SqliteStatement(const QSqlDatabase &db, const QString &sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Binds a named parameter (":NAME") the way QSqlQuery would: null as NULL, numbers as
    // numbers, a date as its ISO text, anything else as its text. A name the text does not
    // have is ignored, as QSqlQuery ignores it.
    void bind(const QString &name, const QVariant &value);

    // Runs the statement up to its first row. Returns false with errorText() set when the
    // engine fails.
    bool exec();
    // The next row (the first one after exec()). Returns false at the end, or on a failure,
    // which leaves errorText() set.
    bool next();

    int columnCount() const;
    // The columns' names as SQLite gives them (an expression's is its text), as QSqlRecord has them.
    QStringList columnNames() const;
    // A column of the current row: null data for NULL, else its UTF-8 text (valid until the
    // next call of next()).
    QByteArrayView text(int column) const;
    // The same as the QVariant QSqlQuery::value gives with QSql::LowPrecisionDouble: a whole
    // number as qint64, a real as double, a text as QString, a blob as QByteArray, NULL as a
    // null QString.
    QVariant value(int column) const;
    QString errorText() const { return m_error; }
    // The engine's result code of the last failure (SQLITE_READONLY is 8), as
    // QSqlError::nativeErrorCode() gives it.
    int errorCode() const { return m_errorCode; }

private:
    bool step();

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    bool m_pending = false; // exec() stepped onto the first row, next() has not handed it out
    bool m_done = false;
    QString m_error;
    int m_errorCode = 0;
};

} // namespace kdr
