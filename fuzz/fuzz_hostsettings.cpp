// The host's settings file: bytes written as the INI file and read the way the host reads it.
// A wrong value is an Exception saying which; an accepted file gives usable settings.
#include "fuzzsupport.h"

#include "core/dateformat.h"
#include "core/exception.h"
#include "hostsettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kdr::fuzz::startApplication(kdr::fuzz::App::Core);
    static const QString path = kdr::fuzz::scratchDir() + QStringLiteral("/kdr-host.ini");
    kdr::fuzz::writeFile(path, kdr::fuzz::bytes(data, size));
    try {
        const kdr::HostSettings settings = kdr::HostSettings::fromFile(path);
        if (settings.serverPort < 1 || settings.serverPort > 65535)
            kdr::fuzz::broken("a port outside 1..65535 was accepted");
        if (settings.branch.isEmpty() || settings.branch.size() > 4)
            kdr::fuzz::broken("a branch code that is not 1 to 4 characters was accepted");
        if (!kdr::DateFormat(settings.shortDateFormat).isValid())
            kdr::fuzz::broken("a date format that cannot be read back was accepted");
        (void)settings.serverIsLocal();
        (void)settings.toContext();
    } catch (const kdr::Exception &) {
    }
    return 0;
}
