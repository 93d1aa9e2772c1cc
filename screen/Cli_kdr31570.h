#pragma once

#include "components/tfrmreportbase.h"
#include "vcl/tparams.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace kdr {
class FilterSet;
class TBevel;
class TCheckBox;
class TClientDataSet;
class TDataSource;
class TDateBox;
class TDialectQuery;
class TDialectStringField;
class TEdit;
class TGroupBox;
class TLabel;
class TLookupButton;
class TMaskEdit;
class TRadioButton;
class TServerConnection;
class TStringField;
} // namespace kdr

// The services-schedule screen: collects the filters of the services-schedule reports.
class TfrmProgrServ : public kdr::TfrmReportBase
{
    Q_OBJECT
public:
    explicit TfrmProgrServ(QWidget *parent = nullptr);

    kdr::TBevel *Bevel1 = nullptr;
    kdr::TLabel *Label1 = nullptr;
    kdr::TLookupButton *btnFilial = nullptr;
    kdr::TEdit *edtNameFilial = nullptr;
    kdr::TGroupBox *Companhia = nullptr;
    kdr::TGroupBox *GroupBox1 = nullptr;
    kdr::TGroupBox *GroupBox2 = nullptr;
    kdr::TRadioButton *rdbTComp = nullptr;
    kdr::TRadioButton *rdbLComp = nullptr;
    kdr::TLookupButton *btnComp = nullptr;
    kdr::TRadioButton *rdbTProgr = nullptr;
    kdr::TRadioButton *rdbLProgr = nullptr;
    kdr::TLookupButton *btnProgr = nullptr;
    kdr::TLabel *De = nullptr;
    kdr::TLabel *Label2 = nullptr;
    kdr::TDateBox *dteDe = nullptr;
    kdr::TDateBox *dteAte = nullptr;
    kdr::TServerConnection *netProgrServ = nullptr;
    kdr::TDialectQuery *qryFilial = nullptr;
    kdr::TDataSource *dtsFilial = nullptr;
    kdr::TDialectQuery *qryVdFilial = nullptr;
    kdr::TDialectStringField *qryVdFilialCDFILIAL = nullptr;
    kdr::TDialectStringField *qryVdFilialNMFILIAL = nullptr;
    kdr::TDialectStringField *qryFilialCDFILIAL = nullptr;
    kdr::TDialectStringField *qryFilialNMFILIAL = nullptr;
    kdr::TDialectQuery *qryCompanhia = nullptr;
    kdr::TDialectStringField *qryCompanhiaCDCIA = nullptr;
    kdr::TDialectStringField *qryCompanhiaSGCIA = nullptr;
    kdr::TDialectStringField *qryCompanhiaNMCIA = nullptr;
    kdr::TDataSource *dtsCompanhia = nullptr;
    kdr::TClientDataSet *cdsPrograma = nullptr;
    kdr::TDataSource *dtsPrograma = nullptr;
    kdr::TStringField *cdsProgramaNRPROGSERV = nullptr;
    kdr::TStringField *cdsProgramaIDMARCADO = nullptr;
    kdr::TStringField *cdsProgramaSGCIA = nullptr;
    kdr::TStringField *cdsProgramaPNRPROGSERVPCDCIA = nullptr;
    kdr::TGroupBox *GroupBox3 = nullptr;
    kdr::TCheckBox *chkPendente = nullptr;
    kdr::TCheckBox *chkGerado = nullptr;
    kdr::TCheckBox *chkCancelado = nullptr;
    kdr::TMaskEdit *edtCodFilial = nullptr;

    Q_INVOKABLE void FormActivate(QObject *Sender);
    Q_INVOKABLE void FormClose(QObject *Sender, kdr::TCloseAction *Action);
    Q_INVOKABLE void FormCreate(QObject *Sender);
    Q_INVOKABLE void netProgrServBeforeConnect(QObject *Sender);
    Q_INVOKABLE void btnFilialAfterPesq(QObject *Sender);
    Q_INVOKABLE void btnFilialBeforePesq(QObject *Sender, bool *flag);
    Q_INVOKABLE void edtCodFilialExit(QObject *Sender);
    void Vd_Filial(bool required);
    Q_INVOKABLE void rdbTCompClick(QObject *Sender);
    Q_INVOKABLE void rdbLCompClick(QObject *Sender);
    Q_INVOKABLE void rdbLProgrClick(QObject *Sender);
    Q_INVOKABLE void rdbTProgrClick(QObject *Sender);
    Q_INVOKABLE void btnCompClick(QObject *Sender);
    Q_INVOKABLE void btnProgrClick(QObject *Sender);
    Q_INVOKABLE void edtCodFilialChange(QObject *Sender);
    Q_INVOKABLE void rpddPadraoBeforeGetQueryParams(kdr::TParams *params, bool *flag);
    void ValidaDataZ(kdr::TDateBox *box);
    Q_INVOKABLE void dteDeExit(QObject *Sender);
    Q_INVOKABLE void dteAteExit(QObject *Sender);
    Q_INVOKABLE void chkPendenteClick(QObject *Sender);
    Q_INVOKABLE void chkCanceladoClick(QObject *Sender);
    Q_INVOKABLE void chkGeradoClick(QObject *Sender);
    Q_INVOKABLE void dteDeChange(QObject *Sender);
    Q_INVOKABLE void dteAteChange(QObject *Sender);

private:
    // "_" then "P_", "C_", "G_" for the ticked situations, in that order.
    QString situationList() const;
    // Focus to the control, then the message of the key; ends the handler.
    [[noreturn]] void refuse(QWidget *control, const QString &key);
    // Why each pasted schedule number the list lacks is not offered, read from the schedules
    // table against the screen's filters.
    QHash<QString, QString> explainMissingSchedules(const QStringList &numbers) const;

    // Held over a reaction that may empty the picks: when it ends (however it ends) the lookup
    // buttons show what is picked, and a pick the reaction emptied is told in the status area
    // with the reason given ("o período mudou"); none given, the user's own choice emptied it.
    class PickWatch
    {
    public:
        PickWatch(TfrmProgrServ *screen, const QString &reason);
        ~PickWatch();
        PickWatch(const PickWatch &) = delete;
        PickWatch &operator=(const PickWatch &) = delete;

    private:
        TfrmProgrServ *m_screen;
        QString m_reason;
        QString m_comp;
        QString m_progr;
    };
    void showPicks();
    void tellEmptied(const QString &compBefore, const QString &progrBefore, const QString &reason);
    bool m_creating = false;  // the preset of the branch empties an earlier screen's picks quietly
};

// The module's variables: one set per loaded module, outliving any one screen.
extern TfrmProgrServ *frmProgrServ;
extern bool boIdCriado;
extern QString stComp;
extern QString stPrograma;

// The screen's filters file (docs/filters.md): its keys and the controls they stand for.
const kdr::FilterSet &ProgrServFilters();

void CriaProgrServ();
void Cli_kdr31570_Initialization();
void Cli_kdr31570_Finalization();
