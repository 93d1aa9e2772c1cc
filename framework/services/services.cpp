/*
 * Carries the calls screens make on their host: showing errors, unwrapping server replies, reading
 * host settings, showing busy state and picking rows. Settings come from the one HostContext, and
 * what faces the user goes to the current Interaction. Both CheckServerResult forms share one set
 * of checks, since the packet form calls the JSON form first. PickList takes keys from the
 * selection text and the mark column to the dialog and, on OK, back to both.
 */
#include "services/services.h"

#include "core/automationdate.h"
#include "core/exception.h"
#include "core/selectiontext.h"
#include "net/servermessages.h"
#include "services/hostcontext.h"
#include "vcl/interaction.h"
#include "vcl/dataset.h"
#include "vcl/tdatasource.h"
#include "vcl/tparams.h"

#include <QLoggingCategory>
#include <QCoreApplication>
#include <QSet>

namespace kdr {

namespace {
Q_LOGGING_CATEGORY(lcServices, "kdr.services")
}

// Built on the first call and shared from then on; the reference lets a setting changed through it
// reach later readers.
HostContext &HostContext::current()
{
    static HostContext ctx;
    return ctx;
}

void ShowError(const QString &text, bool abort)
{
    Interaction::current().showError(text);
    if (abort)
        throw EAbort();
}

bool IsBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

QJsonObject CheckServerResult(const QJsonValue &result, bool raiseOnError, int code)
{
    Q_UNUSED(code)
    const QJsonObject o = result.toObject();
    // A malformed reply throws even when raiseOnError is false; that flag governs only a
    // well-formed failure.
    if (!result.isObject() || !o.contains(QLatin1String("ok")))
        throw Exception(QCoreApplication::translate("kdr::Services", "O servidor de aplicação devolveu uma resposta em formato desconhecido. "
                                       "Verifique se o servidor é da mesma versão do sistema."));
    // toBool() gives false for anything but a JSON boolean, so "ok": 1 counts as a failure.
    if (o.value(QLatin1String("ok")).toBool())
        return o.value(QLatin1String("packet")).toObject();
    const QString msg = o.value(QLatin1String("message")).toString();
    qCWarning(lcServices) << "server result reports an error:" << msg;
    const QString known = ServerMessages::forFailure(o);
    // A text found by ServerMessages wins over the server's raw message, which is logged either
    // way.
    if (raiseOnError && !known.isEmpty())
        throw Exception(known);
    if (raiseOnError)
        throw Exception(QCoreApplication::translate("kdr::Services", "O servidor de aplicação informou um erro: %1").arg(msg));
    // With raiseOnError false a failure yields an empty object, the same as a success without a
    // packet.
    return {};
}

DataPacket CheckServerResult(const ServerResult &result, bool raiseOnError, int code)
{
    const QJsonObject packet = CheckServerResult(result.value, raiseOnError, code);
    if (!result.value.toObject().value(QLatin1String("ok")).toBool())
        return DataPacket::fromJson(packet); // the empty packet, refused as the JSON one is
    // A packet only in the JSON (a value handed in by hand) is decoded here.
    return packet.isEmpty() ? result.packet : DataPacket::fromJson(packet);
}

bool HasParam(const TParams &params, const QString &name)
{
    return params.FindParam(name) != nullptr;
}

QString HostBranch()
{
    return HostContext::current().branch;
}

QString HostServerAddress()
{
    return HostContext::current().serverAddress;
}

int HostServerPort()
{
    return HostContext::current().serverPort;
}

namespace {
int g_busyDepth = 0;
}

void StartBusyAnimation(QWidget *form, int kind)
{
    // Only the step from 0 to 1 starts the animation, so a nested call's form and kind are
    // ignored.
    if (g_busyDepth++ == 0)
        Interaction::current().startBusy(form, kind);
}

void StopBusyAnimation()
{
    // An unmatched stop is dropped; a depth of -1 would make the next start see a non-zero count
    // and show nothing.
    if (g_busyDepth == 0)
        return;
    if (--g_busyDepth == 0)
        Interaction::current().stopBusy();
}

void PickList(TDataSource *source, const QString &keyField, const QString &captions, bool flag, QString &selection,
              const PasteRule &paste)
{
    Q_UNUSED(flag)
    if (!source)
        throw Exception(QStringLiteral("A lista de seleção não tem fonte de dados."));
    const int keyColumn = source->columnOf(keyField);
    if (keyColumn < 0)
        throw Exception(QStringLiteral("A lista de seleção não tem a coluna-chave \"%1\".").arg(keyField));
    const QString title = captions.section(QLatin1Char('|'), 0, 0);
    // Everything after the first bar is the text for no rows, so "A|b|c" gives the title "A" and
    // the text "b|c".
    QString emptyText = captions.section(QLatin1Char('|'), 1);
    if (emptyText.isEmpty())
        emptyText = QCoreApplication::translate("kdr::Services", "Não há registros para escolher.");
    QStringList keys;
    try {
        keys = SelectionText::decode(selection);
    } catch (const Exception &) {
        // A text that is no selection pre-marks nothing; the user's pick replaces it.
        qCWarning(lcServices) << "current selection is not a selection text; nothing pre-marked";
    }
    const int markColumn = source->columnOf(QLatin1String(PickMarkField));
    QList<int> shown = source->visibleColumns();
    if (markColumn >= 0) {
        shown.removeAll(markColumn);
        const int rows = source->rowCount();
        for (int row = 0; row < rows; ++row) {
            if (source->index(row, markColumn).data().toString().trimmed().compare(QLatin1String("S"), Qt::CaseInsensitive) == 0)
                keys << source->index(row, keyColumn).data().toString();
        }
        // A row named by the selection and also marked "S" would otherwise be listed twice.
        keys.removeDuplicates();
    }
    // keys goes in as the pre-marked rows and comes back as the pick; on cancel neither selection
    // nor the mark column is written.
    if (!Interaction::current().pickList(source, keyColumn, shown, title, emptyText, keys, paste))
        return;
    selection = SelectionText::encode(keys);
    if (markColumn >= 0) {
        const QSet<QString> picked(keys.cbegin(), keys.cend());
        const QString yes = QStringLiteral("S");
        const QString no = QStringLiteral("N");
        for (int row = 0; row < source->rowCount(); ++row)
            source->setData(source->index(row, markColumn),
                            picked.contains(source->index(row, keyColumn).data().toString()) ? yes : no);
    }
}

DateFormat HostDateFormat()
{
    // Built anew on each call, so a changed shortDateFormat takes effect at the next date.
    return DateFormat(HostContext::current().shortDateFormat);
}

QString DateToStr(double value)
{
    return HostDateFormat().toText(AutomationDate::toDate(value));
}

} // namespace kdr
