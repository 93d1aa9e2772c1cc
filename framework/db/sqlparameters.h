#pragma once

#include <QString>
#include <QStringList>

namespace kdr::SqlParameters {

// The ":NAME" parameters of a query, without the colon, in order of first appearance and
// once each. Skips '...' literals, "..." identifiers, -- and /* */ comments and "::type"
// casts, which is where a colon does not start a parameter.
QStringList names(const QString &sql);

} // namespace kdr::SqlParameters
