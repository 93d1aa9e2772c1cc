#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpSocket>

#include <functional>
#include <memory>

// Many protocol clients in one thread, each sending its calls one after the other and
// checking every answer. Runs until every client is done or the time is up.
class LoadClients : public QObject
{
    Q_OBJECT

public:
    struct Plan
    {
        int connections = 0;
        int callsEach = 0;
        bool openFirst = false;
        // The request line for a call (without the newline) and a check of its answer line.
        std::function<QByteArray(qint64 id)> request;
        std::function<bool(qint64 id, const QByteArray &answer)> check;
    };

    struct Figures
    {
        int connected = 0;
        qint64 answered = 0;
        qint64 wrong = 0;          // answers that failed the check
        int connectionErrors = 0;  // refused, reset, or closed before the last answer
        int unfinished = 0;        // still waiting when the time was up
        qint64 elapsedMs = 0;
        QString firstProblem;
    };

    LoadClients(quint16 port, Plan plan);
    ~LoadClients() override;

    // Connects every client at once, then runs; sample is called about every 100 ms.
    Figures run(int timeLimitMs, const std::function<void()> &sample = {});

private:
    struct Client;
    void onConnected(Client *c);
    void onReadyRead(Client *c);
    void onGone(Client *c, const QString &why);
    void sendNext(Client *c);
    void problem(const QString &what);

    quint16 m_port;
    Plan m_plan;
    std::vector<std::unique_ptr<Client>> m_clients;
    Figures m_figures;
    int m_done = 0;
};
