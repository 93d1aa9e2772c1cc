/*
 * Builds the version text as a list of lines: both public list functions start from head(), with
 * the host and framework lines, then add one line per module in the order given.
 */
#include "hostversion.h"

#include "core/exception.h"
#include "core/version.h"

#include <QCoreApplication>

namespace kdr::HostVersion {

namespace {

QString moduleLine(const PackageInfo &info)
{
    // A caption equal to the name is dropped, so the name is not shown twice.
    const QString module = info.caption == info.name ? info.name : QStringLiteral("%1, %2").arg(info.name, info.caption);
    return info.version.isEmpty()
               ? QCoreApplication::translate("kdr::Host", "Módulo %1: versão não informada").arg(module)
               : QCoreApplication::translate("kdr::Host", "Módulo %1: %2").arg(module, info.version);
}

QStringList head()
{
    return {QStringLiteral("kdr-host %1").arg(host()), QCoreApplication::translate("kdr::Host", "Framework %1").arg(frameworkVersion())};
}

} // namespace

QString host()
{
    return QStringLiteral(KDR_HOST_VERSION);
}

QStringList lines(const QList<PackageInfo> &modules)
{
    QStringList out = head();
    for (const PackageInfo &info : modules)
        out.append(moduleLine(info));
    return out;
}

QStringList linesForFiles(const QStringList &modulePaths)
{
    QStringList out = head();
    for (const QString &path : modulePaths) {
        // Caught inside the loop, so a file that cannot be read costs its own line and the rest
        // are still listed.
        try {
            out.append(moduleLine(PackageInfo::readFromFile(path)));
        } catch (const Exception &e) {
            out.append(e.message());
        }
    }
    return out;
}

} // namespace kdr::HostVersion
