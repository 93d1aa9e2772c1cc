#pragma once

#include "core/export.h"

#include <QJsonObject>
#include <QString>

namespace kdr {

// What the user reads when the application server refuses: a text of the client's, in the
// user's language, for each error the server can answer (docs/protocol.md). The server's
// own text is Portuguese and meant for the log; where one code has several causes the error's
// "data" names the cause ("reason") and the figures the text needs.
namespace ServerMessages {

// Reasons the server gives in an error's data, and in a method's ok:false return.
inline constexpr char reasonTooLarge[] = "too-large";           // -32600; "limit": bytes a line
inline constexpr char reasonNoKey[] = "no-key";                 // -32003
inline constexpr char reasonWrongKey[] = "wrong-key";           // -32003
inline constexpr char reasonTooManyKeys[] = "too-many-keys";    // -32003; "retryAfter": seconds
inline constexpr char reasonMemory[] = "memory";                // -32005
inline constexpr char reasonConnections[] = "connections";      // -32005; "limit": connections
inline constexpr char reasonSelection[] = "selection";          // ok:false: a selection unreadable

// The text for an error object ({"code", "message", "data"}) answering method at address,
// on the connection to the server object named object.
KDR_EXPORT QString forError(const QJsonObject &error, const QString &address, const QString &method,
                            const QString &object);
// The text for a method's ok:false return; empty when it names no reason known here, and
// then the server's message is all there is to show.
KDR_EXPORT QString forFailure(const QJsonObject &failure);

} // namespace ServerMessages
} // namespace kdr
