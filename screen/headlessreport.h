#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// A report run without a window: the screen is opened through its launch, the filters file
// is applied through the screen's controls and handlers as a user would, and the report is
// written to a PDF or CSV file.
namespace HeadlessReport {

enum Outcome { Written = 0, Failed = 1, Refused = 2 };

// The message says what was refused or what failed; empty when the file was written.
// Reads the contents of a filters file as run() does (path only names it in the message): false,
// with the message, when it is not a JSON object of known keys.
bool parseFilters(const QByteArray &data, const QString &path, QJsonObject *filters, QString *message);

Outcome run(const QString &code, const QString &filtersPath, const QString &outPath, QString *message);

} // namespace HeadlessReport
