/*
 * Drives many socket clients from one event loop on the calling thread and gathers what happened
 * to them in one set of figures. Each client has a single request in flight: connecting sends the
 * open line or the first call, and each complete answer line triggers the next send. A client ends
 * either by running out of calls or by losing its connection, and both raise the same done count,
 * which a timer compares with the number of connections to end the run.
 */
#include "loadclients.h"

#include "appserver/serverprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

struct LoadClients::Client
{
    QTcpSocket socket;
    QByteArray buffer;
    qint64 nextId = 1;
    int callsLeft = 0;
    bool awaitingOpen = false;
    bool finished = false;
};

LoadClients::LoadClients(quint16 port, Plan plan) : m_port(port), m_plan(std::move(plan)) {}

LoadClients::~LoadClients() = default;

LoadClients::Figures LoadClients::run(int timeLimitMs, const std::function<void()> &sample)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    for (int i = 0; i < m_plan.connections; ++i) {
        auto client = std::make_unique<Client>();
        // The slots keep this raw pointer; it stays valid as the vector grows, since only the
        // owning pointers move.
        Client *c = client.get();
        c->callsLeft = m_plan.callsEach;
        connect(&c->socket, &QTcpSocket::connected, this, [this, c] { onConnected(c); });
        connect(&c->socket, &QTcpSocket::readyRead, this, [this, c] { onReadyRead(c); });
        connect(&c->socket, &QTcpSocket::errorOccurred, this, [this, c] { onGone(c, c->socket.errorString()); });
        connect(&c->socket, &QTcpSocket::disconnected, this, [this, c] { onGone(c, QStringLiteral("closed")); });
        m_clients.push_back(std::move(client));
        c->socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
    }
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] {
        if (sample)
            sample();
        // Checked only on a tick, so the run and its elapsed time can overshoot the last answer or
        // the limit by about 100 ms.
        if (m_done >= m_plan.connections || clock.elapsed() > timeLimitMs)
            loop.quit();
    });
    sampler.start(100);
    loop.exec();
    for (const auto &c : m_clients) {
        if (!c->finished)
            ++m_figures.unfinished;
        // Detached first, because abort() emits disconnected and onGone would count a client cut
        // off here as a connection error too.
        c->socket.disconnect(this);
        c->socket.abort();
    }
    m_figures.elapsedMs = clock.elapsed();
    return m_figures;
}

void LoadClients::onConnected(Client *c)
{
    ++m_figures.connected;
    c->socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (m_plan.openFirst) {
        c->awaitingOpen = true;
        c->socket.write(QByteArray(openLine) + '\n');
        return;
    }
    sendNext(c);
}

void LoadClients::sendNext(Client *c)
{
    if (c->callsLeft == 0) {
        c->finished = true;
        ++m_done;
        c->socket.disconnect(this);
        c->socket.disconnectFromHost();
        return;
    }
    c->socket.write(m_plan.request(c->nextId) + '\n');
}

void LoadClients::onReadyRead(Client *c)
{
    // A read may bring part of a line or several lines; the unfinished tail stays in the buffer
    // for the next read.
    c->buffer += c->socket.readAll();
    for (;;) {
        const qsizetype newline = c->buffer.indexOf('\n');
        if (newline < 0 || c->finished)
            return;
        const QByteArray line = c->buffer.left(newline);
        c->buffer.remove(0, newline + 1);
        if (c->awaitingOpen) {
            c->awaitingOpen = false;
            if (!line.contains("\"result\""))
                problem(QStringLiteral("open refused: ") + QString::fromUtf8(line.left(200)));
        } else {
            ++m_figures.answered;
            if (!m_plan.check(c->nextId, line)) {
                ++m_figures.wrong;
                problem(QStringLiteral("wrong answer to call %1: %2").arg(c->nextId).arg(QString::fromUtf8(line.left(200))));
            }
            ++c->nextId;
            --c->callsLeft;
        }
        sendNext(c);
    }
}

void LoadClients::onGone(Client *c, const QString &why)
{
    // A failing socket can emit both errorOccurred and disconnected; only the first counts.
    if (c->finished)
        return;
    c->finished = true;
    ++m_done;
    ++m_figures.connectionErrors;
    // Ids start at 1 and advance per answer, so a loss while waiting for call 5 reports 4 calls.
    problem(QStringLiteral("connection lost after %1 calls: %2").arg(c->nextId - 1).arg(why));
}

void LoadClients::problem(const QString &what)
{
    if (m_figures.firstProblem.isEmpty())
        m_figures.firstProblem = what;
}
