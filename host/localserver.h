#pragma once

#include "db/dbsettings.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace kdr {

// The application server the host runs for itself on this machine, as a child process on the
// same database. It listens on a port the system chooses free, so hosts started together never
// meet on one port, and the host learns that port from the server itself. Its standard error is
// read all the time it runs (into the log), so a chatty server never blocks on a full pipe.
class LocalServer
{
public:
    // Who listens on a TCP port of this machine.
    enum class Listener { Nobody, ThisUser, OtherUser };

    explicit LocalServer(QString program = defaultProgram());
    ~LocalServer();
    LocalServer(const LocalServer &) = delete;
    LocalServer &operator=(const LocalServer &) = delete;

    // Starts the program with --listen ADDRESS:0 on the host's database and waits, at most
    // timeoutMs, for its "listening on HOST:PORT" line; returns that port. The server reads the
    // [database] group of settingsFile, the host's own settings (--database-settings), and for
    // SQLite the file database.path (--database, which the host's command line may have
    // changed); a password travels only as the source the settings name. settingsFile is empty
    // when the host runs on its defaults. Throws kdr::Exception saying what failed and what to
    // do.
    quint16 start(const QString &address, const DbSettings &database, const QString &settingsFile,
                  int timeoutMs = 5000);
    // SIGTERM, then a kill when it has not ended after graceMs. Harmless when not running.
    void stop(int graceMs = 3000);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    // The owner of the sockets listening on address:port (or on every address at that port),
    // from the system's socket tables; a port that answers may be another user's server.
    static Listener listenerOn(const QString &address, quint16 port);

    // kdr-appserver next to the running executable.
    static QString defaultProgram();

private:
    void readErrorOutput();
    QString lastLines() const;

    QString m_program;
    QProcess m_process;
    QByteArray m_pending;
    QStringList m_recent;
    quint16 m_port = 0;
    bool m_announced = false;
};

} // namespace kdr
