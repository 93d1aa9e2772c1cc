#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

// A real kdr-appserver started on a free loopback port for one test. Its standard error
// goes to a file, so a chatty server can never block on a full pipe.
class ServerProcess
{
public:
    ~ServerProcess();

    // Starts the server on 127.0.0.1:0 with the given database and extra arguments and
    // waits (bounded) for its "listening on" line. Returns false, with the log in
    // *failure, when it does not come.
    bool start(const QString &databasePath, const QString &logPath, const QStringList &extra = {},
               QString *failure = nullptr);
    void stop();
    void kill();

    quint16 port() const { return m_port; }
    QString log() const;
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QString m_logPath;
    quint16 m_port = 0;
};

// A plain socket speaking the protocol line by line, with bounded waits.
class LineClient
{
public:
    bool connectTo(quint16 port);
    bool send(const QByteArray &bytes);
    // The next answer line, or an empty array when none comes in time or the server closed.
    QByteArray readLine(int timeoutMs = 10000);
    QJsonObject request(const QByteArray &line, int timeoutMs = 10000);
    bool openServer();
    // True when the server ends the connection within the wait.
    bool waitClosed(int timeoutMs = 5000);
    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    QByteArray m_buffer;
};

inline constexpr char openLine[] =
    R"({"jsonrpc":"2.0","id":1,"method":"open","params":{"server":"KDR31570.RdmPrgrServ"}})";
