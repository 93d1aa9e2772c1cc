#pragma once

#include "vcl/events.h"
#include "vcl/tparams.h"

#include <QObject>

namespace kdr {

// Runs a report: builds its query's parameters from the names in the query text, lets the
// screen fill them (BeforeGetQueryParams), then runs and renders it.
class TReportDialog : public QObject, public EventHost
{
    Q_OBJECT
public:
    explicit TReportDialog(QObject *parent = nullptr);

    TEvent<TParams *, bool *> BeforeGetQueryParams;

    // The parameters of a query text, each declared once, as the dialog hands them to
    // BeforeGetQueryParams.
    static TParams paramsFor(const QString &sql);
    // Fires BeforeGetQueryParams; false when the handler ended the run (a refused filter).
    bool fillParams(TParams &params);
};

} // namespace kdr
