#pragma once

#include <QString>

namespace kdr::ReportSummary {

// How a report run came out, in a sentence a person reads or hears: "120 linhas, 4 páginas",
// without pages when there are none (a CSV file, pages < 0), then where it went, if anywhere
// (". Salvo em /caminho/KDR31501.pdf").
QString text(qint64 rows, int pages, const QString &savedTo = QString());

} // namespace kdr::ReportSummary
