/*
 * Gathers the filters of the services-schedule report, checks them and hands them over as query
 * parameters. The picked companies and schedules live in stComp and stPrograma, outside the form,
 * where the filter set also points. Schedules are picked from a list the server builds for one
 * branch, period, set of situations and choice of companies, so a handler that changes one of
 * these drops the picks that may no longer fit. Such handlers open with a PickWatch, which on
 * leaving refreshes the buttons and tells the user what was undone. The checks made before
 * fetching the list are made again before the report runs.
 */
#include "Cli_kdr31570.h"

#include "components/filterset.h"
#include "components/picksummary.h"
#include "components/tdatebox.h"
#include "components/tdialectquery.h"
#include "components/tlookupbutton.h"
#include "components/tmessagetable.h"
#include "components/tserverconnection.h"
#include "components/tshareddb.h"
#include "core/automationdate.h"
#include "core/exception.h"
#include "core/pastedkeys.h"
#include "core/selectiontext.h"
#include "forms/createform.h"
#include "services/services.h"
#include "vcl/application.h"
#include "vcl/extctrls.h"
#include "vcl/interaction.h"
#include "vcl/stdctrls.h"
#include "vcl/tclientdataset.h"
#include "vcl/tdatasource.h"
#include "vcl/tmaskedit.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

using namespace kdr;

// Set while the screen exists; FormClose resets it when the form is about to free itself.
TfrmProgrServ *frmProgrServ = nullptr;
// True from a successful launch until FormClose; CriaProgrServ uses it to keep to one screen.
bool boIdCriado = false;
// The picked companies as a selection text that SelectionText decodes; empty means none picked. It
// outlives the form, so a new screen can find an earlier one's value here.
QString stComp;
// The picked schedules in the same form, each key being a schedule number joined with its company.
QString stPrograma;

namespace {
// 0 at rest and negative while the unit is in use.
qint32 g_useCounter = 0;
}

void Cli_kdr31570_Initialization()
{
    // The old value is tested, so only the first call (0 to -1) resets the state; a second one (-1
    // to -2) leaves an open screen alone.
    if (g_useCounter-- == 0) {
        boIdCriado = false;
        frmProgrServ = nullptr;
    }
}

void Cli_kdr31570_Finalization()
{
    // The new value is tested, so the selections are cleared only when the last user leaves (-1 to
    // 0).
    if (++g_useCounter == 0) {
        stPrograma.clear();
        stComp.clear();
    }
}

const FilterSet &ProgrServFilters()
{
    // Built once at the first call and kept until exit, since each form stores its address. The
    // control names are those bound in the constructor, and the letters P, C and G are the ones
    // situationList writes; a change to either has to be made in both places.
    static const FilterSet set = FilterSet()
                                     .branch(QStringLiteral("filial"), QStringLiteral("edtCodFilial"))
                                     .period(QStringLiteral("de"), QStringLiteral("ate"), QStringLiteral("periodo"),
                                             QStringLiteral("dteDe"), QStringLiteral("dteAte"))
                                     .choices(QStringLiteral("situacoes"),
                                              {{QStringLiteral("P"), QStringLiteral("Pendente"), QStringLiteral("chkPendente")},
                                               {QStringLiteral("C"), QStringLiteral("Cancelado"), QStringLiteral("chkCancelado")},
                                               {QStringLiteral("G"), QStringLiteral("Mapa Gerado"), QStringLiteral("chkGerado")}})
                                     .allOrList(QStringLiteral("companhias"), QStringLiteral("rdbTComp"),
                                                QStringLiteral("rdbLComp"), QStringLiteral("btnComp"), &stComp)
                                     .allOrList(QStringLiteral("programacoes"), QStringLiteral("rdbTProgr"),
                                                QStringLiteral("rdbLProgr"), QStringLiteral("btnProgr"), &stPrograma);
    return set;
}

void CriaProgrServ()
{
    Screen()->setCursor(crHourGlass);
    // A screen that is already open is shown again instead of creating a second one.
    if (!boIdCriado) {
        try {
            Application()->CreateForm(frmProgrServ);
        } catch (...) {
            // A failed launch must not leave the hourglass behind.
            Screen()->setCursor(crDefault);
            throw;
        }
        // Set only after the creation succeeded, so a failed launch can be tried again.
        boIdCriado = true;
    }
    frmProgrServ->Show();
    // Also applies to a screen that was already open, so a minimised one comes back.
    frmProgrServ->setWindowState(TForm::wsNormal);
    Screen()->setCursor(crDefault);
}

TfrmProgrServ::TfrmProgrServ(QWidget *parent) : TfrmReportBase(parent)
{
    setFilterSet(&ProgrServFilters());
    bindComponent("Bevel1", &Bevel1);
    bindComponent("Label1", &Label1);
    bindComponent("btnFilial", &btnFilial);
    bindComponent("edtNameFilial", &edtNameFilial);
    bindComponent("Companhia", &Companhia);
    bindComponent("GroupBox1", &GroupBox1);
    bindComponent("GroupBox2", &GroupBox2);
    bindComponent("rdbTComp", &rdbTComp);
    bindComponent("rdbLComp", &rdbLComp);
    bindComponent("btnComp", &btnComp);
    bindComponent("rdbTProgr", &rdbTProgr);
    bindComponent("rdbLProgr", &rdbLProgr);
    bindComponent("btnProgr", &btnProgr);
    bindComponent("De", &De);
    bindComponent("Label2", &Label2);
    bindComponent("dteDe", &dteDe);
    bindComponent("dteAte", &dteAte);
    bindComponent("netProgrServ", &netProgrServ);
    bindComponent("qryFilial", &qryFilial);
    bindComponent("dtsFilial", &dtsFilial);
    bindComponent("qryVdFilial", &qryVdFilial);
    bindComponent("qryVdFilialCDFILIAL", &qryVdFilialCDFILIAL);
    bindComponent("qryVdFilialNMFILIAL", &qryVdFilialNMFILIAL);
    bindComponent("qryFilialCDFILIAL", &qryFilialCDFILIAL);
    bindComponent("qryFilialNMFILIAL", &qryFilialNMFILIAL);
    bindComponent("qryCompanhia", &qryCompanhia);
    bindComponent("qryCompanhiaCDCIA", &qryCompanhiaCDCIA);
    bindComponent("qryCompanhiaSGCIA", &qryCompanhiaSGCIA);
    bindComponent("qryCompanhiaNMCIA", &qryCompanhiaNMCIA);
    bindComponent("dtsCompanhia", &dtsCompanhia);
    bindComponent("cdsPrograma", &cdsPrograma);
    bindComponent("dtsPrograma", &dtsPrograma);
    bindComponent("cdsProgramaNRPROGSERV", &cdsProgramaNRPROGSERV);
    bindComponent("cdsProgramaIDMARCADO", &cdsProgramaIDMARCADO);
    bindComponent("cdsProgramaSGCIA", &cdsProgramaSGCIA);
    bindComponent("cdsProgramaPNRPROGSERVPCDCIA", &cdsProgramaPNRPROGSERVPCDCIA);
    bindComponent("GroupBox3", &GroupBox3);
    bindComponent("chkPendente", &chkPendente);
    bindComponent("chkGerado", &chkGerado);
    bindComponent("chkCancelado", &chkCancelado);
    bindComponent("edtCodFilial", &edtCodFilial);
}

// --- lifecycle -------------------------------------------------------------------------

void TfrmProgrServ::FormActivate(QObject *Sender)
{
    TfrmReportBase::FormActivate(Sender);
    Refresh();
}

void TfrmProgrServ::FormClose(QObject *Sender, TCloseAction *Action)
{
    // The base handler runs first, since Action is read below and must have its final value by
    // then.
    TfrmReportBase::FormClose(Sender, Action);
    boIdCriado = false;
    netProgrServ->setConnected(false);
    // The screen frees itself: the module must not keep pointing at it.
    if (*Action == caFree && frmProgrServ == this)
        frmProgrServ = nullptr;
}

void TfrmProgrServ::FormCreate(QObject *Sender)
{
    TfrmReportBase::FormCreate(Sender);
    StartBusyAnimation(Application()->MainForm(), 0);
    // While this is set PickWatch gives no notice: emptying old selections during the preset is
    // not something the user did.
    m_creating = true;
    try {
        // Connecting can raise, for instance when the server does not answer, so it is inside the
        // block that stops the animation.
        netProgrServ->setConnected(true);
        // A preset that changes the box runs its change reaction, which empties the
        // selections an earlier screen left: they were made for another screen's filters.
        edtCodFilial->setText(HostBranch());
        // Setting the text does not leave the box, so its exit check is called by hand to pad the
        // code and find the branch's name. An unknown branch raises here and the launch fails.
        edtCodFilialExit(edtCodFilial);
    } catch (...) {
        // The animation never stays on screen after a failed step.
        m_creating = false;
        StopBusyAnimation();
        throw;
    }
    m_creating = false;
    // Needed when the preset changed nothing: then no handler ran, and no PickWatch has drawn the
    // buttons yet.
    showPicks();
    StopBusyAnimation();
}

void TfrmProgrServ::netProgrServBeforeConnect(QObject *Sender)
{
    // The address is taken from the host when connecting; the screen keeps none of its own.
    Q_UNUSED(Sender)
    netProgrServ->setHost(HostServerAddress());
    netProgrServ->setPort(HostServerPort());
}

// --- branch ----------------------------------------------------------------------------

void TfrmProgrServ::btnFilialAfterPesq(QObject *Sender)
{
    Q_UNUSED(Sender)
    edtCodFilial->setText(qryFilialCDFILIAL->AsString());
    edtNameFilial->setText(qryFilialNMFILIAL->AsString());
}

void TfrmProgrServ::btnFilialBeforePesq(QObject *Sender, bool *flag)
{
    Q_UNUSED(Sender)
    Q_UNUSED(flag)
    qryFilial->Close();
    qryFilial->ParamByName(QStringLiteral("P_CDFILIAL")).Clear();
    qryFilial->Open();
}

void TfrmProgrServ::edtCodFilialExit(QObject *Sender)
{
    Q_UNUSED(Sender)
    Vd_Filial(false);
}

// Normalises the branch code and looks up its name. A blank code passes unless required is true;
// an unknown one raises. On failure the focus returns to the code box and the exception goes on to
// the caller.
void TfrmProgrServ::Vd_Filial(bool required)
{
    try {
        const QString text = edtCodFilial->text();
        if (IsBlank(text)) {
            if (required)
                ShowError(msgPadrao->Text(QStringLiteral("Filial_Deve")), true);
            return;
        }
        // The padded code is written back to the box, because the lookup, the server call and the
        // report parameter all read it from there.
        edtCodFilial->setText(PadCode(edtCodFilial->text(), 4));
        qryVdFilial->Close();
        qryVdFilial->ParamByName(QStringLiteral("P_CDFILIAL")).setAsString(edtCodFilial->text());
        qryVdFilial->Open();
        // With true as its second argument ShowError raises, so an unknown code goes through the
        // handler below.
        if (qryVdFilial->IsEmpty())
            ShowError(msgPadrao->Text(QStringLiteral("Filial_NCad")), true);
        else
            edtNameFilial->setText(qryVdFilialNMFILIAL->AsString());
    } catch (...) {
        SetFocus(edtCodFilial);
        throw;
    }
}

// --- companies -------------------------------------------------------------------------

void TfrmProgrServ::rdbTCompClick(QObject *Sender)
{
    Q_UNUSED(Sender)
    const PickWatch watch(this, tr("a escolha de companhias mudou"));
    // Each radio handler unchecks its counterpart and switches the list button itself.
    rdbLComp->setChecked(false);
    btnComp->setEnabled(false);
    stComp.clear();
    // Schedules were picked from a list limited to the former companies, so they go together with
    // them.
    stPrograma.clear();
}

void TfrmProgrServ::rdbLCompClick(QObject *Sender)
{
    Q_UNUSED(Sender)
    const PickWatch watch(this, tr("a escolha de companhias mudou"));
    rdbTComp->setChecked(false);
    btnComp->setEnabled(true);
    // stComp stays: choosing the list option again does not lose companies already picked.
    stPrograma.clear();
}

void TfrmProgrServ::btnCompClick(QObject *Sender)
{
    Q_UNUSED(Sender)
    const PickWatch watch(this, tr("as companhias escolhidas mudaram"));
    qryCompanhia->Close();
    qryCompanhia->Open();
    // PickList changes stComp in place. The copy lets an unchanged choice, such as a cancelled
    // list, keep the schedules already picked.
    const QString before = stComp;
    const QString captions = msgPadrao->Text(QStringLiteral("Companhia")) + QLatin1Char('|')
                             + msgPadrao->Text(QStringLiteral("Comp_Nao"));
    PickList(dtsCompanhia, QStringLiteral("CDCIA"), captions, false, stComp);
    if (stComp != before)
        stPrograma.clear();
}

// --- schedules -------------------------------------------------------------------------

void TfrmProgrServ::rdbLProgrClick(QObject *Sender)
{
    // With an empty reason the watch only refreshes the buttons and shows no notice.
    Q_UNUSED(Sender)
    const PickWatch watch(this, QString());
    rdbTProgr->setChecked(false);
    btnProgr->setEnabled(true);
}

void TfrmProgrServ::rdbTProgrClick(QObject *Sender)
{
    Q_UNUSED(Sender)
    const PickWatch watch(this, QString());
    rdbLProgr->setChecked(false);
    btnProgr->setEnabled(false);
    stPrograma.clear();
}

QString TfrmProgrServ::situationList() const
{
    // Every letter has an underscore on both sides, so a situation can be searched for as "_P_".
    // Pendente and Mapa Gerado give "_P_G_", all three give "_P_C_G_", and none leaves "_", which
    // callers test for.
    QString list = QStringLiteral("_");
    if (chkPendente->isChecked())
        list += QLatin1String("P_");
    if (chkCancelado->isChecked())
        list += QLatin1String("C_");
    if (chkGerado->isChecked())
        list += QLatin1String("G_");
    return list;
}

void TfrmProgrServ::refuse(QWidget *control, const QString &key)
{
    // The focus moves first, because ShowError does not return.
    SetFocus(control);
    ShowError(msgPadrao->Text(key), true);
    throw EAbort(); // not reached: ShowError with abort always raises
}

void TfrmProgrServ::btnProgrClick(QObject *Sender)
{
    Q_UNUSED(Sender)
    const PickWatch watch(this, QString());
    // Not const, as it is passed by reference to the server.
    QString situacoes = situationList();
    if (edtCodFilial->text().isEmpty())
        refuse(edtCodFilial, QStringLiteral("Filial_D"));
    // A box without a date reads as 0. Both dates are checked for this before they are compared,
    // or an empty end date would be reported as one before the start.
    if (dteDe->Date() == 0)
        refuse(dteDe, QStringLiteral("Periodo"));
    if (dteAte->Date() == 0)
        refuse(dteAte, QStringLiteral("Periodo"));
    // An empty company list is refused only under the list option; under "all" it is the normal
    // state.
    if (stComp.isEmpty() && rdbLComp->isChecked())
        refuse(rdbLComp, QStringLiteral("Comp_deve"));
    QString todas = rdbTComp->isChecked() ? QStringLiteral("T") : QString();
    // Equal dates pass, giving a period of one day.
    if (dteAte->Date() < dteDe->Date())
        refuse(dteDe, QStringLiteral("Menor"));
    if (situacoes == QLatin1String("_"))
        refuse(chkPendente, QStringLiteral("Sit_Deve"));

    // The last three arguments go by reference, so the call can change them, stComp included;
    // keysOf therefore accepts a text that is no selection.
    const ServerResult result = netProgrServ->callForPacket(
        QStringLiteral("GetProgramacao"),
        {ServerArg::val(edtCodFilial->text()), ServerArg::date(dteDe->Date()), ServerArg::date(dteAte->Date()),
         ServerArg::byRef(situacoes), ServerArg::byRef(todas), ServerArg::byRef(stComp)});
    cdsPrograma->setData(CheckServerResult(result, true, 0));
    const QString captions = msgPadrao->Text(QStringLiteral("Programacao")) + QLatin1Char('|')
                             + msgPadrao->Text(QStringLiteral("Nao_Programacao"));
    // Lets the user paste schedule numbers into the list. They are compared with the number column
    // alone, without leading zeros, so "123" finds "0000000123"; numbers the list lacks go to
    // explainMissingSchedules.
    PasteRule paste;
    paste.column = dtsPrograma->columnOf(QStringLiteral("NRPROGSERV"));
    paste.ignoreLeadingZeros = true;
    paste.explainMissing = [this](const QStringList &numbers) { return explainMissingSchedules(numbers); };
    // The key joins number and company, because one schedule number can have rows for several
    // companies.
    PickList(dtsPrograma, QStringLiteral("P.NRPROGSERV||P.CDCIA"), captions, false, stPrograma, paste);
}

// Tells, for pasted numbers that are not in the list, which filter kept them out, by reading their
// rows straight from the database. The result is keyed by the number as pasted. A number with no
// row in the table gets no entry; if the reading fails, every number gets the same general text.
QHash<QString, QString> TfrmProgrServ::explainMissingSchedules(const QStringList &numbers) const
{
    // The table holds numbers padded with zeros to their ten characters.
    constexpr int numberWidth = 10;
    QHash<QString, QString> byNumber; // padded number -> as pasted
    for (const QString &pasted : numbers) {
        const bool digits = std::all_of(pasted.cbegin(), pasted.cend(), [](QChar c) { return c.isDigit(); });
        // Digits are brought to the table's form: "123" becomes "0000000123". Other text is looked
        // up as it is, and whatever exceeds ten characters cannot be in the table and is left out.
        const QString number =
            digits ? PastedKeys::comparable(pasted, true).rightJustified(numberWidth, QLatin1Char('0')) : pasted;
        if (number.size() <= numberWidth)
            byNumber.insert(number, pasted);
    }
    const QDate first = AutomationDate::toDate(dteDe->Date());
    const QDate last = AutomationDate::toDate(dteAte->Date());
    const QString situations = situationList();
    const bool everyCompany = rdbTComp->isChecked();
    QStringList picked;
    try {
        picked = SelectionText::decode(stComp);
    } catch (const Exception &) {
        // Not a selection: no company is picked.
    }
    const QString branch = edtCodFilial->text();
    // The name is taken from the check box, so the message uses the word seen on the screen; the
    // ampersand only marks the shortcut key.
    const auto situationName = [this](const QString &code) {
        const TCheckBox *box = code == QLatin1String("P")   ? chkPendente
                               : code == QLatin1String("C") ? chkCancelado
                                                            : chkGerado;
        return QString(box->text()).remove(QLatin1Char('&'));
    };
    // Names the first filter the row fails, in the order branch, period, situation, company. A row
    // that passes them all should have been in the list, so it must have come in after the list
    // was read.
    const auto reasonFor = [&](const QSqlQuery &row) {
        const QString rowBranch = row.value(1).toString().trimmed();
        const QVariant start = row.value(2);
        // A driver may return the date as text; its first ten characters are then the ISO date,
        // and a time after them is ignored.
        const QDate day = start.typeId() == QMetaType::QString ? QDate::fromString(start.toString().left(10), Qt::ISODate)
                                                               : start.toDate();
        const QString situation = row.value(3).toString().trimmed();
        const QString company = row.value(4).toString().trimmed();
        if (rowBranch != branch)
            return tr("de outra filial (%1)").arg(rowBranch);
        // Both ends belong to the period. A start that cannot be read counts as outside and is
        // shown as "-".
        if (!day.isValid() || day < first || day > last)
            return tr("fora do período (início em %1)").arg(day.isValid() ? DateToStr(AutomationDate::fromDate(day)) : QStringLiteral("-"));
        if (!situations.contains(QLatin1Char('_') + situation + QLatin1Char('_')))
            return tr("situação %1 não marcada").arg(situationName(situation));
        if (!everyCompany && !picked.contains(company))
            return tr("companhia %1 não escolhida").arg(company);
        return tr("entrou depois de a lista ser lida; abra a lista de novo");
    };

    QHash<QString, QStringList> reasons;
    const QStringList wanted = byNumber.keys();
    // One statement per slice of keys, each key a bound value: the text is only placeholders.
    constexpr qsizetype slice = 200;
    QSqlDatabase db = TSharedDb::instance().database();
    // A failed read does not raise: it is logged and each number gets an explanation, so the paste
    // itself can go on.
    const auto unread = [&numbers](const QSqlQuery &query) {
        qWarning().noquote() << "the schedules a paste lacks could not be read:" << query.lastError().text();
        QHash<QString, QString> all;
        for (const QString &number : numbers)
            all.insert(number, tr("não está na lista; o motivo não pôde ser lido do banco de dados"));
        return all;
    };
    // 450 numbers are read as 200, 200 and 50.
    for (qsizetype at = 0; at < wanted.size(); at += slice) {
        const QStringList part = wanted.mid(at, slice);
        // One placeholder per key, so three keys give "?,?,?"; the bound values below must follow
        // in the same number.
        const QStringList marks(part.size(), QStringLiteral("?"));
        QSqlQuery query(db);
        // The rows are read once from first to last, so the driver need not keep them.
        query.setForwardOnly(true);
        if (!query.prepare(QStringLiteral("SELECT NRPROGSERV, CDFILIAL, DTINICIO, IDSITUACAO, CDCIA FROM PROGSERV "
                                          "WHERE NRPROGSERV IN (%1) ORDER BY NRPROGSERV, CDCIA")
                               .arg(marks.join(QLatin1Char(',')))))
            return unread(query);
        for (const QString &number : part)
            query.addBindValue(number);
        if (!query.exec())
            return unread(query);
        while (query.next()) {
            // Goes from the table's number back to the pasted spelling. A number with rows for
            // several companies collects one reason per row, and equal reasons are kept once.
            QStringList &said = reasons[byNumber.value(query.value(0).toString().trimmed())];
            const QString reason = reasonFor(query);
            if (!said.contains(reason))
                said << reason;
        }
    }
    QHash<QString, QString> explained;
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
        explained.insert(it.key(), it.value().join(QStringLiteral("; ")));
    return explained;
}

void TfrmProgrServ::chkPendenteClick(QObject *Sender)
{
    Q_UNUSED(Sender)
    const PickWatch watch(this, tr("a situação Pendente foi desmarcada"));
    // Only unticking can make a picked schedule unfit. Ticking widens the list, so the picks stay
    // and the watch has nothing to tell.
    if (!chkPendente->isChecked())
        stPrograma.clear();
}

void TfrmProgrServ::chkCanceladoClick(QObject *Sender)
{
    Q_UNUSED(Sender)
    const PickWatch watch(this, tr("a situação Cancelado foi desmarcada"));
    if (!chkCancelado->isChecked())
        stPrograma.clear();
}

void TfrmProgrServ::chkGeradoClick(QObject *Sender)
{
    Q_UNUSED(Sender)
    const PickWatch watch(this, tr("a situação Mapa Gerado foi desmarcada"));
    if (!chkGerado->isChecked())
        stPrograma.clear();
}

void TfrmProgrServ::dteDeChange(QObject *Sender)
{
    Q_UNUSED(Sender)
    const PickWatch watch(this, tr("o período mudou"));
    // Picked schedules may start outside the new period, so any change of either date drops them.
    stPrograma.clear();
}

void TfrmProgrServ::dteAteChange(QObject *Sender)
{
    Q_UNUSED(Sender)
    const PickWatch watch(this, tr("o período mudou"));
    stPrograma.clear();
}

void TfrmProgrServ::edtCodFilialChange(QObject *Sender)
{
    // This watch copies the selections before rdbTProgrClick empties the schedules. The watch
    // inside that call has no reason and stays silent, so the user gets a single notice, with the
    // branch as its cause.
    Q_UNUSED(Sender)
    const PickWatch watch(this, tr("a filial mudou"));
    rdbTProgrClick(rdbTProgr);
    // A branch change returns the schedule choice to all schedules, so no radio is left
    // unchecked and no report runs with an empty list.
    if (!rdbTProgr->isChecked())
        rdbTProgr->setChecked(true);
    stPrograma.clear();
    // The company radios are left as they are. Under the list option, both the schedule list and
    // the report now refuse until a company is picked.
    stComp.clear();
}

// --- the picks, seen ------------------------------------------------------------------

namespace {

// The screen's words made in code are in the framework's catalogue, under its class's name.
PickNoun companies()
{
    return {TfrmProgrServ::tr("companhia"), TfrmProgrServ::tr("companhias"), true};
}

PickNoun schedules()
{
    return {TfrmProgrServ::tr("programação"), TfrmProgrServ::tr("programações"), true};
}

// The keys of a selection text; a text that is none (a server may hand any back) names none.
QStringList keysOf(const QString &selection)
{
    try {
        return SelectionText::decode(selection);
    } catch (const Exception &) {
        return {};
    }
}

} // namespace

// Copies both selections as they stand, so it has to be created before the handler changes them;
// the destructor compares these copies with what is left.
TfrmProgrServ::PickWatch::PickWatch(TfrmProgrServ *screen, const QString &reason)
    : m_screen(screen), m_reason(reason), m_comp(stComp), m_progr(stPrograma)
{
}

TfrmProgrServ::PickWatch::~PickWatch()
{
    // Runs while a refused check unwinds too; showing must never add a failure of its own.
    try {
        // An exception leaving a destructor during unwinding would end the program, hence the
        // catch-all. The buttons are refreshed first, so they are right even if the notice fails.
        m_screen->showPicks();
        if (!m_reason.isEmpty() && !m_screen->m_creating)
            m_screen->tellEmptied(m_comp, m_progr, m_reason);
    } catch (...) {
    }
}

void TfrmProgrServ::showPicks()
{
    // Brings both buttons in line with the selections: a count for the short text, and the names
    // for the full one. Names come from the rows the data sources hold now, found by the same key
    // column PickList uses.
    const QStringList comp = keysOf(stComp);
    const QStringList companyNames =
        PickSummary::labelsOf(comp, dtsCompanhia, dtsCompanhia->columnOf(QStringLiteral("CDCIA")), [this](int row) {
            return dtsCompanhia->index(row, dtsCompanhia->columnOf(QStringLiteral("SGCIA"))).data().toString().trimmed();
        });
    btnComp->setPickSummary(PickSummary::brief(int(comp.size()), companies()),
                            PickSummary::full(int(comp.size()), companies(), companyNames));

    const QStringList progr = keysOf(stPrograma);
    // A schedule is labelled by number and company, for example "0000000123 (XY)", since the
    // number alone may stand for several rows.
    const QStringList scheduleNames = PickSummary::labelsOf(
        progr, dtsPrograma, dtsPrograma->columnOf(QStringLiteral("P.NRPROGSERV||P.CDCIA")), [this](int row) {
            return QStringLiteral("%1 (%2)").arg(
                dtsPrograma->index(row, dtsPrograma->columnOf(QStringLiteral("NRPROGSERV"))).data().toString().trimmed(),
                dtsPrograma->index(row, dtsPrograma->columnOf(QStringLiteral("SGCIA"))).data().toString().trimmed());
        });
    btnProgr->setPickSummary(PickSummary::brief(int(progr.size()), schedules()),
                             PickSummary::full(int(progr.size()), schedules(), scheduleNames));
}

void TfrmProgrServ::tellEmptied(const QString &compBefore, const QString &progrBefore, const QString &reason)
{
    // Only a selection that had content and is now empty is reported; one that merely changed is
    // not. If two companies and five schedules went, one notice names both counts.
    QStringList undone;
    if (!compBefore.isEmpty() && stComp.isEmpty())
        undone << PickSummary::counted(int(keysOf(compBefore).size()), companies());
    if (!progrBefore.isEmpty() && stPrograma.isEmpty())
        undone << PickSummary::counted(int(keysOf(progrBefore).size()), schedules());
    if (!undone.isEmpty())
        Interaction::current().showNotice(this, PickSummary::undone(undone, reason));
}

// --- report parameters -----------------------------------------------------------------

void TfrmProgrServ::rpddPadraoBeforeGetQueryParams(TParams *params, bool *flag)
{
    // Repeats the checks of btnProgrClick, because filters can change after the list was opened,
    // or it may never have been opened. refuse raises, so no parameter is set unless every check
    // passes.
    Q_UNUSED(flag)
    if (edtCodFilial->text().isEmpty())
        refuse(edtCodFilial, QStringLiteral("Filial_D"));
    if (stComp.isEmpty() && rdbLComp->isChecked())
        refuse(rdbLComp, QStringLiteral("Comp_deve"));
    if (dteDe->Date() == 0)
        refuse(dteDe, QStringLiteral("Periodo"));
    if (dteAte->Date() == 0)
        refuse(dteAte, QStringLiteral("Periodo"));
    if (dteAte->Date() < dteDe->Date())
        refuse(dteDe, QStringLiteral("Menor"));
    const QString situacoes = situationList();
    if (situacoes == QLatin1String("_"))
        refuse(chkPendente, QStringLiteral("Sit_Deve"));
    // The list option without a picked schedule is refused, as it would otherwise run the report
    // with an empty list.
    if (stPrograma.isEmpty() && rdbLProgr->isChecked())
        refuse(rdbLProgr, QStringLiteral("Prog_deve"));

    const bool todasCia = rdbTComp->isChecked();
    const bool todasProgr = rdbTProgr->isChecked();
    // Each parameter is set only where the query has it, so queries with different parameters can
    // share this handler.
    if (HasParam(*params, QStringLiteral("P_CDFILIAL")))
        params->ParamByName(QStringLiteral("P_CDFILIAL")).setAsString(edtCodFilial->text());
    // "All" travels as an empty list with T in P_TCIA, and a choice as its keys with N. The flag
    // keeps an empty list from being ambiguous; P_PROGR and P_TPROGR work the same way.
    if (HasParam(*params, QStringLiteral("P_CDCIA")))
        params->ParamByName(QStringLiteral("P_CDCIA")).setAsString(todasCia ? QString() : stComp);
    if (HasParam(*params, QStringLiteral("P_TCIA")))
        params->ParamByName(QStringLiteral("P_TCIA")).setAsString(todasCia ? QStringLiteral("T") : QStringLiteral("N"));
    if (HasParam(*params, QStringLiteral("P_PROGR")))
        params->ParamByName(QStringLiteral("P_PROGR")).setAsString(todasProgr ? QString() : stPrograma);
    if (HasParam(*params, QStringLiteral("P_TPROGR")))
        params->ParamByName(QStringLiteral("P_TPROGR")).setAsString(todasProgr ? QStringLiteral("T") : QStringLiteral("N"));
    if (HasParam(*params, QStringLiteral("P_INI")))
        params->ParamByName(QStringLiteral("P_INI")).setAsDate(dteDe->Date());
    if (HasParam(*params, QStringLiteral("P_FIM")))
        params->ParamByName(QStringLiteral("P_FIM")).setAsDate(dteAte->Date());
    if (HasParam(*params, QStringLiteral("P_LISTASIT")))
        params->ParamByName(QStringLiteral("P_LISTASIT")).setAsString(situacoes);
}

// --- dates -----------------------------------------------------------------------------

void TfrmProgrServ::ValidaDataZ(TDateBox *box)
{
    // CheckDate runs before the text and the date are read. An empty box may be left freely; that
    // a date is required is checked only when the list or the report is asked for.
    box->CheckDate();
    if (IsBlank(box->text()))
        return;
    // Zero or a negative value is not accepted as a date. The focus goes back to the box before
    // ShowError raises, and the message quotes the refused date.
    if (box->Date() <= 0) {
        SetFocus(box);
        const QString message = QLatin1Char('"') + DateToStr(box->Date()) + QLatin1Char('"')
                                + msgPadrao->Text(QStringLiteral("data"));
        ShowError(message, true);
    }
}

void TfrmProgrServ::dteDeExit(QObject *Sender)
{
    Q_UNUSED(Sender)
    ValidaDataZ(dteDe);
}

void TfrmProgrServ::dteAteExit(QObject *Sender)
{
    Q_UNUSED(Sender)
    ValidaDataZ(dteAte);
}
