#pragma once

#include "reports/reportdata.h"
#include "reports/reportdefinition.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class QPrinter;

namespace kdr {

// Writes a report's rows as files or on a printer. Files are written under a temporary
// name and only take the requested name once complete: a failed or cancelled run leaves
// whatever was there before untouched. Every failure throws kdr::Exception saying what to
// check; a cancel throws kdr::ReportCancelled.
class ReportOutput
{
public:
    // Called after each page with the pages done and the page count; false cancels.
    using PageProgress = std::function<bool(int pagesDone, int pageCount)>;

    // The layout columns as CSV: a header row of labels, CRLF line ends, UTF-8 without a
    // byte order mark, ISO dates, numbers with a '.' decimal point.
    static void writeCsv(const ReportDefinition &def, const ReportData &data, const QString &path);

    // An A4 PDF in the definition's orientation: title, the filters as "label: value"
    // lines, column heads on every page, group headers and totals, the final totals,
    // "Página X de Y" and the generation date and time.
    static void writePdf(const ReportDefinition &def, const ReportData &data,
                         const QList<QPair<QString, QString>> &filters, const QString &path,
                         const PageProgress &progress = {});

    // The same pages on a printer, on the paper it is set up with, in the definition's
    // orientation.
    static void print(const ReportDefinition &def, const ReportData &data,
                      const QList<QPair<QString, QString>> &filters, QPrinter *printer,
                      const PageProgress &progress = {});
};

} // namespace kdr
