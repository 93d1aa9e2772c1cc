#include "services/modulelist.h"

#include <QHash>

namespace kdr::ModuleList {

namespace {
// Never destroyed: a module's library exit may run after this library's statics are gone.
QHash<QString, QString> &list()
{
    static auto *l = new QHash<QString, QString>;
    return *l;
}
} // namespace

void registerModule(const QString &name, const QString &libraryPath)
{
    list().insert(name, libraryPath);
}

void unregisterModule(const QString &name)
{
    list().remove(name);
}

QStringList modules()
{
    return list().keys();
}

QString libraryPath(const QString &name)
{
    return list().value(name);
}

} // namespace kdr::ModuleList
