#pragma once

#include "core/export.h"
#include "db/dbsettings.h"

#include <QString>

namespace kdr {

// What the host tells every screen about the user's work context; the host fills it from its
// settings and command line.
struct KDR_EXPORT HostContext
{
    QString branch;
    QString serverAddress = QStringLiteral("127.0.0.1");
    int serverPort = 7031;
    int connectTimeoutMs = 5000;
    int callTimeoutMs = 60000;
    QString shortDateFormat = QStringLiteral("dd/MM/yyyy");
    QString language = QStringLiteral("pt_BR");
    QString reportsDir;
    // CSV files for programs (RFC 4180) instead of for a spreadsheet in the host's language.
    bool csvRfc4180 = false;
    QString settingsPath;
    DbSettings database;

    static HostContext &current();
};

} // namespace kdr
