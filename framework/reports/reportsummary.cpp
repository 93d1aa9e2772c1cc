#include "reports/reportsummary.h"

#include <QCoreApplication>

namespace kdr::ReportSummary {

QString text(qint64 rows, int pages, const QString &savedTo)
{
    const char *context = "kdr::ReportSummary";
    QString s = QCoreApplication::translate(context, rows == 1 ? "%1 linha" : "%1 linhas").arg(rows);
    if (pages >= 0)
        s += QStringLiteral(", ") + QCoreApplication::translate(context, pages == 1 ? "%1 página" : "%1 páginas").arg(pages);
    if (!savedTo.isEmpty())
        s += QStringLiteral(". ") + QCoreApplication::translate(context, "Salvo em %1").arg(savedTo);
    return s;
}

} // namespace kdr::ReportSummary
