/*
 * Builds requests and answers as JSON objects and turns a finished one into the bytes that go on
 * the wire. The builders stamp the protocol version and copy the id as given; line() then adds the
 * framing.
 */
#include "net/rpcprotocol.h"

#include <QJsonDocument>

namespace kdr::Rpc {

namespace {
const QString version = QStringLiteral("2.0");
}

QByteArray line(const QJsonObject &message)
{
    // The indented format would spread one message over several lines and break the framing.
    QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
    bytes.append('\n');
    return bytes;
}

QJsonObject request(const QJsonValue &id, const QString &method, const QJsonValue &params)
{
    return QJsonObject{{QStringLiteral("jsonrpc"), version},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("method"), method},
                       {QStringLiteral("params"), params}};
}

QJsonObject resultAnswer(const QJsonValue &id, const QJsonValue &result)
{
    return QJsonObject{{QStringLiteral("jsonrpc"), version},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("result"), result}};
}

// "error" takes the place of "result", and its presence is what the client's resultOf() goes by to
// tell a refusal.
QJsonObject errorAnswer(const QJsonValue &id, int code, const QString &message)
{
    return QJsonObject{{QStringLiteral("jsonrpc"), version},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("error"),
                        QJsonObject{{QStringLiteral("code"), code},
                                    {QStringLiteral("message"), message}}}};
}

} // namespace kdr::Rpc
