#pragma once

// GetProgramacao's answer for one branch and period, read straight from the (CDFILIAL,
// DTINICIO) index with every situation: the range baseline of the benchmarks that ask the
// server for the schedule list. Bind kdr::bench::rangeBounds() to it.

#include <QString>

namespace kdr::bench {

inline const QString &programacaoRangeText()
{
    static const QString text = QStringLiteral(
        "SELECT 'N' AS IDMARCADO, P.NRPROGSERV, C.SGCIA, P.NRPROGSERV || P.CDCIA FROM PROGSERV P "
        "LEFT JOIN COMPANHIA C ON C.CDCIA = P.CDCIA WHERE P.CDFILIAL = ? AND P.DTINICIO >= ? AND P.DTINICIO < ? "
        "ORDER BY P.NRPROGSERV, P.CDCIA");
    return text;
}

} // namespace kdr::bench
