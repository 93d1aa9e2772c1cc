/*
 * Runs the server as a child process and talks to it over a socket with blocking waits, so the
 * tests need no event loop. start launches it on port 0 and learns the real port from its log; a
 * LineClient then connects to that port, sends lines and takes the answers one by one from a
 * buffer. The waits are bounded, so a hung server fails a test instead of freezing it.
 */
#include "serverprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>

ServerProcess::~ServerProcess()
{
    stop();
}

bool ServerProcess::start(const QString &databasePath, const QString &logPath, const QStringList &extra,
                          QString *failure)
{
    m_logPath = logPath;
    // Qt truncates the file by default, so a listening line from an earlier run with the same path
    // cannot be taken for this one.
    m_process.setStandardErrorFile(logPath);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    QStringList arguments{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--database"),
                          databasePath};
    arguments += extra;
    m_process.start(QStringLiteral(KDR_APPSERVER_PATH), arguments);
    if (!m_process.waitForStarted(5000)) {
        if (failure)
            *failure = m_process.errorString();
        return false;
    }
    static const QRegularExpression listening(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$"),
                                              QRegularExpression::MultilineOption);
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        const QRegularExpressionMatch match = listening.match(log());
        if (match.hasMatch()) {
            m_port = quint16(match.captured(1).toUInt());
            return true;
        }
        if (m_process.state() == QProcess::NotRunning)
            break;
        // Serves as the pause between two looks at the log and also lets QProcess notice an early
        // exit, which ends the loop before the deadline.
        m_process.waitForFinished(20);
    }
    if (failure)
        *failure = QStringLiteral("server did not listen; log:\n") + log();
    return false;
}

void ServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void ServerProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

QString ServerProcess::log() const
{
    QFile file(m_logPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool LineClient::connectTo(quint16 port)
{
    m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return m_socket.waitForConnected(5000);
}

bool LineClient::send(const QByteArray &bytes)
{
    // write only queues the bytes; without an event loop the waits below push them out.
    m_socket.write(bytes);
    const QDeadlineTimer deadline(10000);
    while (m_socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || m_socket.state() != QAbstractSocket::ConnectedState)
            return false;
        m_socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    return true;
}

// Whole lines already buffered come first, then bytes the socket holds, and only then the
// connection state, so answers sent just before a close are still returned. If two answers arrive
// together, the second stays in m_buffer for the next call.
QByteArray LineClient::readLine(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const qsizetype newline = m_buffer.indexOf('\n');
        if (newline >= 0) {
            const QByteArray line = m_buffer.left(newline);
            m_buffer.remove(0, newline + 1);
            return line;
        }
        if (m_socket.bytesAvailable() > 0) {
            m_buffer += m_socket.readAll();
            continue;
        }
        if (deadline.hasExpired() || m_socket.state() != QAbstractSocket::ConnectedState)
            return {};
        m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

// Takes the next line as the answer without comparing ids, so earlier answers must have been read.
// A failed send, a timeout and bad JSON all give an empty object.
QJsonObject LineClient::request(const QByteArray &line, int timeoutMs)
{
    if (!send(line + '\n'))
        return {};
    return QJsonDocument::fromJson(readLine(timeoutMs)).object();
}

bool LineClient::openServer()
{
    return request(openLine).contains(QStringLiteral("result"));
}

// Drops whatever still arrives, so the answers a test needs must be read first.
bool LineClient::waitClosed(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (m_socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        m_socket.readAll();
    }
    return m_socket.state() != QAbstractSocket::ConnectedState;
}
