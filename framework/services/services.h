#pragma once

#include "core/branchcode.h" // PadCode
#include "core/datapacket.h"
#include "core/dateformat.h"
#include "core/export.h"
#include "core/pastedkeys.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

class QWidget;

namespace kdr {

class TDataSource;
class TParams;

// The framework services every screen calls.

// Shows the text as an error; with abort, ends the running handler with the silent abort.
KDR_EXPORT void ShowError(const QString &text, bool abort);
KDR_EXPORT bool IsBlank(const QString &text);
// Unwraps {"ok": true, "packet": ...}; raises with the server's message on {"ok": false}.
KDR_EXPORT QJsonObject CheckServerResult(const QJsonValue &result, bool raiseOnError, int code);
// The same for a result whose packet was decoded apart (TServerConnection::callForPacket).
KDR_EXPORT DataPacket CheckServerResult(const ServerResult &result, bool raiseOnError, int code);
KDR_EXPORT bool HasParam(const TParams &params, const QString &name);

KDR_EXPORT QString HostBranch();
KDR_EXPORT QString HostServerAddress();
KDR_EXPORT int HostServerPort();

// Nested calls balance: the animation hides at the last stop.
KDR_EXPORT void StartBusyAnimation(QWidget *form, int kind);
KDR_EXPORT void StopBusyAnimation();

// The user marks rows of source; on OK selection names them by keyField (a selection text),
// on cancel it stays as it was. captions is the title, "|", and the text for no rows.
// A field named PickMarkField is the row's mark, never shown as a column: rows holding
// "S" there open marked (with the rows the selection names), and OK writes "S" or "N" back
// into every row. paste says how Ctrl+V in the picker reads a pasted list of keys.
inline constexpr const char *PickMarkField = "IDMARCADO";
KDR_EXPORT void PickList(TDataSource *source, const QString &keyField, const QString &captions, bool flag,
                         QString &selection, const PasteRule &paste = {});

// The host's short date format (HostContext::shortDateFormat), through which every date a
// person types or sees is read and written.
DateFormat HostDateFormat();
// A date value in the host's short date format.
KDR_EXPORT QString DateToStr(double value);

} // namespace kdr
