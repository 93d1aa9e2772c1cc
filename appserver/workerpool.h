#pragma once

#include "serversettings.h"

#include <QList>
#include <QtGlobal>

#include <memory>

class QThread;

namespace kdr {

class Worker;

// The worker threads, each running its own event loop. Lives in the listening thread.
class WorkerPool
{
public:
    explicit WorkerPool(const ServerSettings &settings);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // Starts the threads and waits until each has its database connection; throws
    // kdr::Exception (after stopping what it started) when one cannot.
    void start();
    // Hands an accepted socket to the worker with the fewest connections.
    void dispatch(qintptr descriptor);
    // Closes every connection and ends the threads; returns once they are gone.
    void stop();

private:
    struct Slot
    {
        QThread *thread = nullptr;
        Worker *worker = nullptr;
    };

    ServerSettings m_settings;
    QList<Slot> m_slots;
    int m_next = 0;
};

} // namespace kdr
