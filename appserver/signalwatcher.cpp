/*
 * Carries process signals from an asynchronous handler into the event loop through a pipe held in
 * file-wide descriptors, since a handler has no object to reach. The constructor makes the pipe,
 * then the notifier, then installs the handlers; the destructor undoes this in reverse. Because
 * the descriptors are shared, one instance may exist at a time.
 */
#include "signalwatcher.h"

#include "core/exception.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kdr {

namespace {

int pipeFds[2] = {-1, -1};

void onSignal(int number)
{
    // The interrupted code may be about to read errno, which write() can change.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // The write end does not block, so a full pipe drops the byte instead of hanging the
    // interrupted code.
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

void install(int number)
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
}

void restore(int number)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
}

} // namespace

SignalWatcher::SignalWatcher(QObject *parent) : QObject(parent)
{
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Exception(QStringLiteral("Não foi possível preparar o tratamento de sinais do servidor (%1).")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
    m_notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::readPipe);
    install(SIGTERM);
    install(SIGINT);
    install(SIGHUP);
}

void SignalWatcher::takeBack()
{
    install(SIGTERM);
    install(SIGINT);
    install(SIGHUP);
}

SignalWatcher::~SignalWatcher()
{
    restore(SIGTERM);
    restore(SIGINT);
    restore(SIGHUP);
    delete m_notifier;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void SignalWatcher::readPipe()
{
    unsigned char byte = 0;
    int stop = 0;
    bool reload = false;
    while (::read(pipeFds[0], &byte, 1) == 1) {
        if (byte == SIGHUP)
            reload = true;
        else
            stop = byte;
    }
    // A stop outranks a reload: SIGHUP (1) and SIGTERM (15) read together emit just
    // stopRequested(15).
    if (stop != 0)
        emit stopRequested(stop);
    else if (reload)
        emit reloadRequested();
}

} // namespace kdr
