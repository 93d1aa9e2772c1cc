/*
 * Offers the reports that belong to a screen and runs the chosen one to preview, printer or file.
 * FormCreate attaches the filter set and fills the combo box from the definition files; the
 * buttons then go through runChosen, which asks for a file name where the target needs one, and
 * runReport, which settles the periods and hands over to the report dialog. The combo box and
 * m_reportCodes share their index, and that is how a choice becomes a code.
 */
#include "components/tfrmreportbase.h"

#include "components/filterset.h"
#include "components/tmessagetable.h"
#include "components/treportdialog.h"
#include "vcl/extctrls.h"
#include "reports/reportdefinition.h"
#include "reports/reportfiles.h"
#include "reports/reportlog.h"
#include "services/hostcontext.h"
#include "services/services.h"
#include "vcl/interaction.h"
#include "vcl/stdctrls.h"

#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>

namespace kdr {

TfrmReportBase::TfrmReportBase(QWidget *parent) : TForm(parent)
{
    // The names must match those of the form's components. The methods below use these pointers
    // without a null test, so they have to be filled before FormCreate.
    bindComponent("lblCodTela", &lblCodTela);
    bindComponent("grbDadosRel", &grbDadosRel);
    bindComponent("bvlSeparator", &bvlSeparator);
    bindComponent("panRelat", &panRelat);
    bindComponent("cbbReportNames", &cbbReportNames);
    bindComponent("panMenu", &panMenu);
    bindComponent("lblCodRel", &lblCodRel);
    bindComponent("msgPadrao", &msgPadrao);
    bindComponent("rpddPadrao", &rpddPadrao);
}

void TfrmReportBase::FormCreate(QObject *Sender)
{
    Q_UNUSED(Sender)
    if (m_filterSet)
        m_filterSet->attach(this);
    // A filter set has to be given before this handler runs to be attached; setFilterSet itself
    // just stores the pointer.
    loadReportNames();
}

QString TfrmReportBase::reportsDir() const
{
    return HostContext::current().reportsDir;
}

void TfrmReportBase::loadReportNames()
{
    // Both lists are emptied and refilled together, since a position in one must mean the same
    // report in the other. Problems with definitions go to the log, not to the user.
    m_reportCodes.clear();
    cbbReportNames->clear();
    QStringList problems;
    const auto defs = ReportDefinition::listDirectory(reportsDir(), lblCodRel->text(), &problems);
    for (const QString &p : std::as_const(problems))
        qCWarning(lcReports) << p;
    for (const ReportDefinition &d : defs) {
        m_reportCodes << d.code();
        cbbReportNames->addItem(QStringLiteral("%1 - %2").arg(d.code(), d.title()));
        cbbReportNames->setItemData(cbbReportNames->count() - 1, d.description(), Qt::ToolTipRole);
    }
}

bool TfrmReportBase::runReport(const QString &code, ReportTarget target, const QString &outPath)
{
    const QString path = QDir(reportsDir()).filePath(code + QStringLiteral(".json"));
    // With nothing chosen the code is empty, and that is handled like a missing definition. The
    // message takes the code at its first %s and the folder at the next. No return follows: the
    // code below relies on ShowError raising the silent abort.
    if (code.isEmpty() || !QFileInfo::exists(path)) {
        QString text = msgPadrao->Text(QStringLiteral("Arq_Rel_Err"));
        text.replace(text.indexOf(QLatin1String("%s")), 2, code);
        text.replace(text.indexOf(QLatin1String("%s")), 2, reportsDir());
        ShowError(text, true);
    }
    // A period rule means the days of the run that starts now.
    if (m_filterSet)
        m_filterSet->resolvePeriods(this);
    // Set on each run, also to an empty text, so the rule of an earlier run does not stay in the
    // heading. It follows resolvePeriods so that label and dates belong to the same moment.
    rpddPadrao->setPeriodRule(m_filterSet ? m_filterSet->periodLabel(this) : QString());
    // Sent before Execute, so the filters count as used even when the report is then refused or
    // cancelled.
    emit filtersUsed();
    return rpddPadrao->Execute(ReportDefinition::load(path), target, outPath);
}

void TfrmReportBase::runChosen(ReportTarget target)
{
    const int i = cbbReportNames->currentIndex();
    const QString code = i >= 0 && i < m_reportCodes.size() ? m_reportCodes.at(i) : QString();
    const ReportFileType *file = ReportFiles::typeOf(target);
    // Targets without a file type, such as the preview, run at once without a question.
    if (!file) {
        runReport(code, target);
        return;
    }
    const QString out = ReportFiles::ask(this, code, *file);
    // An empty name means no file was chosen, and the run is dropped. The saved notice follows
    // only a run that returned true.
    if (!out.isEmpty() && runReport(code, target, out))
        ReportFiles::saved(this, out);
}

void TfrmReportBase::btnVisualizarClick(QObject *Sender)
{
    Q_UNUSED(Sender)
    runChosen(ReportTarget::Preview);
}

void TfrmReportBase::btnImprimirClick(QObject *Sender)
{
    Q_UNUSED(Sender)
    runChosen(ReportTarget::Print);
}

void TfrmReportBase::btnPdfClick(QObject *Sender)
{
    Q_UNUSED(Sender)
    runChosen(ReportTarget::Pdf);
}

void TfrmReportBase::btnCsvClick(QObject *Sender)
{
    Q_UNUSED(Sender)
    runChosen(ReportTarget::Csv);
}

void TfrmReportBase::btnXlsxClick(QObject *Sender)
{
    Q_UNUSED(Sender)
    runChosen(ReportTarget::Xlsx);
}

void TfrmReportBase::FormActivate(QObject *Sender)
{
    Q_UNUSED(Sender)
}

void TfrmReportBase::FormClose(QObject *Sender, TCloseAction *Action)
{
    Q_UNUSED(Sender)
    emit filtersUsed();
    // A closed report screen is gone: the next launch makes a new one.
    *Action = caFree;
}

} // namespace kdr
