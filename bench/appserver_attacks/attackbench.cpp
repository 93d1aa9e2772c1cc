// Hostile clients against a real kdr-appserver on loopback, each attack run against the
// server built before a change and the current one, in the same run on the same machine:
//
// - memory: many connections each send most of a request line of about 1 MB and never its
//   newline; the server's peak memory (VmHWM) and what it keeps after they close (VmRSS).
// - fairness: clients pipeline many wide GetProgramacao calls and never read the answers,
//   while one good client calls a month of one branch again and again; its worst and median
//   latency, its failed calls, and the server's CPU time in the seconds after the attackers
//   leave (work still done for them).
// - descriptors: the server runs with a low open file limit and more connections are held
//   than it can take; its CPU while they are held, the warnings it logs, and whether a good
//   client is answered once some connections close.
//
// bench/appserver_attacks/run.sh builds it and the servers; see docs/appserver.md.

#include "core/automationdate.h"

#include "../common/serverstart.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "bench_appserver_attacks: %s\n", qPrintable(message));
    std::exit(1);
}

// One reading of a process from /proc. The peak only rises and the CPU time adds up from the start
// of the process, so callers subtract two readings to get the CPU time of a period. A value that
// cannot be read stays 0.
struct Status
{
    double peakMiB = 0;
    double nowMiB = 0;
    double cpuSeconds = 0;
};

Status statusOf(qint64 pid)
{
    Status s;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        // The kernel gives both figures in kB, hence the division by 1024 below. The name captured
        // with each match decides which field it goes to, so the order of the lines does not
        // matter.
        static const QRegularExpression field(QStringLiteral("^(VmHWM|VmRSS):\\s+(\\d+) kB"),
                                              QRegularExpression::MultilineOption);
        auto it = field.globalMatch(QString::fromLatin1(status.readAll()));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            (m.captured(1) == QLatin1String("VmHWM") ? s.peakMiB : s.nowMiB) = m.captured(2).toDouble() / 1024;
        }
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // The fields after the command name, which is in parentheses and may hold spaces.
        const QByteArray text = stat.readAll();
        // The last parenthesis is searched for because the command name may contain one itself.
        // The list then starts at the third field of the line, so indexes 11 and 12 are user and
        // system time in clock ticks. At 100 ticks a second, 150 and 50 make 2.0 seconds.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 13)
            s.cpuSeconds = double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
    }
    return s;
}

// A kdr-appserver on 127.0.0.1 with a free port, its log in a file.
class Server
{
public:
    Server(const QString &program, const QString &dir, const QString &settings, int maxFiles = 0)
        : m_log(dir + QStringLiteral("/server.log"))
    {
        const QString ini = dir + QStringLiteral("/server.ini");
        QFile file(ini);
        if (!file.open(QIODevice::WriteOnly) || file.write(settings.toUtf8()) < 0)
            fail(QStringLiteral("não foi possível escrever %1").arg(ini));
        file.close();
        if (maxFiles > 0) {
            m_process.setChildProcessModifier([maxFiles] {
                const struct rlimit limit = {rlim_t(maxFiles), rlim_t(maxFiles)};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            });
        }
        QString text;
        m_port = kdrbench::startServer(m_process, program,
                                       {QStringLiteral("--settings"), ini, QStringLiteral("--database"),
                                        dir + QStringLiteral("/../bench.sqlite")},
                                       m_log, &text, 20000);
        if (m_port == 0)
            fail(QStringLiteral("%1 não começou a escutar:\n%2").arg(program, text));
    }
    ~Server()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(15000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    quint16 port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    // Reads the whole file again at each call, so it includes what the server has written since. A
    // file that cannot be opened gives an empty text.
    QString log() const
    {
        QFile file(m_log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QProcess m_process;
    QString m_log;
    quint16 m_port = 0;
};

// Blocking loopback sockets with bounded waits.
int connectTo(quint16 port, int timeoutMs = 5000)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Splits the wait into seconds and microseconds: 1500 ms becomes 1 s and 500,000 µs. It is set
    // before connecting because on Linux the send timeout limits connect() as well.
    const timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // Sends small requests at once, so that Nagle's algorithm adds no delay to the measured
    // latencies.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        // A failed attempt has closed its socket by now, so -1 leaves the caller nothing to clean
        // up.
        return -1;
    }
    return fd;
}

// Repeats because send() may take only part of the bytes. It gives up on an error or when the
// socket's send timeout passes, and part of the data may have gone out by then. MSG_NOSIGNAL turns
// writing to a closed connection into an error instead of a signal that would end the bench.
bool sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// One answer line, or empty when none comes within the wait.
QByteArray readLine(int fd, int timeoutMs)
{
    QByteArray line;
    // One deadline covers the whole line, so an answer that trickles in does not get the full wait
    // again for each piece.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(qMax<qint64>(0, deadline.remainingTime()))) <= 0)
            return {};
        char buffer[65536];
        // Looks at the bytes without removing them, so that the start of a following answer can be
        // left in the socket for the next call.
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_PEEK);
        if (n <= 0)
            return {};
        const void *newline = std::memchr(buffer, '\n', size_t(n));
        // Takes up to and including the newline, or everything seen when there is none. With
        // "abc\ndef" waiting, 4 of the 7 bytes are taken.
        const ssize_t take = newline ? static_cast<const char *>(newline) - buffer + 1 : n;
        if (::recv(fd, buffer, size_t(take), 0) != take)
            return {};
        line.append(buffer, take);
        if (newline)
            return line;
    }
}

// Asks without waiting. The end of the connection or an error counts as readable too, which is
// what memoryAttack() relies on to count the connections that were cut.
bool readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

void sleepMs(int ms)
{
    QThread::msleep(ms);
}

// The compact form contains no line breaks, so the newline added at the end is the only one and
// marks the end of the request. Undefined params are left out of the object, as for a ping.
QByteArray request(qint64 id, const char *method, const QJsonValue &params)
{
    QJsonObject object{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
    if (!params.isUndefined())
        object.insert("params", params);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// Uses id 1. The calls that follow on the same connection are numbered from 2.
QByteArray openRequest()
{
    return request(1, "open", QJsonObject{{"server", "KDR31570.RdmPrgrServ"}});
}

QByteArray lookup(qint64 id, const QDate &first, const QDate &last)
{
    return request(id, "GetProgramacao",
                   QJsonArray{"0001", kdr::AutomationDate::fromDate(first), kdr::AutomationDate::fromDate(last),
                              "_P_C_G_", "T", ""});
}

// A new connection's ping, from connecting to the answer, in ms; -1 when none comes in 10 s.
double goodPing(quint16 port)
{
    QElapsedTimer clock;
    clock.start();
    const int fd = connectTo(port);
    // Each step runs only if the one before it worked. Any complete line counts as an answer,
    // whatever it says.
    const bool answered = fd >= 0 && sendAll(fd, request(7, "ping", QJsonValue::Undefined))
        && !readLine(fd, 10000).isEmpty();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (fd >= 0)
        ::close(fd);
    return answered ? ms : -1;
}

// Qt returns an empty object for a missing level and for text that is not JSON, so an error answer
// and the empty line of a timeout both come out as false. Callers need no separate check for them.
bool succeeded(const QByteArray &answer)
{
    return QJsonDocument::fromJson(answer).object().value("result").toObject().value("return").toObject().value("ok")
        .toBool();
}

// A table of figures: each attack's rows, one column per server.
struct Figure
{
    QString name;
    QString unit;
    // One value per server, in the order they were run. A negative value stands for a measurement
    // that failed, and print() shows it as such.
    std::vector<double> values;
};

struct Attack
{
    QString title;
    std::vector<Figure> figures;
};

// Finds the row by its name, or adds it on the first server's run. The second server's value then
// lands beside the first, which works because each attack reports the same names in every run.
void put(Attack &attack, const QString &name, const QString &unit, double value)
{
    auto it = std::find_if(attack.figures.begin(), attack.figures.end(), [&](const Figure &f) { return f.name == name; });
    if (it == attack.figures.end()) {
        attack.figures.push_back({name, unit, {}});
        // Adding to the vector may move its elements, so the iterator is taken anew.
        it = attack.figures.end() - 1;
    }
    it->values.push_back(value);
}

// Fills many connections with an unfinished line and reads the server's memory during and after.
// The settings switch off the bound per address and both timeouts, so the server does not drop
// these connections for those reasons.
void memoryAttack(Attack &attack, const QString &program, const QString &dir, int connections, int bytesEach)
{
    // Many addresses would do the same; one is enough once the bound per address is off.
    Server server(program, dir, QStringLiteral("[server]\nmaxConnectionsPerPeer=0\nidleTimeoutSeconds=0\n"
                                               "lineTimeoutSeconds=0\n"));
    // Opens a string inside the parameters that the following x's never close, and no newline is
    // sent, so the server cannot treat it as a complete request.
    const QByteArray head = R"({"jsonrpc":"2.0","id":1,"method":"GetProgramacao","params":[")";
    const QByteArray chunk(64 * 1024, 'x');
    std::vector<int> held;
    int refused = 0;
    Status peak;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < connections; ++i) {
        const int fd = connectTo(server.port());
        if (fd < 0) {
            ++refused;
            continue;
        }
        held.push_back(fd);
        bool ok = sendAll(fd, head);
        // The last piece is cut so that the total is exactly bytesEach: for 1,000,000 bytes the
        // head is followed by 15 full chunks and a shorter one. A send that fails or times out
        // ends this connection's share, but its socket stays held.
        for (qsizetype sent = head.size(); ok && sent < bytesEach; sent += chunk.size())
            ok = sendAll(fd, chunk.left(qMin<qsizetype>(chunk.size(), bytesEach - sent)));
        // Sampled along the way so that a peak is kept even if the server dies later, when its
        // status would read as 0.
        if (i % 50 == 0)
            peak.peakMiB = qMax(peak.peakMiB, statusOf(server.pid()).peakMiB);
    }
    sleepMs(1000); // what is still in the kernel reaches the server
    const Status during = statusOf(server.pid());
    int cut = 0;
    for (int fd : held)
        cut += readable(fd) ? 1 : 0; // an error answer or the end of the connection
    // Measured before the held connections are closed, so the ping competes with all of them.
    const double pingMs = goodPing(server.port()); // a good client beside them
    for (int fd : held)
        ::close(fd);
    sleepMs(3000);
    const Status after = statusOf(server.pid());
    // The last reading normally has the highest peak, and the earlier samples stand in when it
    // could not be taken.
    put(attack, QStringLiteral("server peak memory (VmHWM)"), QStringLiteral("MiB"), qMax(peak.peakMiB, after.peakMiB));
    put(attack, QStringLiteral("memory while they are held (VmRSS)"), QStringLiteral("MiB"), during.nowMiB);
    put(attack, QStringLiteral("memory 3 s after they closed (VmRSS)"), QStringLiteral("MiB"), after.nowMiB);
    put(attack, QStringLiteral("connections cut by the server"), QString(), cut);
    put(attack, QStringLiteral("connections refused"), QString(), refused);
    put(attack, QStringLiteral("good client's ping beside them"), QStringLiteral("ms"), pingMs);
}

// Times one well-behaved client alone, then beside clients that ask for much and read nothing, and
// once more after they have left. The server's CPU time is compared over the three seconds
// following their departure.
void fairnessAttack(Attack &attack, const QString &program, const QString &dir, int badClients, int requestsEach,
                    int seconds)
{
    Server server(program, dir, QStringLiteral("[server]\n"));
    const QDate today = QDate::currentDate();
    // The widest period: every schedule of the branch.
    QByteArray burst = openRequest();
    // The ids go on from the open request: 400 calls take 2 to 401. The whole burst is built once
    // and sent unchanged by each attacker.
    for (int i = 0; i < requestsEach; ++i)
        burst += lookup(i + 2, QDate(1900, 1, 1), QDate(9999, 12, 31));
    const QByteArray goodCall = lookup(2, today.addDays(-15), today.addDays(15));

    // This connection is kept from call to call, so a normal latency contains no connecting. A
    // client that cannot open its server object at this point leaves nothing to compare with.
    int good = connectTo(server.port(), 15000);
    if (good < 0 || !sendAll(good, openRequest()) || readLine(good, 5000).isEmpty())
        fail(QStringLiteral("o bom cliente não abriu o servidor"));
    // Returns milliseconds, or -1 for a failed call. After a failure the next call connects and
    // opens again, and the clock is already running by then, so that cost counts in the call that
    // needed it.
    const auto timedCall = [&](int timeoutMs) -> double {
        QElapsedTimer clock;
        clock.start();
        if (good < 0) {
            good = connectTo(server.port(), timeoutMs);
            if (good < 0 || !sendAll(good, openRequest()) || readLine(good, timeoutMs).isEmpty())
                return -1;
        }
        if (!sendAll(good, goodCall) || !succeeded(readLine(good, timeoutMs))) {
            ::close(good); // a late answer would be taken for the next one
            good = -1;
            return -1;
        }
        return double(clock.nsecsElapsed()) / 1e6;
    };
    std::vector<double> quiet;
    // Ten calls before an attacker connects give the baseline. After sorting, the middle taken
    // below is the sixth value.
    for (int i = 0; i < 10; ++i)
        quiet.push_back(timedCall(5000));
    std::sort(quiet.begin(), quiet.end());

    std::vector<int> bad;
    for (int i = 0; i < badClients; ++i) {
        const int fd = connectTo(server.port());
        if (fd < 0)
            fail(QStringLiteral("um atacante não conectou"));
        const int small = 4096; // it takes nothing: its window closes soon
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        if (!sendAll(fd, burst))
            fail(QStringLiteral("um atacante não enviou seus pedidos"));
        bad.push_back(fd);
    }
    std::vector<double> latencies;
    int failed = 0;
    QElapsedTimer attackClock;
    attackClock.start();
    // The time is checked between calls, so one that starts just before the end still runs to its
    // answer or its 10 second limit. Failed calls are counted apart, and the latencies describe
    // answered calls alone.
    while (attackClock.elapsed() < seconds * 1000) {
        const double ms = timedCall(10000);
        if (ms < 0)
            ++failed;
        else
            latencies.push_back(ms);
    }
    const Status during = statusOf(server.pid());
    for (int fd : bad)
        ::close(fd);
    // Taken right after the attackers close, as the start of the period. If the server shows 12.4
    // s of CPU here and 12.9 s three seconds later, it spent 0.5 s once nobody was left to read
    // the answers.
    const Status left = statusOf(server.pid());
    sleepMs(3000);
    const Status later = statusOf(server.pid());
    const double afterMs = timedCall(10000);
    if (good >= 0)
        ::close(good);

    std::sort(latencies.begin(), latencies.end());
    put(attack, QStringLiteral("good call alone, median"), QStringLiteral("ms"), quiet[quiet.size() / 2]);
    // With no answered call there is no median or worst value to take from the empty list, so -1
    // is reported and the table says "failed".
    put(attack, QStringLiteral("good call under attack, median"), QStringLiteral("ms"),
        latencies.empty() ? -1 : latencies[latencies.size() / 2]);
    put(attack, QStringLiteral("good call under attack, worst"), QStringLiteral("ms"),
        latencies.empty() ? -1 : latencies.back());
    put(attack, QStringLiteral("good calls answered"), QString(), double(latencies.size()));
    put(attack, QStringLiteral("good calls failed (10 s wait)"), QString(), failed);
    put(attack, QStringLiteral("server CPU in the 3 s after they left"), QStringLiteral("s"),
        later.cpuSeconds - left.cpuSeconds);
    put(attack, QStringLiteral("good call 3 s after they left"), QStringLiteral("ms"), afterMs);
    put(attack, QStringLiteral("server peak memory (VmHWM)"), QStringLiteral("MiB"), during.peakMiB);
}

// Holds more connections than the server has descriptors for, and watches its CPU and its log over
// three seconds. It then frees most of them and sees whether a new client gets an answer.
void descriptorAttack(Attack &attack, const QString &program, const QString &dir, int maxFiles, int connections)
{
    Server server(program, dir, QStringLiteral("[server]\n"), maxFiles);
    // Counted in characters of the decoded text, like the position mid() takes below, so the
    // warnings counted exclude what was logged at start.
    const qsizetype logBefore = server.log().size();
    std::vector<int> held;
    for (int i = 0; i < connections; ++i) {
        const int fd = connectTo(server.port()); // the kernel's backlog completes them all
        if (fd >= 0)
            held.push_back(fd);
    }
    // The half second lets the burst of accepting pass, so the CPU reading covers the steady state
    // with the connections held.
    sleepMs(500);
    const Status start = statusOf(server.pid());
    sleepMs(3000);
    const Status end = statusOf(server.pid());
    const QString log = server.log().mid(logBefore);
    const qsizetype warnings = log.count(QStringLiteral(" warning: "));

    // All but a few go; a good client is then answered, once the server accepts again.
    const std::size_t kept = qMin<std::size_t>(held.size(), 10);
    // Closes from the front, because the server accepts waiting connections in order and the
    // earliest are the ones holding its descriptors. Of 100 held, 0 to 89 go and 90 to 99 stay.
    // With 10 or fewer held, none are closed here.
    for (std::size_t i = 0; i < held.size() - kept; ++i)
        ::close(held[i]);
    const double goodMs = goodPing(server.port());
    for (std::size_t i = held.size() - kept; i < held.size(); ++i)
        ::close(held[i]);

    // CPU seconds over the 3 seconds between the readings, so 0.3 s is 10 % and one fully busy
    // core is 100 %.
    put(attack, QStringLiteral("server CPU while they are held"), QStringLiteral("%"),
        100 * (end.cpuSeconds - start.cpuSeconds) / 3.0);
    put(attack, QStringLiteral("warnings logged"), QString(), double(warnings));
    put(attack, QStringLiteral("good ping once all but 10 closed"), QStringLiteral("ms"), goodMs);
}

void print(const std::vector<Attack> &attacks, const QStringList &labels)
{
    std::printf("\n%-46s", "");
    for (const QString &label : labels)
        std::printf(" %12s", qPrintable(label));
    // The ratio column appears only when two servers were measured.
    if (labels.size() == 2)
        std::printf(" %12s", "after/before");
    std::printf("\n");
    for (const Attack &attack : attacks) {
        std::printf("%s\n", qPrintable(attack.title));
        for (const Figure &figure : attack.figures) {
            const QString name = figure.unit.isEmpty() ? figure.name : QStringLiteral("%1 (%2)").arg(figure.name, figure.unit);
            std::printf("  %-44s", qPrintable(name));
            for (double v : figure.values) {
                if (v < 0)
                    std::printf(" %12s", "failed");
                else
                    std::printf(" %12.1f", v);
            }
            // A ratio needs a first value above zero to divide by and a second that did not fail.
            // 200 before and 50 after print 0.250, and an after of 0 prints 0.000.
            if (figure.values.size() == 2 && figure.values[0] > 0 && figure.values[1] >= 0)
                std::printf(" %12.3f", figure.values[1] / figure.values[0]);
            std::printf("\n");
        }
    }
    std::fflush(stdout);
}

} // namespace

// Runs each chosen attack against every program before going on to the next attack, and prints one
// table at the end. Each run gets a freshly started server.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Ataques ao servidor de aplicação, antes e depois de uma mudança."));
    parser.addHelpOption();
    const QCommandLineOption serverOption(QStringLiteral("server"), QStringLiteral("Servidor medido (o deste build)."),
                                          QStringLiteral("PATH"), QStringLiteral(KDR_APPSERVER_PATH));
    const QCommandLineOption beforeOption(QStringLiteral("before"),
                                          QStringLiteral("Servidor de antes da mudança, medido primeiro."),
                                          QStringLiteral("PATH"));
    const QCommandLineOption attacksOption(QStringLiteral("attacks"), QStringLiteral("memory,fairness,descriptors"),
                                           QStringLiteral("LIST"), QStringLiteral("memory,fairness,descriptors"));
    const QCommandLineOption connectionsOption(QStringLiteral("memory-connections"),
                                               QStringLiteral("Conexões do ataque à memória."), QStringLiteral("N"),
                                               QStringLiteral("600"));
    const QCommandLineOption bytesOption(QStringLiteral("memory-bytes"), QStringLiteral("Bytes enviados por conexão."),
                                         QStringLiteral("N"), QStringLiteral("1000000"));
    const QCommandLineOption badOption(QStringLiteral("bad-clients"), QStringLiteral("Atacantes do ataque à vez."),
                                       QStringLiteral("N"), QStringLiteral("16"));
    const QCommandLineOption requestsOption(QStringLiteral("requests"), QStringLiteral("Pedidos de cada atacante."),
                                            QStringLiteral("N"), QStringLiteral("400"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Duração do ataque à vez."),
                                           QStringLiteral("S"), QStringLiteral("15"));
    parser.addOptions({serverOption, beforeOption, attacksOption, connectionsOption, bytesOption, badOption,
                       requestsOption, secondsOption});
    parser.process(app);
    // Accepts whole numbers from 1 up. Anything else ends the bench with the option's name, so the
    // attacks need not deal with empty counts or a zero duration.
    const auto number = [&](const QCommandLineOption &option) {
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        if (!ok || value <= 0)
            fail(QStringLiteral("--%1 deve ser um número inteiro positivo").arg(option.names().constFirst()));
        return value;
    };
    const int connections = number(connectionsOption);
    const int bytesEach = number(bytesOption);
    const int badClients = number(badOption);
    const int requestsEach = number(requestsOption);
    const int seconds = number(secondsOption);

    // The bench holds thousands of sockets.
    struct rlimit limit = {};
    // A process may raise its soft limit as far as the hard one without privileges. The servers
    // started later inherit the raised limit, except in the descriptor attack, which sets its own.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }

    QStringList programs, labels;
    // The earlier server comes first, which makes it the first value of each figure and so the
    // divisor of the ratio.
    if (parser.isSet(beforeOption)) {
        programs << parser.value(beforeOption);
        labels << QStringLiteral("before");
    }
    programs << parser.value(serverOption);
    // The program has just been added to the list, so a size of 2 means that an earlier server is
    // there to compare with.
    labels << (programs.size() == 2 ? QStringLiteral("after") : QStringLiteral("server"));

    QTemporaryDir dir;
    if (!dir.isValid())
        fail(QStringLiteral("sem pasta temporária"));
    // Empty parts are dropped, so a doubled or trailing comma does not count as an attack name.
    const QStringList chosen = parser.value(attacksOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
    std::vector<Attack> attacks;
    for (const QString &name : chosen) {
        // One Attack is shared by all programs, so that put() gathers their values in the same
        // rows.
        Attack attack;
        for (qsizetype i = 0; i < programs.size(); ++i) {
            // The directory goes with the program and not with the attack, so each program has its
            // own settings file and log.
            const QString runDir = dir.filePath(QStringLiteral("run%1").arg(i));
            QDir().mkpath(runDir);
            // Progress goes to stderr, which leaves the table alone on stdout.
            std::fprintf(stderr, "== %s: %s\n", qPrintable(name), qPrintable(programs[i]));
            if (name == QLatin1String("memory")) {
                attack.title = QStringLiteral("memory: %1 connections, each %2 bytes of one unfinished line")
                                   .arg(connections)
                                   .arg(bytesEach);
                memoryAttack(attack, programs[i], runDir, connections, bytesEach);
            } else if (name == QLatin1String("fairness")) {
                attack.title = QStringLiteral("fairness: %1 clients, each %2 wide GetProgramacao calls never read, "
                                              "for %3 s")
                                   .arg(badClients)
                                   .arg(requestsEach)
                                   .arg(seconds);
                fairnessAttack(attack, programs[i], runDir, badClients, requestsEach, seconds);
            } else if (name == QLatin1String("descriptors")) {
                attack.title = QStringLiteral("descriptors: open file limit 64, 100 connections held");
                descriptorAttack(attack, programs[i], runDir, 64, 100);
            } else {
                fail(QStringLiteral("ataque desconhecido: %1").arg(name));
            }
        }
        attacks.push_back(attack);
    }
    print(attacks, labels);
    return 0;
}
