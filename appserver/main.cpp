#include "core/exception.h"
#include "db/database.h"
#include "listenserver.h"
#include "serverlog.h"
#include "serversettings.h"
#include "signalwatcher.h"
#include "workerpool.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <cstdio>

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

    try {
        kdr::SignalWatcher watcher;
        prepareDatabase(settings);
        kdr::WorkerPool pool(settings);
        pool.start();

        kdr::ListenServer server(pool);
        if (!server.listen(QHostAddress(settings.listenHost), settings.listenPort)) {
            report(QStringLiteral("Não foi possível escutar em %1:%2 (%3). Verifique se outro programa já usa a "
                                  "porta ou escolha outra com --listen.")
                       .arg(settings.listenHost)
                       .arg(settings.listenPort)
                       .arg(server.errorString()));
            return 1;
        }
        QObject::connect(&watcher, &kdr::SignalWatcher::stopRequested, &app, [&](int number) {
            qCInfo(lcServer) << "signal" << number << "received, stopping";
            server.close();
            pool.stop();
            QCoreApplication::quit();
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
