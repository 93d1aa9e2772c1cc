/*
 * Splits at the last colon, so those inside a bracketed v6 address stay in the host: "[::1]:8080"
 * gives ::1 and 8080.
 */
#include "hostport.h"

namespace kdr {

std::optional<HostPort> splitHostPort(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon).trimmed();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint port = text.mid(colon + 1).trimmed().toUInt(&ok);
    // 65535 is the largest value quint16 holds.
    if (host.isEmpty() || !ok || port > 65535)
        return std::nullopt;
    return HostPort{host, quint16(port)};
}

} // namespace kdr
