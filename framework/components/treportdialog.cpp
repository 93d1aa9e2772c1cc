#include "components/treportdialog.h"

#include "components/tshareddb.h"
#include "core/exception.h"
#include "core/selectiontext.h"
#include "db/dialect.h"
#include "reports/reportcancelled.h"
#include "reports/reportdefinition.h"
#include "reports/reportoutput.h"
#include "reports/reportpreviewdialog.h"
#include "reports/reportrunner.h"
#include "services/services.h"
#include "vcl/application.h"
#include "vcl/interaction.h"

#include <QDate>
#include <QHash>
#include <QPrinter>
#include <QCoreApplication>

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

namespace {

// "CODE=Name" entries after the label name a parameter's codes: a value made of codes
// between underscores ("_P_C_") or a single code ("T") is shown by their names.
QString namedValue(const QString &value, const QStringList &names)
{
    QHash<QString, QString> byCode;
    for (const QString &n : names)
        if (n.contains(QLatin1Char('=')))
            byCode.insert(n.section(QLatin1Char('='), 0, 0), n.section(QLatin1Char('='), 1));
    if (byCode.isEmpty())
        return value;
    QStringList shown;
    for (const QString &code : value.split(QLatin1Char('_'), Qt::SkipEmptyParts))
        shown << byCode.value(code, code);
    return shown.join(QStringLiteral(", "));
}

// A long report shows its progress and can be cancelled; the progress goes away however the
// reading ends.
class ReadingProgress
{
public:
    ReadingProgress(Interaction *user, const QString &code) : m_user(user), m_code(code)
    {
        if (m_user)
            m_user->startProgress(Application()->MainForm(), QCoreApplication::translate("kdr::TReportDialog", "Lendo o relatório %1...").arg(code));
    }
    ~ReadingProgress()
    {
        if (m_user)
            m_user->stopProgress();
    }
    ReadingProgress(const ReadingProgress &) = delete;
    ReadingProgress &operator=(const ReadingProgress &) = delete;

    ReportRunner::Progress onRows() const
    {
        if (!m_user)
            return {};
        return [this](qint64 rows) {
            return m_user->stepProgress(QCoreApplication::translate("kdr::TReportDialog", "Lendo o relatório %1: %2 linhas...").arg(m_code).arg(rows));
        };
    }

private:
    Interaction *m_user;
    QString m_code;
};

} // namespace

QList<QPair<QString, QString>> TReportDialog::filtersOf(const TParams &params) const
{
    QList<QPair<QString, QString>> filters;
    for (const QString &line : m_filterLabels) {
        const QStringList parts = line.split(QLatin1Char('|'));
        const TParam *p = params.FindParam(parts.value(0));
        if (!p || p->IsNull())
            continue;
        QString value = p->DataType() == ftDate ? DateToStr(p->AsDate()) : p->AsString();
        if (value.startsWith(QLatin1Char('['))) {
            try {
                const QStringList keys = SelectionText::decode(value);
                value = keys.size() > 20 ? QStringLiteral("%1 escolhidos").arg(keys.size()) : keys.join(QStringLiteral(", "));
            } catch (const Exception &) {
            }
        } else {
            value = namedValue(value, parts.mid(2));
        }
        if (!value.isEmpty())
            filters.append({parts.value(1), value});
    }
    return filters;
}

bool TReportDialog::Execute(const ReportDefinition &def, ReportTarget target, const QString &outPath)
{
    QSqlDatabase db = TSharedDb::instance().database();
    TParams params = paramsFor(def.sqlFor(Dialect::engineOf(db)));
    if (!fillParams(params))
        return false;
    QList<QPair<QString, QVariant>> bound;
    for (int i = 0; i < params.Count(); ++i)
        bound.append({params.Items(i).Name(), params.Items(i).boundValue()});

    Interaction &user = Interaction::current();
    const auto filters = filtersOf(params);
    // A cancel ends the run quietly: ReportCancelled is a silent abort. The progress goes as
    // soon as the reading ends, before any window that follows.
    const auto read = [&] {
        const ReadingProgress progress(m_showProgress ? &user : nullptr, def.code());
        return ReportRunner::run(db, def, bound, progress.onRows());
    };
    switch (target) {
    case ReportTarget::Preview: {
        const ReportData data = read();
        ReportPreviewDialog preview(def, data, filters, Application()->MainForm());
        user.showDialog(preview);
        break;
    }
    case ReportTarget::Print: {
        const ReportData data = read();
        QPrinter printer(QPrinter::HighResolution);
        if (user.choosePrinter(printer, Application()->MainForm(), QCoreApplication::translate("kdr::TReportDialog", "Imprimir relatório")))
            ReportOutput::print(def, data, filters, &printer);
        break;
    }
    // Files are written as the rows are read, none of them kept.
    case ReportTarget::Pdf: {
        const ReadingProgress progress(m_showProgress ? &user : nullptr, def.code());
        ReportOutput::writePdf(db, def, bound, filters, outPath, {}, progress.onRows());
        break;
    }
    case ReportTarget::Csv: {
        const ReadingProgress progress(m_showProgress ? &user : nullptr, def.code());
        ReportOutput::writeCsv(db, def, bound, outPath, progress.onRows());
        break;
    }
    }
    return true;
}

} // namespace kdr
