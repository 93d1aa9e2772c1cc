/*
 * Runs the application server as a child process and learns from its standard error which port it
 * was given. start builds the command line, launches the program and waits; meanwhile
 * readErrorOutput cuts the incoming bytes into lines, and the first line with the announcing
 * prefix sets m_announced and m_port, which end the wait. The latest lines stay in m_recent, so
 * that a failed start can quote them. stop ends the child, and the destructor calls it. listenerOn
 * stands apart: it reads the system's socket tables and uses no member.
 */
#include "localserver.h"

#include "core/exception.h"
#include "hostlog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QtEndian>

#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

namespace kdr {

namespace {
const QByteArray listeningLine = QByteArrayLiteral("listening on ");
constexpr int keptLines = 5;

// The system's socket tables print each address as 32-bit words in the machine's own byte order.
QHostAddress tableAddress(const QByteArray &hex)
{
    // Eight hex digits make an IPv4 address and 32 an IPv6 one; any other length, or a digit that
    // is not hex, gives a null address.
    quint8 bytes[16] = {};
    const qsizetype words = hex.size() / 8;
    if ((words != 1 && words != 4) || hex.size() % 8 != 0)
        return {};
    for (qsizetype w = 0; w < words; ++w) {
        bool ok = false;
        const quint32 word = hex.mid(w * 8, 8).toUInt(&ok, 16);
        if (!ok)
            return {};
        // Copying the word as it lies in memory restores network order: on a little-endian machine
        // 0100007F becomes the bytes 7F 00 00 01, which is 127.0.0.1.
        std::memcpy(bytes + w * 4, &word, 4);
    }
    return words == 1 ? QHostAddress(qFromBigEndian<quint32>(bytes)) : QHostAddress(bytes);
}

// The port of "HOST:PORT" or "[HOST]:PORT"; 0 when there is none.
quint16 announcedPort(const QByteArray &address)
{
    // The last colon is the one before the port, so the colons inside "[::1]:40123" do no harm and
    // 40123 is read.
    bool ok = false;
    const uint port = address.mid(address.lastIndexOf(':') + 1).toUInt(&ok);
    // The range is checked before narrowing, as 70000 would otherwise wrap to 4464.
    return ok && port <= 65535 ? quint16(port) : 0;
}
} // namespace

LocalServer::LocalServer(QString program) : m_program(std::move(program))
{
    m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    // waitForReadyRead in start watches the current read channel, so this must be standard error,
    // where the port is announced.
    m_process.setReadChannel(QProcess::StandardError);
    // Should the host die without stopping it, the server goes too instead of holding the port.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // The signal also fires inside waitForReadyRead, which is how the loop in start sees
    // m_announced change without an event loop.
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process, [this] { readErrorOutput(); });
}

LocalServer::~LocalServer()
{
    // Can block for the default grace of 3 s, and up to 1 s more after a kill.
    stop();
}

QString LocalServer::defaultProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kdr-appserver"));
}

// One matching socket of another user decides the answer at once; ThisUser is returned only after
// every row has been looked at. A table that cannot be opened is skipped, so Nobody also covers
// tables that could not be read.
LocalServer::Listener LocalServer::listenerOn(const QString &address, quint16 port)
{
    constexpr char listening[] = "0A";
    const QHostAddress wanted(address);
    Listener found = Listener::Nobody;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the column names
        while (!file.atEnd()) {
            // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            // The uid is field 7, so a row needs at least eight fields before it is read.
            if (fields.size() < 8 || fields.at(3) != listening)
                continue;
            const QList<QByteArray> local = fields.at(1).split(':');
            // The port is written in hex: 1F90 is 8080.
            if (local.size() != 2 || local.at(1).toUInt(nullptr, 16) != port)
                continue;
            const QHostAddress at = tableAddress(local.at(0));
            // A socket bound to every address, of either family, counts as a match for the wanted
            // one.
            if (at != wanted && at != QHostAddress::AnyIPv4 && at != QHostAddress::AnyIPv6)
                continue;
            if (fields.at(7).toUInt() != ::getuid())
                return Listener::OtherUser;
            found = Listener::ThisUser;
        }
    }
    return found;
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
        // Only the first announcement sets the port; a later line with the same prefix is just
        // logged. m_announced becomes true even when no port could be read, and start tells that
        // case apart by m_port being 0.
        if (!m_announced && line.startsWith(listeningLine)) {
            m_announced = true;
            m_port = announcedPort(line.mid(listeningLine.size()).trimmed());
        }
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

quint16 LocalServer::start(const QString &address, const DbSettings &database, const QString &settingsFile,
                           int timeoutMs)
{
    // Port 0: the system hands the server a port nobody uses, so no two hosts share one.
    const QString listen = address.contains(QLatin1Char(':')) ? QStringLiteral("[%1]:0").arg(address)
                                                               : QStringLiteral("%1:0").arg(address);
    if (!QFileInfo(m_program).isExecutable())
        throw Exception(QStringLiteral("O servidor de aplicação local não foi encontrado em %1. Instale o "
                                       "kdr-appserver junto do kdr-host, ou inicie com --no-local-server e informe "
                                       "em [server] o endereço de um servidor em funcionamento.")
                            .arg(m_program));

    // Left over from an earlier run, these would end the wait below at once with the old port, or
    // put old lines in a new message.
    m_announced = false;
    m_port = 0;
    m_recent.clear();
    m_pending.clear();
    QStringList arguments{QStringLiteral("--listen"), listen};
    if (!settingsFile.isEmpty())
        arguments << QStringLiteral("--database-settings") << settingsFile;
    // An empty driver counts as SQLite, which gets the database path as an argument. For another
    // driver the settings file is the only way to pass the database, so without one the call fails
    // before anything is launched.
    const QString driver = database.driver.trimmed().toLower();
    if (driver.isEmpty() || driver == QLatin1String("sqlite"))
        arguments << QStringLiteral("--database") << database.path;
    else if (settingsFile.isEmpty())
        throw Exception(QStringLiteral("O servidor de aplicação local lê o banco de dados do arquivo de configuração "
                                       "do kdr-host, e não há um. Informe o banco no grupo [database] de um arquivo "
                                       "de configuração (--settings), ou inicie com --no-local-server."));
    m_process.start(m_program, arguments);
    if (!m_process.waitForStarted(timeoutMs))
        throw Exception(QStringLiteral("O servidor de aplicação local (%1) não pôde ser iniciado: %2. Verifique se o "
                                       "programa pode ser executado.")
                            .arg(m_program, m_process.errorString()));

    // Counted from the moment the program has started; waiting for that start has its own
    // timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    // Each wake-up may bring only ordinary log lines, so the wait repeats until the announcement,
    // the child's end or the deadline. The wait is at least 1 ms, because the time left can reach
    // 0 after the check.
    while (!m_announced && m_process.state() == QProcess::Running && !deadline.hasExpired())
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    if (m_announced && m_port != 0) {
        qCInfo(lcHost) << "local application server started on port" << m_port;
        return m_port;
    }
    if (m_announced) {
        // stop also reads the remaining output, so it has to come before lastLines builds the
        // message.
        stop(0);
        throw Exception(QStringLiteral("O servidor de aplicação local não informou em que porta escuta (%1). "
                                       "Verifique se o kdr-appserver é da mesma versão do kdr-host, ou inicie com "
                                       "--no-local-server.")
                            .arg(lastLines()));
    }
    if (m_process.state() == QProcess::NotRunning) {
        // The child ended by itself; its last words, often the reason, may still be unread.
        readErrorOutput();
        throw Exception(QStringLiteral("O servidor de aplicação local terminou ao iniciar (%1). Verifique o banco de "
                                       "dados em [database] nas configurações, ou inicie com --no-local-server.")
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
        // The wait is bounded, so stop returns even if the child's end has not been seen by then.
        m_process.waitForFinished(1000);
    }
    readErrorOutput();
    qCInfo(lcHost) << "local application server stopped";
}

} // namespace kdr
