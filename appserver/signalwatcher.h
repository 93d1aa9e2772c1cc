#pragma once

#include <QObject>

class QSocketNotifier;

namespace kdr {

// Turns SIGTERM and SIGINT (stop) and SIGHUP (read the revoked certificates again) into Qt
// signals in the main thread: the handler only writes
// the signal number to a pipe, which a socket notifier reads in the event loop.
class SignalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

    // Puts the handlers back after a database client library took SIGTERM and SIGINT for
    // itself: the Firebird client does at its first attach, and on a stop it then shuts
    // itself down on a thread of its own while the workers still close their connections,
    // which crashed the server as it ended.
    void takeBack();

signals:
    void stopRequested(int signalNumber);
    void reloadRequested();

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace kdr
