// Access keys guessed from one peer address against right keys from another, in one run.
// First right keys alone set the baseline of "open" answers per second; then one peer
// (127.0.0.2) sends wrong keys over several connections at once while another (127.0.0.1)
// keeps opening with the right key. Reports how many wrong keys the server answered per
// second, the ratio to the baseline, and the right key's worst wait during the guessing.

#include "net/rpcprotocol.h"

#include "../common/serverstart.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Goes into the parameters of each open request, with right and wrong keys alike.
const QString serverObject = QStringLiteral("KDR31570.RdmPrgrServ");

// std::exit does not unwind main's stack, so the temporary folder is not removed and the
// server.log named by startServer can still be read afterwards.
void fail(const QString &message)
{
    std::fprintf(stderr, "bench_appserver_keyguess: %s\n", qPrintable(message));
    std::exit(1);
}

// Gives two lower-case hex digits per byte, so 16 bytes make a 32-character key that fits on one
// line of the key file and in a JSON string as it is.
QByteArray randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw)
        c = char(QRandomGenerator::global()->bounded(256));
    return raw.toHex();
}

quint16 startServer(QProcess &server, const QString &program, const QString &dir)
{
    QString log;
    const quint16 port = kdrbench::startServer(server, program,
                                               {QStringLiteral("--database"), dir + QStringLiteral("/bench.sqlite"),
                                                QStringLiteral("--settings"), dir + QStringLiteral("/server.ini")},
                                               dir + QStringLiteral("/server.log"), &log, 15000);
    if (port == 0)
        fail(QStringLiteral("the server did not start:\n") + log);
    return port;
}

// Opens connections from one source address, each sending one "open" and waiting for its
// answer, keeping a fixed number in flight.
class Opener : public QObject
{
public:
    // The values index m_counts, so a new outcome needs a larger array there.
    enum Outcome { Opened, Wrong, Refused, Other };

    Opener(QHostAddress source, quint16 port, QByteArray key, int parallel)
        : m_source(std::move(source)), m_port(port), m_key(std::move(key)), m_parallel(parallel)
    {
    }

    // Starts m_parallel chains; each goes from next() to done() and back to next(), which keeps
    // the number in flight constant. Nothing moves until runFor() runs the event loop.
    void start()
    {
        m_running = true;
        for (int i = 0; i < m_parallel; ++i)
            next();
    }
    // Open connections are not cut: their answers still arrive in a later runFor(), but done() no
    // longer counts them and next() ends the chain.
    void stop() { m_running = false; }
    qint64 count(Outcome outcome) const { return m_counts[outcome]; }
    qint64 worstMs() const { return m_worstMs; }
    qint64 inFlight() const { return m_inFlight; }

private:
    void next()
    {
        if (!m_running)
            return;
        auto *socket = new QTcpSocket(this);
        // The handlers share the buffer and the timer, which therefore live as long as the lambdas
        // holding them.
        auto buffer = std::make_shared<QByteArray>();
        auto timer = std::make_shared<QElapsedTimer>();
        ++m_inFlight;
        // The bound source address is what makes the server see two different peers, as both
        // Openers connect to the same local address. Port 0 leaves the source port to the system.
        if (!socket->bind(m_source, 0))
            fail(QStringLiteral("cannot bind %1: %2").arg(m_source.toString(), socket->errorString()));
        // The clock starts once connected, so the wait covers request and answer but not the TCP
        // connect.
        connect(socket, &QTcpSocket::connected, socket, [this, socket, timer] {
            timer->start();
            const QJsonObject params{{QStringLiteral("server"), serverObject},
                                     {QStringLiteral("key"), QString::fromLatin1(m_key)}};
            socket->write(kdr::Rpc::line(kdr::Rpc::request(1, QString::fromLatin1(kdr::Rpc::openMethod), params)));
        });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, timer] {
            // An answer may come in pieces; it is complete only at its newline.
            buffer->append(socket->readAll());
            if (!buffer->contains('\n'))
                return;
            m_worstMs = std::max(m_worstMs, timer->elapsed());
            done(socket, classify(*buffer));
        });
        // A connection that ends without a full answer counts as Other. With a newline in the
        // buffer, done() has already run for this socket and must not count it twice.
        connect(socket, &QTcpSocket::errorOccurred, socket, [this, socket, buffer] {
            if (!buffer->contains('\n'))
                done(socket, Other);
        });
        socket->connectToHost(QHostAddress::LocalHost, m_port);
    }

    // Both kinds of denial carry the same code, so only the message text separates them; if the
    // server's wording changed, Wrong answers would be counted as Refused.
    static Outcome classify(const QByteArray &line)
    {
        const QJsonObject answer = QJsonDocument::fromJson(line.left(line.indexOf('\n'))).object();
        if (answer.contains(QStringLiteral("result")))
            return Opened;
        const QJsonObject error = answer.value(QStringLiteral("error")).toObject();
        if (error.value(QStringLiteral("code")).toInt() != kdr::Rpc::AccessDenied)
            return Other;
        // A wrong key the server compared, or a refusal that did not look at the key.
        return error.value(QStringLiteral("message")).toString().contains(QStringLiteral("incorreta")) ? Wrong
                                                                                                        : Refused;
    }

    void done(QTcpSocket *socket, Outcome outcome)
    {
        socket->disconnect(this);
        socket->abort();
        // done() runs inside one of the socket's own signals, so the socket may only be deleted
        // later, from the event loop.
        socket->deleteLater();
        --m_inFlight;
        if (m_running)
            ++m_counts[outcome];
        // Going through the event loop keeps a run of quick failures from nesting next() and
        // done() ever deeper on the stack.
        QTimer::singleShot(0, this, [this] { next(); });
    }

    QHostAddress m_source;
    quint16 m_port;
    QByteArray m_key;
    int m_parallel;
    bool m_running = false;
    qint64 m_counts[4] = {};
    qint64 m_worstMs = 0;
    qint64 m_inFlight = 0;
};

// Sockets and zero timers work only while this loop runs; it can be called again for the next
// phase.
void runFor(int seconds)
{
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Length of each phase."),
                                           QStringLiteral("S"), QStringLiteral("5"));
    const QCommandLineOption parallelOption(QStringLiteral("parallel"), QStringLiteral("Connections in flight."),
                                            QStringLiteral("P"), QStringLiteral("8"));
    const QCommandLineOption serverOption(QStringLiteral("server"),
                                          QStringLiteral("The kdr-appserver to measure, e.g. an older build."),
                                          QStringLiteral("PATH"), QStringLiteral(KDR_APPSERVER_PATH));
    parser.addOptions({secondsOption, parallelOption, serverOption});
    parser.process(app);
    // Text that is not a number reads as 0 and becomes 1, which also keeps the divisions by
    // seconds valid.
    const int seconds = std::max(1, parser.value(secondsOption).toInt());
    const int parallel = std::max(1, parser.value(parallelOption).toInt());

    QTemporaryDir dir;
    if (!dir.isValid())
        fail(QStringLiteral("no temporary folder"));
    const QByteArray key = randomHex(16);
    QFile keyFile(dir.filePath(QStringLiteral("access.key")));
    if (!keyFile.open(QIODevice::WriteOnly) || keyFile.write(key + '\n') <= 0)
        fail(QStringLiteral("cannot write the key file"));
    // Closing flushes the key to disk before the server starts.
    keyFile.close();
    keyFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QFile ini(dir.filePath(QStringLiteral("server.ini")));
    if (!ini.open(QIODevice::WriteOnly) || ini.write("[server]\naccessKeyFile=access.key\n") <= 0)
        fail(QStringLiteral("cannot write the settings"));
    ini.close();

    QProcess server;
    const quint16 port = startServer(server, parser.value(serverOption), dir.path());

    Opener baseline(QHostAddress(QStringLiteral("127.0.0.1")), port, key, parallel);
    baseline.start();
    runFor(seconds);
    baseline.stop();
    // 12000 opened in 5 seconds give 2400 per second.
    const double rightPerSecond = double(baseline.count(Opener::Opened)) / seconds;

    // One random key of the right length is repeated for the whole phase, with as many connections
    // as the baseline so that the rates compare.
    Opener guesser(QHostAddress(QStringLiteral("127.0.0.2")), port, randomHex(16), parallel);
    // A single connection at a time, so the worst wait holds no queueing behind its own requests.
    Opener good(QHostAddress(QStringLiteral("127.0.0.1")), port, key, 1);
    guesser.start();
    good.start();
    runFor(seconds);
    guesser.stop();
    good.stop();
    // Only compared keys count here: 50 Wrong in 5 seconds give 10 per second, a ratio of 0.0042
    // to a baseline of 2400.
    const double wrongPerSecond = double(guesser.count(Opener::Wrong)) / seconds;

    std::printf("right keys answered per second, alone:        %10.1f\n", rightPerSecond);
    std::printf("wrong keys answered per second from one peer:  %10.1f  (refused unread: %lld, other: %lld)\n",
                wrongPerSecond, qlonglong(guesser.count(Opener::Refused)), qlonglong(guesser.count(Opener::Other)));
    std::printf("ratio wrong / right:                           %10.4f\n",
                rightPerSecond > 0 ? wrongPerSecond / rightPerSecond : 0.0);
    std::printf("right key from another peer meanwhile:         %10lld opened, %lld failed, worst %lld ms\n",
                qlonglong(good.count(Opener::Opened)),
                qlonglong(good.count(Opener::Wrong) + good.count(Opener::Refused) + good.count(Opener::Other)),
                qlonglong(good.worstMs()));
    // The server gets up to 10 seconds to end before the folder with its database is removed on
    // return.
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}
