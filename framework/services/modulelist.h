#pragma once

#include "core/export.h"

#include <QString>
#include <QStringList>

namespace kdr {

// The run-time's list of loaded modules: each module's library entry links itself in when
// the library is mapped and out when it is unmapped.
namespace ModuleList {

KDR_EXPORT void registerModule(const QString &name, const QString &libraryPath);
KDR_EXPORT void unregisterModule(const QString &name);
QStringList modules();
QString libraryPath(const QString &name);

} // namespace ModuleList
} // namespace kdr
