/*
 * Builds the one-sentence result of a report run from separately translated pieces, rows first,
 * then pages, then the path, each with its own separator.
 */
#include "reports/reportsummary.h"

#include <QCoreApplication>

namespace kdr::ReportSummary {

QString text(qint64 rows, int pages, const QString &savedTo)
{
    QString s = rows == 1 ? QCoreApplication::translate("kdr::ReportSummary", "%1 linha").arg(rows)
                          : QCoreApplication::translate("kdr::ReportSummary", "%1 linhas").arg(rows);
    // Zero pages still prints, as "0 páginas"; a negative count drops the piece.
    if (pages >= 0)
        s += QStringLiteral(", ")
            + (pages == 1 ? QCoreApplication::translate("kdr::ReportSummary", "%1 página").arg(pages)
                          : QCoreApplication::translate("kdr::ReportSummary", "%1 páginas").arg(pages));
    if (!savedTo.isEmpty())
        s += QStringLiteral(". ") + QCoreApplication::translate("kdr::ReportSummary", "Salvo em %1").arg(savedTo);
    return s;
}

} // namespace kdr::ReportSummary
