#pragma once

#include <QStringList>

namespace kdr::test {

// Every short date format the host accepts, up to the separator: day (d, dd), month (M, MM)
// and year (yy, yyyy) in each of their six orders, for each of a few separators.
QStringList acceptedDateFormats();

} // namespace kdr::test
