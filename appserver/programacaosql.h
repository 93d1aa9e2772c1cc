#pragma once

#include <QHash>
#include <QString>

namespace kdr {

// The schedule list of GetProgramacao, one text per SQL dialect (see db/dialect.h). The
// common text is written for SQLite and runs on PostgreSQL too (its schema offers INSTR).
// The period is a half-open range on DTINICIO, so the (CDFILIAL, DTINICIO) index serves the
// branch and the days alike on every engine. Firebird has no INSTR(), would type the
// situation list only as long as the code looked for, and its Qt driver pads a CHAR literal
// to four bytes, hence the casts; it would also read the rows in key order by walking the
// whole primary key, so there the order is by an expression, sorted after the index range.
// All return the packet's four columns, ordered by schedule number and then company, so
// equal input always gives rows in the same order.
namespace ProgramacaoSql {

inline const QHash<QString, QString> &allCompanies()
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("SQL"),
         QStringLiteral("SELECT 'N' AS IDMARCADO, P.NRPROGSERV, C.SGCIA, P.NRPROGSERV || P.CDCIA\n"
                        "  FROM PROGSERV P\n"
                        "  LEFT JOIN COMPANHIA C ON C.CDCIA = P.CDCIA\n"
                        " WHERE P.CDFILIAL = :P_CDFILIAL\n"
                        "   AND P.DTINICIO >= :P_INI AND P.DTINICIO < DIASEGUINTE(:P_FIM)\n"
                        "   AND INSTR(:P_LISTASIT, '_' || P.IDSITUACAO || '_') > 0\n"
                        " ORDER BY P.NRPROGSERV, P.CDCIA")},
        {QStringLiteral("SQL_IB"),
         QStringLiteral("SELECT CAST('N' AS VARCHAR(1)) AS IDMARCADO, P.NRPROGSERV, C.SGCIA, P.NRPROGSERV || P.CDCIA\n"
                        "  FROM PROGSERV P\n"
                        "  LEFT JOIN COMPANHIA C ON C.CDCIA = P.CDCIA\n"
                        " WHERE P.CDFILIAL = :P_CDFILIAL\n"
                        "   AND P.DTINICIO >= :P_INI AND P.DTINICIO < DIASEGUINTE(:P_FIM)\n"
                        "   AND POSITION('_' || P.IDSITUACAO || '_' IN CAST(:P_LISTASIT AS VARCHAR(20))) > 0\n"
                        " ORDER BY P.NRPROGSERV || '', P.CDCIA")},
    };
    return texts;
}

inline const QHash<QString, QString> &selectedCompanies()
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("SQL"),
         QStringLiteral("SELECT 'N' AS IDMARCADO, P.NRPROGSERV, C.SGCIA, P.NRPROGSERV || P.CDCIA\n"
                        "  FROM PROGSERV P\n"
                        "  LEFT JOIN COMPANHIA C ON C.CDCIA = P.CDCIA\n"
                        " WHERE P.CDFILIAL = :P_CDFILIAL\n"
                        "   AND P.DTINICIO >= :P_INI AND P.DTINICIO < DIASEGUINTE(:P_FIM)\n"
                        "   AND INSTR(:P_LISTASIT, '_' || P.IDSITUACAO || '_') > 0\n"
                        "   AND P.CDCIA IN (SELECT KEY FROM SELKEYS(:P_CDCIA))\n"
                        " ORDER BY P.NRPROGSERV, P.CDCIA")},
        {QStringLiteral("SQL_IB"),
         QStringLiteral("SELECT CAST('N' AS VARCHAR(1)) AS IDMARCADO, P.NRPROGSERV, C.SGCIA, P.NRPROGSERV || P.CDCIA\n"
                        "  FROM PROGSERV P\n"
                        "  LEFT JOIN COMPANHIA C ON C.CDCIA = P.CDCIA\n"
                        " WHERE P.CDFILIAL = :P_CDFILIAL\n"
                        "   AND P.DTINICIO >= :P_INI AND P.DTINICIO < DIASEGUINTE(:P_FIM)\n"
                        "   AND POSITION('_' || P.IDSITUACAO || '_' IN CAST(:P_LISTASIT AS VARCHAR(20))) > 0\n"
                        "   AND P.CDCIA IN (SELECT KEY FROM SELKEYS(:P_CDCIA))\n"
                        " ORDER BY P.NRPROGSERV || '', P.CDCIA")},
    };
    return texts;
}

} // namespace ProgramacaoSql
} // namespace kdr
