#include "components/treportdialog.h"

#include "core/exception.h"
#include "reports/reportdefinition.h"

namespace kdr {

TReportDialog::TReportDialog(QObject *parent) : QObject(parent)
{
    registerEvent(QStringLiteral("BeforeGetQueryParams"), &BeforeGetQueryParams);
}

TParams TReportDialog::paramsFor(const QString &sql)
{
    TParams params;
    for (const QString &name : ReportDefinition::parameterNames(sql))
        params.CreateParam(ftUnknown, name, ptInput);
    return params;
}

bool TReportDialog::fillParams(TParams &params)
{
    bool flag = true;
    try {
        BeforeGetQueryParams.callDirect(&params, &flag);
    } catch (const EAbort &) {
        return false;
    }
    return true;
}

} // namespace kdr
