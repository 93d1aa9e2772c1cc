#include "core/exception.h"
#include "db/database.h"
#include "glibcmalloc.h"
#include "listenserver.h"
#include "peeridentity.h"
#include "serverlog.h"
#include "serversecurity.h"
#include "serversettings.h"
#include "signalwatcher.h"
#include "workerpool.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <cstdio>
#include <memory>
#include <optional>

#include <sys/resource.h>

using kdr::lcServer;

namespace {

void report(const QString &message)
{
    std::fprintf(stderr, "kdr-appserver: %s\n", message.toLocal8Bit().constData());
}

// Creates a missing SQLite file once, before the workers open it side by side.
void prepareDatabase(const kdr::ServerSettings &settings)
{
    const QString name = QStringLiteral("kdr.appserver.setup");
    kdr::Database::open(settings.database, name);
    kdr::Database::close(name);
}

// Each client holds a descriptor: take all the system allows this user, not the
// conservative soft default.
void raiseDescriptorLimit()
{
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) == 0)
        qCInfo(lcServer) << "open file limit raised from" << qulonglong(before) << "to" << qulonglong(limit.rlim_cur);
    else
        qCWarning(lcServer) << "open file limit stays at" << qulonglong(before);
}

QString listenAddress(const QTcpServer &server)
{
    const QString host = server.serverAddress().toString();
    return QStringLiteral("%1:%2")
        .arg(server.serverAddress().protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]").arg(host)
                                                                                : host)
        .arg(server.serverPort());
}

} // namespace

int main(int argc, char *argv[])
{
#if KDR_GLIBC_MALLOC
    // Request and answer buffers of some hundred kilobytes and more come and go with the
    // clients: mapped each on its own, they go back to the system when freed instead of
    // staying in the heap (the allocator would otherwise raise this bound as they are freed).
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    // Qt's own event dispatcher, not the GLib one: it hears the sockets between two posted
    // events, which the workers' turns between connections rely on (with GLib, a request
    // posted next could run before a waiting client's line is read).
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kdr-appserver"));
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd hh:mm:ss.zzz} %{if-category}%{category} %{endif}%{type}: "
                                      "%{message}"));

    kdr::ServerSettings settings;
    try {
        settings = kdr::ServerSettings::fromArguments(app.arguments());
    } catch (const kdr::Exception &e) {
        report(e.message());
        return 2;
    }
    std::optional<QSslConfiguration> tls;
    std::unique_ptr<kdr::RevocationList> revoked;
    try {
        if (settings.tlsEnabled())
            tls = kdr::ServerSecurity::tlsConfiguration(settings);
        if (!settings.revokedFile.isEmpty())
            revoked = std::make_unique<kdr::RevocationList>(settings.revokedFile);
    } catch (const kdr::Exception &e) {
        report(e.message());
        return 2;
    }
    raiseDescriptorLimit();
    qCInfo(lcServer).noquote() << (tls ? "TLS on," : "TLS off,")
                               << (settings.clientCertificatesRequired() ? "desktop certificates required," : "")
                               << (settings.accessKey.isEmpty() ? "no access key asked" : "access key required");

    try {
        kdr::SignalWatcher watcher;
        prepareDatabase(settings);
        kdr::WorkerPool pool(settings, tls, revoked.get());
        pool.start();
        // The workers' connections are open: a client library that set handlers of its own
        // has done so by now.
        watcher.takeBack();

        kdr::ListenServer server(pool);
        // Many users may connect at the same moment, e.g. after a restart.
        server.setListenBacklogSize(1024);
        if (!server.start(QHostAddress(settings.listenHost), settings.listenPort)) {
            report(QStringLiteral("Não foi possível escutar em %1:%2 (%3). Verifique se outro programa já usa a "
                                  "porta ou escolha outra com --listen.")
                       .arg(settings.listenHost)
                       .arg(settings.listenPort)
                       .arg(server.errorString()));
            return 1;
        }
        QObject::connect(&watcher, &kdr::SignalWatcher::stopRequested, &app, [&](int number) {
            qCInfo(lcServer) << "signal" << number << "received, stopping";
            server.stop();
            pool.stop();
            QCoreApplication::quit();
        });
        QObject::connect(&watcher, &kdr::SignalWatcher::reloadRequested, &app, [&] {
            qCInfo(lcServer) << "SIGHUP received";
            if (revoked)
                revoked->reload();
        });
        // Scripts and tests wait for exactly this line to learn the port.
        std::fprintf(stderr, "listening on %s\n", listenAddress(server).toLocal8Bit().constData());
        std::fflush(stderr);
        const int status = QCoreApplication::exec();
        qCInfo(lcServer) << "stopped";
        return status;
    } catch (const kdr::Exception &e) {
        report(e.message());
        return 1;
    }
}
