#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace kdr {

// The application server the host runs for itself on this machine, as a child process on the
// same database. Its standard error is read all the time it runs (into the log), so a chatty
// server never blocks on a full pipe.
class LocalServer
{
public:
    enum class Outcome { Started, AlreadyRunning };

    explicit LocalServer(QString program = defaultProgram());
    ~LocalServer();
    LocalServer(const LocalServer &) = delete;
    LocalServer &operator=(const LocalServer &) = delete;

    // Starts the program with --listen ADDRESS:PORT --database PATH and waits, at most
    // timeoutMs, for its "listening on" line. A port some server already answers on is used
    // as it is. Throws kdr::Exception saying what failed and what to do.
    Outcome start(const QString &address, int port, const QString &databasePath, int timeoutMs = 5000);
    // SIGTERM, then a kill when it has not ended after graceMs. Harmless when not running.
    void stop(int graceMs = 3000);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    // kdr-appserver next to the running executable.
    static QString defaultProgram();

private:
    static bool portAnswers(const QString &address, int port);
    void readErrorOutput();
    QString lastLines() const;

    QString m_program;
    QProcess m_process;
    QByteArray m_pending;
    QStringList m_recent;
    bool m_listening = false;
};

} // namespace kdr
