#pragma once

// The honest baseline of the query benchmarks: a hand-written range query that reads a
// branch's period straight from IX_PROGSERV_FILIAL_INICIO, checked with the engine's own plan
// so that a baseline which itself scans the table cannot pass unnoticed.

#include "db/dialect.h"

#include <QDate>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

#include <cstdio>
#include <cstdlib>

namespace kdr::bench {

// The period's bounds as the range query binds them: from the first day, up to and without
// the day after the last. SQLite keeps starts as 'YYYY-MM-DD HH:MM:SS' texts, the servers
// as timestamps.
inline QVariantList rangeBounds(const QSqlDatabase &db, const QString &branch, QDate first, QDate last)
{
    if (Dialect::engineOf(db) == QSqlDriver::SQLite)
        return {branch, first.toString(Qt::ISODate), last.addDays(1).toString(Qt::ISODate)};
    return {branch, QDateTime(first, QTime(0, 0)), QDateTime(last.addDays(1), QTime(0, 0))};
}

// The statement's plan, one line per step: SQLite's EXPLAIN QUERY PLAN, or PostgreSQL's
// EXPLAIN ANALYZE (with the values written into the text: the server cannot prepare an
// EXPLAIN). Positional '?' placeholders only.
inline QStringList planOf(QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(db);
    QStringList lines;
    const bool sqlite = Dialect::engineOf(db) == QSqlDriver::SQLite;
    if (sqlite) {
        if (!query.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql))
            return {QStringLiteral("(no plan: %1)").arg(query.lastError().text())};
        for (const QVariant &v : values)
            query.addBindValue(v);
        if (!query.exec())
            return {QStringLiteral("(no plan: %1)").arg(query.lastError().text())};
        while (query.next())
            lines.append(query.value(3).toString());
        return lines;
    }
    QString text = sql;
    qsizetype at = 0;
    for (const QVariant &v : values) {
        at = text.indexOf(QLatin1Char('?'), at);
        if (at < 0)
            break;
        QSqlField field(QString(), v.metaType());
        field.setValue(v);
        const QString literal = db.driver()->formatValue(field);
        text.replace(at, 1, literal);
        at += literal.size();
    }
    if (!query.exec(QStringLiteral("EXPLAIN (ANALYZE, COSTS OFF) ") + text))
        return {QStringLiteral("(no plan: %1)").arg(query.lastError().text())};
    while (query.next())
        lines.append(query.value(0).toString());
    return lines;
}

// Stops the benchmark when the plan does not read PROGSERV through the (CDFILIAL, DTINICIO)
// index with the branch and both ends of the period.
inline void requireIndexRange(const char *bench, QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    const QStringList plan = planOf(db, sql, values);
    const QString joined = plan.join(QLatin1Char('\n'));
    const bool sqlite = Dialect::engineOf(db) == QSqlDriver::SQLite;
    const bool ok = sqlite ? joined.contains(QLatin1String("USING INDEX IX_PROGSERV_FILIAL_INICIO (CDFILIAL=? AND "
                                                           "DTINICIO>? AND DTINICIO<?)"),
                                             Qt::CaseInsensitive)
                           : joined.contains(QLatin1String("ix_progserv_filial_inicio"), Qt::CaseInsensitive)
                                 && !joined.contains(QLatin1String("Seq Scan on progserv"), Qt::CaseInsensitive);
    if (!ok) {
        std::fprintf(stderr, "%s: the range baseline does not read the index; its plan:\n%s\n", bench,
                     qPrintable(joined));
        std::exit(1);
    }
}

} // namespace kdr::bench
