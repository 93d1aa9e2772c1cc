#pragma once

#include "reports/reportdefinition.h"
#include "reports/reportlayout.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

namespace kdr::ReportXlsx {

// Writes the rows feed gives as a spreadsheet at path, one row at a time (the workbook's
// constant-memory mode): a data sheet with every row and its group fields, typed cells, the
// head row frozen under a filter, then a sheet with the filters as printed and the totals.
// dateFormat is the order of the dates ("dd/MM/yyyy"). Written under a temporary name
// beside path, which only takes path's name once complete. Throws kdr::Exception.
void write(const ReportDefinition &def, const ReportLayout::RowFeed &feed,
           const QList<QPair<QString, QString>> &filters, const QString &path, const QString &dateFormat,
           const QDateTime &generatedAt = QDateTime::currentDateTime());

// The rows a data sheet holds below its head row; a longer report goes on over more sheets.
inline constexpr int kRowsPerSheet = 1048575;

} // namespace kdr::ReportXlsx
