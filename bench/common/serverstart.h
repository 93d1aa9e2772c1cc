#pragma once

// Starting a kdr-appserver for a benchmark: on 127.0.0.1 with a free port, its standard
// error in a file (a chatty server can never block on a full pipe), waiting a bounded time
// for its "listening on" line.

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace kdrbench {

// Starts program with args and "--listen 127.0.0.1:0" and returns the port it listens on;
// 0 when it stops or says nothing within timeoutMs, with its log's text in *log.
inline quint16 startServer(QProcess &server, const QString &program, const QStringList &args,
                           const QString &logPath, QString *log, int timeoutMs = 30000)
{
    QFile::remove(logPath);
    server.setStandardErrorFile(logPath);
    server.setStandardOutputFile(QProcess::nullDevice());
    server.start(program, QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} + args);
    static const QRegularExpression listening(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$"),
                                              QRegularExpression::MultilineOption);
    const QDeadlineTimer deadline(timeoutMs);
    QString text;
    for (;;) {
        QFile file(logPath);
        if (file.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(file.readAll());
        const QRegularExpressionMatch match = listening.match(text);
        if (match.hasMatch())
            return quint16(match.captured(1).toUInt());
        if (deadline.hasExpired() || server.state() == QProcess::NotRunning)
            break;
        server.waitForFinished(20);
    }
    if (log)
        *log = text;
    return 0;
}

} // namespace kdrbench
