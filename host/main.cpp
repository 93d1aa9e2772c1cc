#include "core/exception.h"
#include "dispatchingapplication.h"
#include "host.h"
#include "hostlog.h"
#include "hostsettings.h"
#include "hostversion.h"

#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    // Read before the application object, which needs a display: help and a bad value must
    // not.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    kdr::HostSettings settings;
    try {
        settings = kdr::HostSettings::fromArguments(arguments);
    } catch (const kdr::Exception &e) {
        std::fprintf(stderr, "kdr-host: %s\n", e.message().toLocal8Bit().constData());
        // A report run keeps 2 for a filter the screen refused; anything else there is 1.
        const bool reportRun = std::any_of(arguments.cbegin(), arguments.cend(), [](const QString &a) {
            return a == QLatin1String("--report") || a.startsWith(QLatin1String("--report="));
        });
        return reportRun ? 1 : 2;
    }
    if (settings.showHelp) {
        std::fputs(kdr::HostSettings::helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (settings.showVersion) {
        const QString lines = kdr::HostVersion::linesForFiles(settings.modules).join(QLatin1Char('\n'));
        std::fputs((lines + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
        return 0;
    }

    // A report run draws no window, so it needs no display either. Cron and timers mail what
    // it writes on standard error: the log goes to a file, and only a failure says one line.
    if (!settings.report.isEmpty()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!settings.verbose)
            kdr::HostLog::toFile(kdr::HostSettings::reportLogPath());
        qCInfo(kdr::lcHost).noquote() << "report run:" << arguments.mid(1).join(QLatin1Char(' '));
    }
    kdr::DispatchingApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kdr-host"));
    kdr::Host host(std::move(settings));
    return host.run();
}
