#pragma once

#include "core/export.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

class QSocketNotifier;

namespace kdr {

// The header a balancer in TCP mode sends before the client's own bytes (TLS included),
// saying which client the connection is for: the binary version 2 and the text version 1.
namespace ProxyHeader {

// Beyond this a header is refused: addresses and the few extensions a balancer adds fit well
// within it.
constexpr int maxBytes = 512;

struct Result
{
    enum Status { Incomplete, Complete, Invalid };
    Status status = Incomplete;
    int wanted = 0;     // Incomplete: bytes to read next, never past the header's end
    int length = 0;     // Complete: the header's size
    bool local = false; // Complete: the balancer's own connection (health check): no client address
    QHostAddress source; // Complete and not local: the client
    quint16 sourcePort = 0;
    QString error;      // Invalid: why
};

// Reads the header from the start of bytes, which hold no more than the header (each
// Incomplete says how many to add).
KDR_EXPORT Result parse(const QByteArray &bytes);

// Whether the first bytes a peer sent begin a header: 1 yes, 0 no, -1 too few to say.
KDR_EXPORT int begins(const QByteArray &bytes);

} // namespace ProxyHeader

// Takes the header of one connection on its raw descriptor, before TLS, reading no byte
// past it; a trusted balancer must send one in time, any other peer must not. Lives in a
// worker's thread, deletes itself when done.
class ProxyIntake : public QObject
{
    Q_OBJECT

public:
    ProxyIntake(qintptr descriptor, const QHostAddress &peer, quint16 port, bool trusted, int timeoutMs,
                QObject *parent);
    ~ProxyIntake() override; // closes the descriptor unless it was handed on

signals:
    // The connection's address (the client's, or the balancer's for its own), the
    // descriptor still open and untouched past the header.
    void ready(qintptr descriptor, const QHostAddress &peer, quint16 port);
    // Refused and closed, logged.
    void refused();

private:
    void readTrusted();
    void peekUntrusted();
    void refuse(const QString &why);

    qintptr m_descriptor;
    QHostAddress m_peer;
    quint16 m_port;
    bool m_trusted;
    QByteArray m_bytes;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_timeout;
    QTimer m_again;
    bool m_done = false;
};

} // namespace kdr
