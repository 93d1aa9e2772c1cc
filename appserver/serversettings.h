#pragma once

#include "db/dbsettings.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

namespace kdr {

// Everything the server reads at start: its settings file (INI) and then the command
// line, which wins. docs/appserver.md lists the keys.
struct ServerSettings
{
    QString listenHost = QStringLiteral("127.0.0.1");
    quint16 listenPort = 7031;
    DbSettings database;
    int workers = 4;
    qint64 maxRequestBytes = 1024 * 1024;
    qint64 requestBudgetBytes = 64 * 1024 * 1024; // request bytes held by all connections together
    int maxConnectionsPerPeer = 256;              // 0 = no bound
    int idleTimeoutSeconds = 300; // 0 keeps idle connections open
    int lineTimeoutSeconds = 30;  // a request line or TLS handshake begun must end this soon; 0 = never
    QByteArray accessKey;         // empty: no key asked for; never logged
    QString tlsCertificateFile;   // PEM; with the key file, TLS on every connection
    QString tlsKeyFile;
    QString tlsClientCaFile;      // PEM of the CA that signs the desktops' certificates: each must send one
    QString revokedFile;          // serials of revoked desktop certificates, read again when it changes
    QList<QHostAddress> trustedProxies; // balancers whose header names the client; empty: none
    bool requireKey = false;      // key and TLS even on loopback (--require-key)

    bool tlsEnabled() const { return !tlsCertificateFile.isEmpty(); }
    bool clientCertificatesRequired() const { return !tlsClientCaFile.isEmpty(); }

    // Reads --settings FILE (or kdr-appserver.ini beside the program, when present), then
    // --listen HOST:PORT, --database-settings FILE (its [database] group in place of the
    // other's) and --database PATH. Throws kdr::Exception saying which value is wrong and
    // how to write it.
    static ServerSettings fromArguments(const QStringList &arguments);

    // Reads one settings file over the defaults; relative paths in it are taken from the
    // file's folder.
    static ServerSettings fromFile(const QString &path);

    // Beyond loopback, or with requireKey, TLS is needed and a way to tell desktops: the
    // access key, or certificates from tlsClientCa (then the key is an optional second
    // factor); beyond loopback a key given must have at least 128 bits. Throws
    // kdr::Exception saying what is wrong.
    void checkSecurity() const;

    // "HOST:PORT", with brackets for an IPv6 address ("[::1]:7031"); source names where
    // the text came from, for the error message.
    static void parseListen(const QString &text, const QString &source, QString *host, quint16 *port);
};

} // namespace kdr
