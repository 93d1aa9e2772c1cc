/*
 * Returns the framework version that the build compiled into the library.
 */
#include "core/version.h"

namespace kdr {

QString frameworkVersion()
{
    return QStringLiteral(KDR_FRAMEWORK_VERSION);
}

} // namespace kdr
