/*
 * Owns the server objects by name and lends out plain pointers, which hold until clear() or an
 * add() under the same name destroys the object.
 */
#include "serverregistry.h"

#include "rdmprgrserv.h"

namespace kdr {

void ServerRegistry::add(std::unique_ptr<ServerObject> object)
{
    const QString name = object->name();
    m_objects[name] = std::move(object);
}

ServerObject *ServerRegistry::find(const QString &name) const
{
    const auto it = m_objects.find(name);
    return it == m_objects.end() ? nullptr : it->second.get();
}

QStringList ServerRegistry::names() const
{
    // The map is ordered, so clients see the names sorted.
    QStringList list;
    for (const auto &entry : m_objects)
        list.append(entry.first);
    return list;
}

void ServerRegistry::clear()
{
    m_objects.clear();
}

void addStandardObjects(ServerRegistry &registry, const QString &dbConnectionName)
{
    registry.add(std::make_unique<RdmPrgrServ>(dbConnectionName));
}

} // namespace kdr
