#pragma once

#include "reports/reportdefinition.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace kdr::ReportFormat {

// The number in a value: a number, or a text in '.' decimal form (as some engines hand
// NUMERIC over). False for null and anything else.
bool toNumber(const QVariant &value, double *number);

// The date and time in a value: a date or date-time, or an ISO text
// ("2026-12-18", "2026-12-18 08:30:00", "2026-12-18T08:30:00"). Invalid when it holds none.
QDateTime toDateTime(const QVariant &value);

// 1.234,56 with the given decimals.
QString brazilianNumber(double number, int decimals);

// The value as the printed page shows it: dates dd/MM/yyyy (and HH:mm), numbers in
// Brazilian form, null as nothing. A value that does not fit the format shows as it is.
QString display(const QVariant &value, const ReportColumn &column);

// The value as a CSV file holds it: ISO dates, numbers with '.' decimal, null as nothing.
// A text that a spreadsheet would run as a formula (it starts with =, +, -, @, a tab or a
// CR) gets a leading apostrophe; formatted numbers keep their sign.
QString csv(const QVariant &value, const ReportColumn &column);

// One CSV field: quoted, quotes doubled, when it holds a comma, a quote, CR or LF.
QString csvField(const QString &text);

} // namespace kdr::ReportFormat
