// Report definition files, read from a file named after the report code the seeds use. A bad
// file is an Exception naming it; a good one answers every question the runner asks of it.
#include "fuzzsupport.h"

#include "core/exception.h"
#include "reports/reportdefinition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kdr::fuzz::startApplication(kdr::fuzz::App::Core);
    static const QString path = kdr::fuzz::scratchDir() + QStringLiteral("/KDR31501.json");
    kdr::fuzz::writeFile(path, kdr::fuzz::bytes(data, size));
    try {
        const kdr::ReportDefinition def = kdr::ReportDefinition::load(path);
        for (const QSqlDriver::DbmsType engine : {QSqlDriver::SQLite, QSqlDriver::PostgreSQL, QSqlDriver::Interbase,
                                                  QSqlDriver::Oracle, QSqlDriver::MSSqlServer, QSqlDriver::UnknownDbms})
            (void)kdr::ReportDefinition::parameterNames(def.sqlFor(engine));
        (void)def.fieldsUsed();
    } catch (const kdr::Exception &) {
    }
    return 0;
}
