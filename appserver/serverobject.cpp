/*
 * Keeps an object's methods in one table of writers keyed by name and runs the one a request
 * names, refusing unknown names with RpcError.
 */
#include "serverobject.h"

#include "net/rpcprotocol.h"
#include "rpcerror.h"

namespace kdr {

ServerObject::ServerObject(QString name) : m_name(std::move(name)) {}

ServerObject::~ServerObject() = default;

void ServerObject::invoke(const QString &method, const QJsonArray &params, JsonWriter &out) const
{
    const auto it = m_methods.constFind(method);
    if (it == m_methods.cend())
        throw RpcError(Rpc::MethodNotFound,
                       QStringLiteral("Método desconhecido: \"%1\" não existe em %2.").arg(clientText(method), m_name));
    it.value()(params, out);
}

void ServerObject::addMethod(const QString &method, Handler handler)
{
    // Wrapped so that both kinds share one signature; the handler's whole result exists before any
    // of it reaches out.
    m_methods.insert(method, [handler = std::move(handler)](const QJsonArray &params, JsonWriter &out) {
        out.raw(handler(params).bytes());
    });
}

void ServerObject::addWritingMethod(const QString &method, Writer writer)
{
    m_methods.insert(method, std::move(writer));
}

} // namespace kdr
