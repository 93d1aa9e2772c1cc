#pragma once

#include "db/dbsettings.h"

#include <QString>

namespace kdr {

// The password of a server connection, from the environment variable named by passwordEnv
// or from passwordFile, which only its owner may read. Never logged.
namespace DbPassword {

// The password, or a null text when the settings name no source (the server then decides,
// e.g. a local peer login). Throws kdr::Exception saying which source is wrong and how to
// fix it.
QString read(const DbSettings &settings);

} // namespace DbPassword
} // namespace kdr
