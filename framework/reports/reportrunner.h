#pragma once

#include "reports/reportdata.h"
#include "reports/reportdefinition.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace kdr {

// Takes a report's rows as the query gives them, one at a time and forward only.
class ReportRowSink
{
public:
    virtual ~ReportRowSink() = default;
    // The result's column names, once, before the first row.
    virtual void begin(const QStringList &columnNames) = 0;
    // values is only valid during the call.
    virtual void row(const QVariantList &values) = 0;
};

// Runs a report's query on a connection and collects its rows, or hands them on as they come.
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

    // The same run, handing every row to sink instead of keeping it: memory then stays the
    // same however many rows come. Returns the number of rows. What sink throws ends the run.
    static qint64 stream(QSqlDatabase db, const ReportDefinition &def,
                         const QList<QPair<QString, QVariant>> &params, ReportRowSink &sink,
                         const Progress &progress = {});

    // Throws kdr::Exception naming the first field of the layout that data lacks.
    static void checkFields(const ReportDefinition &def, const ReportData &data);
};

} // namespace kdr
