#pragma once

#include "services/packageinfo.h"

#include <QList>
#include <QStringList>

namespace kdr::HostVersion {

// The host program's version, from the build.
QString host();
// What Help > About and --version say: the host's version, the framework's running here,
// then each module's name, caption and version from its package information.
QStringList lines(const QList<PackageInfo> &modules);
// The same for module files not loaded: each read for its package information only. A file
// that cannot be read gets a line saying why.
QStringList linesForFiles(const QStringList &modulePaths);

} // namespace kdr::HostVersion
