#pragma once

#include "vcl/tform.h"

namespace kdr {

class TBevel;
class TButton;
class TComboBox;
class TGroupBox;
class TLabel;
class TMessageTable;
class TPanel;
class TReportDialog;

// The base of every report screen: the screen code, the filters box, the list of the
// screen's reports and the actions that run the chosen one.
class TfrmReportBase : public TForm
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
};

} // namespace kdr
