#include "components/tfrmreportbase.h"

#include "components/tmessagetable.h"
#include "components/treportdialog.h"
#include "vcl/extctrls.h"
#include "vcl/stdctrls.h"

namespace kdr {

TfrmReportBase::TfrmReportBase(QWidget *parent) : TForm(parent)
{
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
}

void TfrmReportBase::FormActivate(QObject *Sender)
{
    Q_UNUSED(Sender)
}

void TfrmReportBase::FormClose(QObject *Sender, TCloseAction *Action)
{
    Q_UNUSED(Sender)
    // A closed report screen is gone: the next launch makes a new one.
    *Action = caFree;
}

} // namespace kdr
