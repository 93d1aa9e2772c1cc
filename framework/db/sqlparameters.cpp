/*
 * Finds the ":NAME" parameters of an SQL text in one pass from left to right, and either lists
 * their names or rewrites them as numbers. Both public functions pass a callback to the same
 * scanner, so they agree on what counts as a parameter and on the order of the names. Quoted text,
 * comments and casts are stepped over whole.
 */
#include "db/sqlparameters.h"

namespace kdr::SqlParameters {

namespace {

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isNameChar(QChar c)
{
    // A digit or '$' may continue a name but not start one, so the colon in '12:30' starts
    // nothing.
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Index just past the closing quote; a doubled quote inside is part of the text.
qsizetype skipQuoted(const QString &sql, qsizetype i, QChar quote)
{
    for (++i; i < sql.size(); ++i) {
        if (sql[i] != quote)
            continue;
        if (i + 1 < sql.size() && sql[i + 1] == quote) {
            ++i;
            continue;
        }
        return i + 1;
    }
    // An unclosed quote takes the rest of the text, which ends the scan.
    return sql.size();
}

qsizetype skipLineComment(const QString &sql, qsizetype i)
{
    const qsizetype end = sql.indexOf(u'\n', i);
    return end < 0 ? sql.size() : end + 1;
}

qsizetype skipBlockComment(const QString &sql, qsizetype i)
{
    const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
    return end < 0 ? sql.size() : end + 2;
}

// Calls found(start, end) for each parameter, the colon at start.
template<typename Found>
void scan(const QString &sql, Found found)
{
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        if (c == u'\'' || c == u'"') {
            i = skipQuoted(sql, i, c);
        } else if (c == u'-' && next == u'-') {
            i = skipLineComment(sql, i);
        } else if (c == u'/' && next == u'*') {
            i = skipBlockComment(sql, i);
        } else if (c == u':' && next == u':') {
            i += 2; // a cast; the type name after it is a plain word
        } else if (c == u':' && isNameStart(next)) {
            qsizetype end = i + 1;
            while (end < n && isNameChar(sql[end]))
                ++end;
            found(i, end);
            i = end;
        } else {
            ++i;
        }
    }
}

} // namespace

QStringList names(const QString &sql)
{
    QStringList found;
    scan(sql, [&](qsizetype start, qsizetype end) {
        const QString name = sql.mid(start + 1, end - start - 1);
        if (!found.contains(name))
            found.append(name);
    });
    return found;
}

QString numbered(const QString &sql)
{
    QStringList found;
    QString out;
    qsizetype copied = 0;
    scan(sql, [&](qsizetype start, qsizetype end) {
        const QString name = sql.mid(start + 1, end - start - 1);
        qsizetype index = found.indexOf(name);
        if (index < 0) {
            index = found.size();
            found.append(name);
        }
        // Copies the text since the last parameter, then its number: "a = :x OR b = :y OR c = :x"
        // becomes "a = $1 OR b = $2 OR c = $1".
        out += QStringView(sql).mid(copied, start - copied);
        out += u'$' + QString::number(index + 1);
        copied = end;
    });
    out += QStringView(sql).mid(copied);
    return out;
}

} // namespace kdr::SqlParameters
