#include "serverobject.h"

#include "net/rpcprotocol.h"
#include "rpcerror.h"

namespace kdr {

ServerObject::ServerObject(QString name) : m_name(std::move(name)) {}

ServerObject::~ServerObject() = default;

JsonText ServerObject::invoke(const QString &method, const QJsonArray &params) const
{
    const auto it = m_methods.constFind(method);
    if (it == m_methods.cend())
        throw RpcError(Rpc::MethodNotFound,
                       QStringLiteral("Método desconhecido: \"%1\" não existe em %2.").arg(method, m_name));
    return it.value()(params);
}

void ServerObject::addMethod(const QString &method, Handler handler)
{
    m_methods.insert(method, std::move(handler));
}

} // namespace kdr
