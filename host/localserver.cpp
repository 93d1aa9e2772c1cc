#include "localserver.h"

#include "core/exception.h"
#include "hostlog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTcpSocket>

#include <csignal>
#include <sys/prctl.h>

namespace kdr {

namespace {
const QByteArray listeningLine = QByteArrayLiteral("listening on ");
constexpr int probeTimeoutMs = 300;
constexpr int keptLines = 5;
} // namespace

LocalServer::LocalServer(QString program) : m_program(std::move(program))
{
    m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    m_process.setReadChannel(QProcess::StandardError);
    // Should the host die without stopping it, the server goes too instead of holding the port.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process, [this] { readErrorOutput(); });
}

LocalServer::~LocalServer()
{
    stop();
}

QString LocalServer::defaultProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kdr-appserver"));
}

bool LocalServer::portAnswers(const QString &address, int port)
{
    QTcpSocket probe;
    probe.connectToHost(address, quint16(port));
    const bool answered = probe.waitForConnected(probeTimeoutMs);
    probe.abort();
    return answered;
}

void LocalServer::readErrorOutput()
{
    m_pending += m_process.readAllStandardError();
    qsizetype newline;
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(newline).trimmed();
        m_pending.remove(0, newline + 1);
        if (line.isEmpty())
            continue;
        if (line.startsWith(listeningLine))
            m_listening = true;
        qCDebug(lcHost).noquote() << "appserver:" << QString::fromLocal8Bit(line);
        m_recent.append(QString::fromLocal8Bit(line));
        if (m_recent.size() > keptLines)
            m_recent.removeFirst();
    }
}

QString LocalServer::lastLines() const
{
    return m_recent.isEmpty() ? QStringLiteral("nenhuma mensagem") : m_recent.join(QStringLiteral(" / "));
}

LocalServer::Outcome LocalServer::start(const QString &address, int port, const QString &databasePath,
                                        int timeoutMs)
{
    const QString listen = address.contains(QLatin1Char(':')) ? QStringLiteral("[%1]:%2").arg(address).arg(port)
                                                               : QStringLiteral("%1:%2").arg(address).arg(port);
    if (portAnswers(address, port)) {
        qCInfo(lcHost) << "a server already answers on" << listen << "- using it instead of starting one";
        return Outcome::AlreadyRunning;
    }
    if (!QFileInfo(m_program).isExecutable())
        throw Exception(QStringLiteral("O servidor de aplicação local não foi encontrado em %1. Instale o "
                                       "kdr-appserver junto do kdr-host, ou inicie com --no-local-server e informe "
                                       "em [server] o endereço de um servidor em funcionamento.")
                            .arg(m_program));

    m_listening = false;
    m_recent.clear();
    m_pending.clear();
    m_process.start(m_program, {QStringLiteral("--listen"), listen, QStringLiteral("--database"), databasePath});
    if (!m_process.waitForStarted(timeoutMs))
        throw Exception(QStringLiteral("O servidor de aplicação local (%1) não pôde ser iniciado: %2. Verifique se o "
                                       "programa pode ser executado.")
                            .arg(m_program, m_process.errorString()));

    const QDeadlineTimer deadline(timeoutMs);
    while (!m_listening && m_process.state() == QProcess::Running && !deadline.hasExpired())
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    if (m_listening) {
        qCInfo(lcHost) << "local application server started on" << listen;
        return Outcome::Started;
    }

    if (m_process.state() == QProcess::NotRunning) {
        readErrorOutput();
        // Another host may have started its server on the port in the meantime.
        if (portAnswers(address, port)) {
            qCInfo(lcHost) << "the port" << listen << "was taken meanwhile - using the server there";
            return Outcome::AlreadyRunning;
        }
        throw Exception(QStringLiteral("O servidor de aplicação local terminou ao iniciar (%1). Verifique o banco de "
                                       "dados e a porta em [server] nas configurações, ou inicie com "
                                       "--no-local-server.")
                            .arg(lastLines()));
    }
    stop(0);
    throw Exception(QStringLiteral("O servidor de aplicação local não ficou pronto em %1 s (%2). Verifique se o "
                                   "computador não está sobrecarregado, ou inicie com --no-local-server.")
                        .arg(timeoutMs / 1000.0, 0, 'g', 3)
                        .arg(lastLines()));
}

void LocalServer::stop(int graceMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(graceMs)) {
        qCWarning(lcHost) << "local application server did not stop in" << graceMs << "ms; killing it";
        m_process.kill();
        m_process.waitForFinished(1000);
    }
    readErrorOutput();
    qCInfo(lcHost) << "local application server stopped";
}

} // namespace kdr
