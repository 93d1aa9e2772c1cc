#pragma once

#include "core/export.h"
#include "reports/reportdata.h"
#include "reports/reportdefinition.h"
#include "reports/reportformat.h"
#include "reports/reportrunner.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QPrinter;

namespace kdr {

// Writes a report's rows as files or on a printer. Files are written under a temporary
// name and only take the requested name once complete: a failed or cancelled run leaves
// whatever was there before untouched. Every failure throws kdr::Exception saying what to
// check; a cancel throws kdr::ReportCancelled.
class KDR_EXPORT ReportOutput
{
public:
    // Called after each page with the pages done and the page count; false cancels.
    using PageProgress = std::function<bool(int pagesDone, int pageCount)>;

    using Filters = QList<QPair<QString, QString>>;
    using CsvStyle = ReportFormat::CsvStyle;

    // The CSV style a session's files take (the save list, the report dialog): the host sets it
    // from its language and settings. RFC 4180 until set.
    static CsvStyle csvStyle();
    static void setCsvStyle(const CsvStyle &style);

    // The report as CSV, one line per row carrying its group fields (def.flatColumns()): a
    // header row of labels, CRLF line ends, fields quoted where they hold the separator, a
    // quote or a line end. By default RFC 4180: ',' separators, UTF-8 without a byte order
    // mark, ISO dates, numbers with a '.' decimal point.
    static void writeCsv(const ReportDefinition &def, const ReportData &data, const QString &path,
                         const CsvStyle &style = CsvStyle::rfc4180());

    using Params = QList<QPair<QString, QVariant>>;

    // The same CSV straight from def's query on db, row by row as it is read (see
    // ReportRunner::stream): memory stays the same however many rows the report has.
    static void writeCsv(QSqlDatabase db, const ReportDefinition &def, const Params &params, const QString &path,
                         const ReportRunner::Progress &rowProgress = {}, const CsvStyle &style = CsvStyle::rfc4180());

    // The report as a spreadsheet (.xlsx): a sheet "Dados" with one row per report row and
    // its group fields (def.flatColumns()), typed cells (dates shown in dateFormat's order,
    // numbers with the column's decimals, codes as text), the head row frozen under a
    // filter; a sheet "Filtros e totais" with the filters as printed, each group's totals
    // and the final totals. Written row by row in constant memory.
    static void writeXlsx(const ReportDefinition &def, const ReportData &data, const Filters &filters,
                          const QString &path);
    static void writeXlsx(QSqlDatabase db, const ReportDefinition &def, const Params &params, const Filters &filters,
                          const QString &path, const ReportRunner::Progress &rowProgress = {});

    // An A4 PDF in the definition's orientation: title, the filters as "label: value"
    // lines, column heads on every page, group headers and totals, the final totals,
    // "Página X de Y" and the generation date and time.
    static void writePdf(const ReportDefinition &def, const ReportData &data,
                         const QList<QPair<QString, QString>> &filters, const QString &path,
                         const PageProgress &progress = {});

    // The same PDF straight from def's query on db: the query is read twice, once to measure
    // the columns, totals and pages and once to paint them, and no page is kept once
    // painted. rowProgress follows each reading.
    static void writePdf(QSqlDatabase db, const ReportDefinition &def, const Params &params,
                         const QList<QPair<QString, QString>> &filters, const QString &path,
                         const PageProgress &progress = {}, const ReportRunner::Progress &rowProgress = {});

    // The same pages on a printer, on the paper it is set up with, in the definition's
    // orientation.
    static void print(const ReportDefinition &def, const ReportData &data,
                      const QList<QPair<QString, QString>> &filters, QPrinter *printer,
                      const PageProgress &progress = {});
};

} // namespace kdr
