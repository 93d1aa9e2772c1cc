#pragma once

#include "components/treportdialog.h"
#include "core/export.h"
#include "vcl/tform.h"

namespace kdr {

class FilterSet;
class TBevel;
class TButton;
class TComboBox;
class TGroupBox;
class TLabel;
class TMessageTable;
class TPanel;

// The base of every report screen: the screen code, the filters box, the list of the
// screen's reports and the actions that run the chosen one.
class KDR_EXPORT TfrmReportBase : public TForm
{
    Q_OBJECT
public:
    explicit TfrmReportBase(QWidget *parent = nullptr);

    TLabel *lblCodTela = nullptr;
    TGroupBox *grbDadosRel = nullptr;
    TBevel *bvlSeparator = nullptr;
    TPanel *panRelat = nullptr;
    TComboBox *cbbReportNames = nullptr;
    TPanel *panMenu = nullptr;
    TLabel *lblCodRel = nullptr;
    TMessageTable *msgPadrao = nullptr;
    TReportDialog *rpddPadrao = nullptr;

    Q_INVOKABLE void FormCreate(QObject *Sender);
    Q_INVOKABLE void FormActivate(QObject *Sender);
    Q_INVOKABLE void FormClose(QObject *Sender, kdr::TCloseAction *Action);
    Q_INVOKABLE void btnVisualizarClick(QObject *Sender);
    Q_INVOKABLE void btnImprimirClick(QObject *Sender);
    Q_INVOKABLE void btnPdfClick(QObject *Sender);
    Q_INVOKABLE void btnCsvClick(QObject *Sender);
    Q_INVOKABLE void btnXlsxClick(QObject *Sender);

    // The codes of the reports offered in cbbReportNames, in its order.
    QStringList reportCodes() const { return m_reportCodes; }
    void loadReportNames();
    // Runs a report of this screen's code. False when the screen refused its filters; a
    // definition file that is missing shows the base message and raises the silent abort.
    bool runReport(const QString &code, ReportTarget target, const QString &outPath = {});

    // The screen's filters file: which key stands for which control (set by the screen when it
    // is made); null for a screen without one.
    const FilterSet *filterSet() const { return m_filterSet; }
    void setFilterSet(const FilterSet *set) { m_filterSet = set; }

signals:
    // A report was asked for, or the screen is closing: what the filters are now is what the
    // user last used.
    void filtersUsed();

private:
    void runChosen(ReportTarget target);
    QString reportsDir() const;

    QStringList m_reportCodes;
    const FilterSet *m_filterSet = nullptr;
};

} // namespace kdr
