/*
 * Turns one request line into one answer line, and keeps no state of its own between requests: the
 * object a connection has opened is passed in by reference and changed only by a successful open.
 * handle() times the call and writes the audit line around answer(), which parses the line, checks
 * its envelope and then answers ping itself, runs open() or passes the method to the opened object
 * through invoke(). Checks report trouble by throwing, and answer() turns what it catches into an
 * error reply. A long result may leave through the sink while the method still runs, after which
 * an error answer is no longer possible.
 */
#include "rpcdispatcher.h"

#include "net/rpcprotocol.h"
#include "net/servermessages.h"
#include "jsonwriter.h"
#include "rpcerror.h"
#include "serverlog.h"
#include "serversecurity.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <optional>

namespace kdr {

namespace {

// Every answer starts with the same members in the same order, which makes the lines
// easy to read in a terminal.
void beginAnswer(JsonWriter &writer, const QJsonValue &id, QStringView member)
{
    // The object is left open after the key, so the caller must write exactly one value and then
    // end the object.
    writer.beginObject();
    writer.key(u"jsonrpc");
    writer.value(QStringLiteral("2.0"));
    writer.key(u"id");
    writer.value(id);
    writer.key(member);
}

// For a result or error already complete as JSON text. The 48 spare bytes are for the envelope:
// written without spaces, {"jsonrpc":"2.0","id":1,"result": takes 33 characters and the closing
// brace and newline 2 more. A longer text id only makes the array grow.
QByteArray answerLine(const QJsonValue &id, QStringView member, const QByteArray &json)
{
    QByteArray line;
    line.reserve(json.size() + 48);
    JsonWriter writer(&line);
    beginAnswer(writer, id, member);
    writer.raw(json);
    writer.endObject();
    line.append('\n');
    return line;
}

// What an answer holds before its start goes to the client. Small, so that the client
// decodes while the server still reads rows (a month of schedules, some 170 KB, arrives in
// about ten pieces): a call then costs little more than the query. An answer this short is
// sent whole, and any failure in it is still an error answer.
constexpr qsizetype spillBytes = 16 * 1024;

// The message and data go to the client, the reason only into the reply for the server's own log.
// Neither close nor a delay is set here; a caller that wants them sets them on the returned reply.
RpcDispatcher::Reply failure(const QJsonValue &id, int code, const QString &message, const QString &reason,
                             const QJsonObject &data = {})
{
    QJsonObject error{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
    if (!data.isEmpty())
        error.insert(QStringLiteral("data"), data);
    return {answerLine(id, u"error", JsonText(error).bytes()), code, reason};
}

// An error's data: the cause, for the client's own text, and the figures that text needs.
QJsonObject cause(const char *reason, QJsonObject figures = {})
{
    figures.insert(QStringLiteral("reason"), QLatin1String(reason));
    return figures;
}

// Checks the envelope and returns the id; throws RpcError(InvalidRequest) otherwise.
// The id is checked first so that an answer about a bad envelope still carries it.
void requestId(const QJsonObject &request, QJsonValue *id)
{
    // A missing member reads as undefined, so it fails this test just as null, a list or an object
    // does.
    const QJsonValue given = request.value(QStringLiteral("id"));
    if (!given.isDouble() && !given.isString())
        throw RpcError(Rpc::InvalidRequest,
                       QStringLiteral("Requisição inválida: falta o \"id\" (número ou texto). Notificações "
                                      "sem id não são aceitas, pois toda requisição recebe resposta."));
    *id = given;
    // The comparison includes the type: the number 2.0 is refused, only the text "2.0" passes.
    if (request.value(QStringLiteral("jsonrpc")) != QJsonValue(QStringLiteral("2.0")))
        throw RpcError(Rpc::InvalidRequest,
                       QStringLiteral("Requisição inválida: o membro \"jsonrpc\" deve valer \"2.0\"."));
    if (!request.value(QStringLiteral("method")).isString())
        throw RpcError(Rpc::InvalidRequest,
                       QStringLiteral("Requisição inválida: o membro \"method\" deve ser o nome do método, em texto."));
}

// The first key an object of the (valid) JSON text repeats, or nothing. Qt's reader keeps
// the last of two, so {"method":"a","method":"b"} would run b while a log or a balancer read a.
// *topLevel tells whether the repeat is in the request object itself.
std::optional<QString> repeatedKey(QByteArrayView json, bool *topLevel)
{
    // One entry for each brace or bracket still open. Lists get one too, though their key set
    // stays empty, so that every closing character removes exactly the level its opening one
    // added.
    struct Level {
        bool object;
        QSet<QString> keys;
    };
    QList<Level> levels;
    // True just after an opening brace or after a comma inside an object, the two places where the
    // next string is a key and not a value.
    bool expectKey = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '{' || c == '[') {
            levels.append(Level{c == '{', {}});
            expectKey = c == '{';
        } else if (c == '}' || c == ']') {
            // This relies on the text having parsed already: an unmatched closing character would
            // find the list empty.
            levels.removeLast();
            expectKey = false;
        } else if (c == ',') {
            // The innermost open level decides: in {"a":[1,"b"]} the comma belongs to the list, so
            // "b" is not taken for a key.
            expectKey = !levels.isEmpty() && levels.last().object;
        } else if (c == '"') {
            const qsizetype start = i;
            bool escaped = false;
            // Runs to the closing quote and leaves i on it, so braces and commas inside a string
            // are never seen by the outer loop. The character after a backslash is skipped, so in
            // "a\"b" the middle quote does not end the string.
            for (++i; i < json.size() && json[i] != '"'; ++i) {
                if (json[i] == '\\') {
                    escaped = true;
                    ++i;
                }
            }
            if (!expectKey)
                continue;
            expectKey = false;
            const QByteArrayView raw = json.sliced(start, i - start + 1);
            const QString key = escaped
                ? QJsonDocument::fromJson("[" + raw.toByteArray() + "]").array().at(0).toString()
                : QString::fromUtf8(raw.sliced(1, raw.size() - 2));
            // Keys are compared within their own object only: {"id":1,"params":{"id":2}} repeats
            // nothing.
            if (levels.last().keys.contains(key)) {
                *topLevel = levels.size() == 1;
                return key;
            }
            levels.last().keys.insert(key);
        }
    }
    return std::nullopt;
}

// The audit line of one call: who, what with which filters, how many rows, how long, and
// how it ended. docs/deployment.md has the format; the access key never gets here.
void audit(const PeerIdentity &caller, const QString &method, const QString &arguments, qint64 rows,
           qint64 elapsedMs, int errorCode)
{
    // The stream puts a space between its items, so each name is joined to its value with + to
    // stay one field, as in: method=x filters=- rows=3 ms=12 ok.
    qCInfo(lcAudit).noquote() << "audit" << caller.who() << "method=" + clientText(method) << "filters=" + arguments
                               << QStringLiteral("rows=%1 ms=%2").arg(rows).arg(elapsedMs)
                               << (errorCode == 0 ? QStringLiteral("ok") : QStringLiteral("error=%1").arg(errorCode));
}

} // namespace

// An empty accessKey turns the key check off. keyGuard may be null, and then a wrong key is
// refused with no count of earlier attempts.
RpcDispatcher::RpcDispatcher(const ServerRegistry &registry, QByteArray accessKey, ServerSecurity::KeyGuard *keyGuard)
    : m_registry(registry), m_accessKey(std::move(accessKey)), m_keyGuard(keyGuard)
{
}

// The line was never parsed, so its id is unknown and the answer carries null. Closing is left to
// the caller: RpcConnection::refuse() writes this and then closes. The limit is also sent as a
// figure in the data.
RpcDispatcher::Reply RpcDispatcher::oversized(qint64 limitBytes)
{
    return failure(QJsonValue::Null, Rpc::InvalidRequest,
                   QStringLiteral("Requisição grande demais: o limite é de %1 bytes por linha. A conexão será "
                                  "encerrada; reduza a seleção ou aumente o limite nas configurações do servidor.")
                       .arg(limitBytes),
                   QStringLiteral("request over %1 bytes").arg(limitBytes),
                   cause(ServerMessages::reasonTooLarge, {{QStringLiteral("limit"), limitBytes}}));
}

// Also answers with a null id, since the request it cuts is unfinished. RpcConnection sends it
// without logging the reason.
RpcDispatcher::Reply RpcDispatcher::overBudget()
{
    return failure(QJsonValue::Null, Rpc::Overloaded,
                   QStringLiteral("O servidor de aplicação está com requisições demais em memória e interrompeu "
                                  "esta, a maior ainda incompleta. A conexão será encerrada; tente de novo em "
                                  "instantes."),
                   QStringLiteral("request memory budget spent"), cause(ServerMessages::reasonMemory));
}

// No request is involved, so the id is null here as well.
RpcDispatcher::Reply RpcDispatcher::tooManyConnections(const QString &peer, int maxPerPeer)
{
    return failure(QJsonValue::Null, Rpc::Overloaded,
                   QStringLiteral("O servidor de aplicação já tem %1 conexões abertas a partir do endereço %2, o "
                                  "limite para um endereço. Feche as conexões que não usa, ou peça ao administrador "
                                  "que aumente maxConnectionsPerPeer nas configurações do servidor.")
                       .arg(maxPerPeer)
                       .arg(peer),
                   QStringLiteral("too many connections from one address"),
                   cause(ServerMessages::reasonConnections, {{QStringLiteral("limit"), maxPerPeer}}));
}

// The reply is returned, not sent, except for the pieces of a long result that went to the sink
// during the call. Without a caller nothing is audited.
RpcDispatcher::Reply RpcDispatcher::handle(const QByteArray &line, ServerObject *&opened,
                                           const QHostAddress &peer, AnswerSink *sink,
                                           const PeerIdentity *caller) const
{
    QElapsedTimer elapsed;
    elapsed.start();
    Call call;
    // call is filled in as the work advances, so the audit line has whatever was known when a
    // request failed.
    Reply reply = answer(line, opened, peer, sink, caller, call);
    // Ping is left out of the audit. A request refused before its method was read is logged with
    // "-" in its place. The time includes waiting for a slow client to take a long answer, but not
    // reply.delayMs, which the connection waits out afterwards.
    if (caller && call.method != QLatin1String(Rpc::pingMethod))
        audit(*caller, call.method.isEmpty() ? QStringLiteral("-") : call.method,
              call.arguments.isEmpty() ? QStringLiteral("-") : call.arguments, call.rows,
              elapsed.elapsed(), reply.errorCode);
    return reply;
}

RpcDispatcher::Reply RpcDispatcher::answer(const QByteArray &line, ServerObject *&opened, const QHostAddress &peer,
                                           AnswerSink *sink, const PeerIdentity *caller, Call &call) const
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
    // The client is told a position counted from one and the log keeps the parser's offset: offset
    // 11 is shown to the client as 12.
    if (parseError.error != QJsonParseError::NoError)
        return failure(QJsonValue::Null, Rpc::ParseError,
                       QStringLiteral("A requisição não é um JSON válido (erro no caractere %1). Envie um objeto "
                                      "JSON-RPC 2.0 por linha, em UTF-8.")
                           .arg(parseError.offset + 1),
                       QStringLiteral("unparsable JSON at offset %1").arg(parseError.offset));
    if (!doc.isObject()) {
        const QString message = doc.isArray()
            ? QStringLiteral("Requisição inválida: lotes (listas de requisições) não são aceitos; envie um "
                             "objeto por linha.")
            : QStringLiteral("Requisição inválida: cada linha deve ser um objeto JSON-RPC 2.0.");
        return failure(QJsonValue::Null, Rpc::InvalidRequest, message, QStringLiteral("not a request object"));
    }

    const QJsonObject request = doc.object();
    // Stays null until requestId() sets it, so an error found earlier is answered with a null id.
    // It and method are declared outside the try because the handlers below use them.
    QJsonValue id = QJsonValue::Null;
    QString method;
    // Carries what a thrown RpcError does not: the refusal text for the log and the delay for the
    // connection. The checks fill it before they throw, and the handler reads it.
    KeyCheck check{peer, caller, 0, {}};
    try {
        bool topLevel = false;
        // Must come after the parse above, since repeatedKey() needs valid JSON.
        if (const std::optional<QString> key = repeatedKey(line, &topLevel)) {
            // With the id itself given twice there is no telling which one the client waits for,
            // so the answer carries null. For {"id":7,"method":"a","method":"b"} the id is still
            // clear and the error goes back with 7. requestId() may throw first, and then its
            // error is the one sent.
            if (!(topLevel && *key == QLatin1String("id")))
                requestId(request, &id);
            throw RpcError(Rpc::InvalidRequest,
                           QStringLiteral("Requisição inválida: o membro \"%1\" aparece duas vezes no mesmo objeto. "
                                          "Envie cada membro uma vez só.")
                               .arg(clientText(*key)));
        }
        requestId(request, &id);
        method = request.value(QStringLiteral("method")).toString();
        call.method = method;
        const QJsonValue params = request.value(QStringLiteral("params"));
        // Answered before any key or opened object is asked for, so it works on a connection that
        // has not opened anything.
        if (method == QLatin1String(Rpc::pingMethod))
            return {answerLine(id, u"result", QByteArrayLiteral("{}")), 0, {}};
        if (method == QLatin1String(Rpc::openMethod)) {
            // Only the object's name: the parameters hold the access key.
            call.arguments = QStringLiteral("server=")
                + clientText(params.toObject().value(QStringLiteral("server")).toString())
                      .replace(QLatin1Char(' '), QLatin1Char('?'));
            return {answerLine(id, u"result", open(params, opened, check).bytes()), 0, {}};
        }
        QByteArray line;
        JsonWriter writer(&line);
        beginAnswer(writer, id, u"result");
        // From here on, line holds only what has not yet gone to the sink. The envelope's start is
        // written already, so it leaves with the first piece.
        writer.spillTo(sink, spillBytes);
        try {
            invoke(method, params, opened, writer);
            call.rows = writer.rows();
            call.arguments = writer.filters();
        } catch (...) {
            // Copied on failure too, so that the audit line tells how far the call got.
            call.rows = writer.rows();
            call.arguments = writer.filters();
            // Nothing has reached the client, so the half-built line is dropped and the outer
            // handlers make a proper error answer.
            if (!writer.spilled())
                throw;
            // Part of the result is already with the client, and an error object would land in the
            // middle of it. Rethrowing here only sorts the failure by type for the log; both
            // replies below have an empty line and close set, so the client sees the connection
            // end before the newline.
            try {
                throw;
            } catch (const AnswerCut &) {
                return {QByteArray(), Rpc::InternalError, clientText(method) + QStringLiteral(": client gone"), true};
            } catch (const Exception &e) {
                qCWarning(lcServer) << clientText(method) << "failed while answering:" << e.message();
            } catch (...) {
                qCCritical(lcServer) << clientText(method) << "failed unexpectedly while answering";
            }
            return {QByteArray(), Rpc::InternalError, clientText(method) + QStringLiteral(": answer cut"), true};
        }
        // Reached only on success. If pieces were spilled, the reply's line is just the remainder
        // that completes them.
        writer.endObject();
        line.append('\n');
        return {line, 0, {}};
    } catch (const RpcError &e) {
        // Only these two refusals end the connection. After other request errors it stays open and
        // the client can send a corrected request.
        if (e.code() == Rpc::AccessDenied || e.code() == Rpc::CertificateRefused) {
            Reply reply = failure(id, e.code(), e.message(),
                                  QStringLiteral("open refused: ") + check.refusal
                                      + (check.delayMs > 0 ? QStringLiteral(", answered %1 ms late").arg(check.delayMs)
                                                           : QString()),
                                  e.data());
            reply.close = true; // one guess per connection
            // Zero unless the key was compared and found wrong. RpcConnection holds the answer
            // this long on a timer and meanwhile neither reads nor answers that client.
            reply.delayMs = check.delayMs;
            return reply;
        }
        return failure(id, e.code(), e.message(), method.isEmpty() ? QStringLiteral("bad request") : clientText(method),
                       e.data());
    } catch (const Exception &e) {
        qCWarning(lcServer) << clientText(method) << "failed:" << e.message();
        // The text of an Exception goes to the client as it is, while that of any other
        // std::exception, below, goes only to the log and the client gets a general message.
        return failure(id, Rpc::InternalError, e.message(), clientText(method));
    } catch (const std::exception &e) {
        qCCritical(lcServer) << clientText(method) << "failed unexpectedly:" << e.what();
        return failure(id, Rpc::InternalError,
                       QStringLiteral("Erro interno do servidor de aplicação ao executar %1. Tente novamente; se "
                                      "persistir, consulte o registro do servidor.")
                           .arg(clientText(method)),
                       clientText(method));
    }
}

// Passes when no caller is given or its identity carries no refusal. Otherwise it throws, with the
// reason kept for the log and also sent as data.
void RpcDispatcher::checkCertificate(KeyCheck &check)
{
    if (!check.caller || check.caller->refusal == PeerIdentity::Refusal::None)
        return;
    check.refusal = QStringLiteral("certificate ") + check.caller->reason();
    throw RpcError(Rpc::CertificateRefused, check.caller->message(),
                   QJsonObject{{QStringLiteral("reason"), check.caller->reason()}});
}

void RpcDispatcher::checkKey(const QJsonObject &params, KeyCheck &check) const
{
    // No key configured means every caller passes, and the guard is not consulted.
    if (m_accessKey.isEmpty())
        return;
    const QJsonValue given = params.value(QStringLiteral("key"));
    // A missing key is refused before admit() is called, so it does not reach the guard as an
    // attempt.
    if (!given.isString()) {
        check.refusal = QStringLiteral("no access key");
        throw RpcError(Rpc::AccessDenied,
                       QStringLiteral("Este servidor de aplicação exige uma chave de acesso, que não foi enviada. "
                                      "Informe accessKey ou accessKeyFile no grupo [server] das configurações do "
                                      "sistema."),
                       cause(ServerMessages::reasonNoKey));
    }
    // admit() comes before the comparison because its verdict may forbid comparing at all. A wrong
    // key gets no call of its own: the guard sees an admit() that no rightKey() follows.
    const ServerSecurity::KeyGuard::Admission admission =
        m_keyGuard ? m_keyGuard->admit(check.peer) : ServerSecurity::KeyGuard::Admission();
    if (admission.refused) {
        // The key is not even compared, so guessing on gains nothing, and the answer says so.
        check.refusal = QStringLiteral("too many wrong access keys from this address");
        throw RpcError(Rpc::AccessDenied,
                       QStringLiteral("O servidor de aplicação recusou a conexão: vieram chaves de acesso erradas "
                                      "demais deste endereço. Tente de novo em %1 s; se a recusa continuar, confira "
                                      "a chave (accessKey ou accessKeyFile) nas configurações do sistema.")
                           .arg(admission.retrySeconds),
                       cause(ServerMessages::reasonTooManyKeys, {{QStringLiteral("retryAfter"), admission.retrySeconds}}));
    }
    if (ServerSecurity::keysMatch(given.toString().toUtf8(), m_accessKey)) {
        if (m_keyGuard)
            m_keyGuard->rightKey(check.peer);
        return;
    }
    check.refusal = QStringLiteral("wrong access key");
    // The delay was settled at admission but applies only to a wrong key; a right one has returned
    // by now.
    check.delayMs = admission.delayMs;
    throw RpcError(Rpc::AccessDenied,
                   QStringLiteral("Chave de acesso incorreta: o servidor de aplicação recusou a conexão. "
                                  "Confira a chave (accessKey ou accessKeyFile) nas configurações do sistema."),
                   cause(ServerMessages::reasonWrongKey));
}

JsonText RpcDispatcher::open(const QJsonValue &params, ServerObject *&opened, KeyCheck &check) const
{
    // Before anything else, so a caller without the key learns nothing, not even the names;
    // a refused certificate first, so its key is not even compared.
    checkCertificate(check);
    // Parameters that are not an object read as an empty one. With a key configured they are thus
    // refused for lacking it, otherwise for lacking the server name.
    checkKey(params.toObject(), check);
    const QJsonValue server = params.toObject().value(QStringLiteral("server"));
    if (!server.isString())
        throw RpcError(Rpc::InvalidParams,
                       QStringLiteral("Argumentos inválidos para open: envie {\"server\": \"NOME\"} com o nome do "
                                      "objeto de servidor."));
    // In the error below both texts are filled in by one arg() call, so a client's name containing
    // "%2" is not itself replaced by the list of names.
    ServerObject *object = m_registry.find(server.toString());
    if (!object)
        throw RpcError(Rpc::UnknownServer,
                       QStringLiteral("Objeto de servidor desconhecido: \"%1\". Objetos disponíveis: %2.")
                           .arg(clientText(server.toString()), m_registry.names().join(QStringLiteral(", "))));
    // Set only once every check has passed: a failed open leaves the earlier object in place, and
    // a second successful one replaces it.
    opened = object;
    return QJsonObject{{QStringLiteral("server"), object->name()}};
}

void RpcDispatcher::invoke(const QString &method, const QJsonValue &params, ServerObject *opened,
                           JsonWriter &out) const
{
    // Since only open() sets the object, and only after the certificate and key checks, this test
    // is also what keeps other methods from callers who have not passed them.
    if (!opened)
        throw RpcError(Rpc::NotOpen,
                       QStringLiteral("Nenhum objeto de servidor está aberto nesta conexão: chame \"open\" antes "
                                      "de \"%1\".")
                           .arg(clientText(method)));
    // Leaving params out is allowed and gives the method an empty list, but an explicit null is
    // refused like any other value that is not a list.
    if (!params.isUndefined() && !params.isArray())
        throw RpcError(Rpc::InvalidParams,
                       QStringLiteral("Argumentos inválidos para %1: envie os argumentos como uma lista, na ordem "
                                      "do método.")
                           .arg(clientText(method)));
    opened->invoke(method, params.toArray(), out);
}

} // namespace kdr
