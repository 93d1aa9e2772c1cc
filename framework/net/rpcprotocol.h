#pragma once

#include "core/export.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace kdr {

// What the client and the application server agree on: JSON-RPC 2.0, one object per
// line of UTF-8 ended by a newline. docs/protocol.md is the reference.
namespace Rpc {

inline constexpr quint16 defaultPort = 7031;
inline constexpr char openMethod[] = "open";
// Answered with an empty result at any time, before "open" too: a cheap check that the server
// serves, for load balancers and tests. It reveals nothing.
inline constexpr char pingMethod[] = "ping";

enum ErrorCode : int {
    ParseError = -32700,
    InvalidRequest = -32600,
    MethodNotFound = -32601,
    InvalidParams = -32602,
    InternalError = -32603,
    UnknownServer = -32001,
    NotOpen = -32002,
    AccessDenied = -32003, // "open" without the server's access key, or with a wrong one
    Overloaded = -32005,   // the server's bound for all clients, or for this address, is reached; try later
    // "open" from a desktop whose certificate the server does not take; error.data.reason says
    // why: "missing", "expired", "not-yet-valid", "foreign-ca" or "revoked"
    CertificateRefused = -32006,
};

// One compact JSON object followed by '\n'. Compact JSON escapes control characters,
// so the only newline in the line is the terminator.
KDR_EXPORT QByteArray line(const QJsonObject &message);

KDR_EXPORT QJsonObject request(const QJsonValue &id, const QString &method, const QJsonValue &params);
KDR_EXPORT QJsonObject resultAnswer(const QJsonValue &id, const QJsonValue &result);
QJsonObject errorAnswer(const QJsonValue &id, int code, const QString &message);

} // namespace Rpc
} // namespace kdr
