#include "services/modulelist.h"

#include <QHash>

namespace kdr::ModuleList {

namespace {
QHash<QString, QString> &list()
{
    static QHash<QString, QString> l;
    return l;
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
