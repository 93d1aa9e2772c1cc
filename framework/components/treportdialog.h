#pragma once

#include "core/export.h"
#include "reports/reportfiles.h"
#include "vcl/events.h"
#include "vcl/tparams.h"

#include <QObject>
#include <QPair>
#include <QStringList>

namespace kdr {

class ReportDefinition;

// Runs a report: builds its query's parameters from the names in the query text, lets the
// screen fill them (BeforeGetQueryParams), then runs and renders it.
class KDR_EXPORT TReportDialog : public QObject, public EventHost
{
    Q_OBJECT
    // "P_NAME|Label|CODE=Name|@option=value" lines: how the filters block of a printed report
    // names each parameter and shows its value (docs/reports.md, "The filters block").
    Q_PROPERTY(QStringList FilterLabels MEMBER m_filterLabels)
public:
    explicit TReportDialog(QObject *parent = nullptr);

    TEvent<TParams *, bool *> BeforeGetQueryParams;

    // The parameters of a query text, each declared once, as the dialog hands them to
    // BeforeGetQueryParams.
    static TParams paramsFor(const QString &sql);
    // Fires BeforeGetQueryParams; false when the handler ended the run (a refused filter).
    bool fillParams(TParams &params);

    // Runs the report on the shared database and renders it. False when the screen refused
    // its filters (the user has been told); other failures throw kdr::Exception, and a
    // cancelled run throws kdr::EAbort. Files are written whole or not at all.
    bool Execute(const ReportDefinition &def, ReportTarget target, const QString &outPath = {});

    void setShowProgress(bool on) { m_showProgress = on; }
    // The rule the period was given by ("Próximo mês"), empty for dates: the filters block
    // then prints the lines marked "@period=from" and "@period=to" as one, the rule and its dates.
    void setPeriodRule(const QString &label) { m_periodRule = label; }
    // The filters block as printed: for def's page when given, else a portrait page.
    QList<QPair<QString, QString>> filtersOf(const TParams &params) const;
    QList<QPair<QString, QString>> filtersOf(const TParams &params, const ReportDefinition *def) const;

private:
    QStringList m_filterLabels;
    bool m_showProgress = true;
    QString m_periodRule;
};

} // namespace kdr
