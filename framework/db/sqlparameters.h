#pragma once

#include <QString>
#include <QStringList>

namespace kdr::SqlParameters {

// The ":NAME" parameters of a query, without the colon, in order of first appearance and
// once each. Skips '...' literals, "..." identifiers, -- and /* */ comments and "::type"
// casts, which is where a colon does not start a parameter.
QStringList names(const QString &sql);

// The query with each ":NAME" parameter written as "$N", N its place in names(sql) counting
// from 1 (a name used twice gets the same number): the form a PostgreSQL statement takes.
QString numbered(const QString &sql);

} // namespace kdr::SqlParameters
