#pragma once

#include "reports/reportdata.h"
#include "reports/reportdefinition.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QVariant>

#include <functional>

namespace kdr {

// Runs a report's query on a connection and collects its rows.
class ReportRunner
{
public:
    using Progress = std::function<bool(qint64 rowsSoFar)>;

    // How many rows pass between two progress calls.
    static constexpr qint64 ProgressInterval = 1000;

    // Prepares the text for db's driver, binds every ":NAME" of it from params (names
    // compared ignoring case; a value that the query does not use is left out) and reads
    // the rows forward only. progress, when set, is called every ProgressInterval rows
    // and once at the end; returning false throws kdr::ReportCancelled.
    // Throws kdr::Exception with the report code when a parameter has no value, the query
    // fails, or a field the layout shows is not in the result.
    static ReportData run(QSqlDatabase db, const ReportDefinition &def,
                          const QList<QPair<QString, QVariant>> &params,
                          const Progress &progress = {});

    // Throws kdr::Exception naming the first field of the layout that data lacks.
    static void checkFields(const ReportDefinition &def, const ReportData &data);
};

} // namespace kdr
