#pragma once

#include "db/dbsettings.h"
#include "services/hostcontext.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace kdr {

// What the host runs with: its settings file, then the command line over it.
struct HostSettings
{
    QString settingsPath;
    QString branch = QStringLiteral("0001");
    QString serverAddress = QStringLiteral("127.0.0.1");
    int serverPort = 7031;
    int connectTimeoutMs = 5000;
    bool startLocal = true;
    // The settings file ([server] address or port) or --server says where the server is.
    bool serverNamed = false;
    DbSettings database;
    QString reportsDir;
    // CSV for programs (RFC 4180) rather than for a spreadsheet in the host's language.
    bool csvRfc4180 = false;
    QString shortDateFormat = QStringLiteral("dd/MM/yyyy");
    QString language = QStringLiteral("pt_BR");
    QStringList modules;
    QString openScreen;
    // A report run without a window: the report code, the filters file, the output file.
    QString report;
    QString filtersPath;
    QString outPath;
    // A report run's log to standard error instead of the log file (reportLogPath).
    bool verbose = false;
    // A window run that saves a picture of the main window, once the start screen is up, and
    // ends: how a machine without a display shows what the host looks like.
    QString screenshotPath;
    bool showHelp = false;
    // --version: the versions of the host, the framework and the listed modules, then the end.
    bool showVersion = false;

    // Defaults, then the settings file (--settings or the default one when it exists), then
    // the other options. Throws kdr::Exception saying which value is wrong and how to fix it.
    static HostSettings fromArguments(const QStringList &arguments);
    // Defaults, then the file. Throws as above.
    static HostSettings fromFile(const QString &path);
    static HostSettings defaults();
    static QString helpText();

    static QString defaultSettingsPath();
    static QString defaultDatabasePath();
    static QString defaultReportsDir();
    static QStringList defaultModules();
    // Where a report run writes its log: <state>/kdr/kdr-host.log, the state folder being
    // $XDG_STATE_HOME or ~/.local/state.
    static QString reportLogPath();
    // The --out name with its placeholder filled: {data} is day as yyyy-MM-dd. Throws
    // kdr::Exception naming a placeholder it does not know.
    static QString outPathFor(const QString &pattern, const QDate &day);

    // True when the server address names this machine.
    bool serverIsLocal() const;
    HostContext toContext() const;
};

} // namespace kdr
