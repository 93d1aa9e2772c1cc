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

signals:
    void stopRequested(int signalNumber);
    void reloadRequested();

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace kdr
