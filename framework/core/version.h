#pragma once

#include "core/export.h"

#include <QString>

// KDR_FRAMEWORK_VERSION ("major.minor.patch") is the version of the framework a target is
// built against: the build defines it, from the project's version, for everything that links
// the framework. A module names it in its package information.

namespace kdr {

// The version of the framework library running in this process.
KDR_EXPORT QString frameworkVersion();

} // namespace kdr
