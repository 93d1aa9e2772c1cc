#pragma once

#include "serverobject.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>

namespace kdr {

// The server objects a worker offers, by name. Each worker holds its own set, built on
// its own database connection, so a call never crosses threads.
class ServerRegistry
{
public:
    void add(std::unique_ptr<ServerObject> object);
    ServerObject *find(const QString &name) const;
    QStringList names() const;
    void clear();

private:
    std::map<QString, std::unique_ptr<ServerObject>> m_objects;
};

// Every server object this server offers, on the named database connection.
void addStandardObjects(ServerRegistry &registry, const QString &dbConnectionName);

} // namespace kdr
