#pragma once

#include "core/export.h"

#include <QString>

#include <optional>

namespace kdr {

// An address and a port as written in settings and on command lines: "host:port", or
// "[v6 address]:port" (brackets dropped). What each reader then demands of the address (an IP
// to listen on, a name to connect to) and of the port (0 or not) is its own rule.
struct HostPort
{
    QString host;
    quint16 port = 0;
};

// Empty when there is no colon, nothing before it, or the port is not a number 0 to 65535.
KDR_EXPORT std::optional<HostPort> splitHostPort(const QString &text);

} // namespace kdr
