#pragma once

#include "reports/reportdefinition.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QTemporaryDir;

namespace reportfixture {

// Writes <code>.json with the given text into dir; returns its path.
QString writeFile(const QTemporaryDir &dir, const QString &fileName, const QByteArray &text);

// A small valid definition over the columns A (text), D (date) and N (number, 2 decimals),
// grouped by G, with N totalled. Extra JSON members, e.g. "\"count\": true", go in extra.
QByteArray smallDefinition(const QString &code, const QByteArray &extra = {});

kdr::ReportDefinition loadSmall(const QTemporaryDir &dir, const QByteArray &extra = {});

// An RFC 4180 reader independent of the writer: records of fields, quotes undone. Fails
// the calling test through *ok when the file is not well formed.
QList<QStringList> readCsv(const QString &path, bool *ok);

// The text of a PDF (pdftotext -layout), or of one page (1-based); empty when the tool is
// missing.
QString pdfText(const QString &path, int page = 0);
int pdfPageCount(const QString &path);
// Collapses the runs of spaces pdftotext puts between columns into one.
QString squeezed(const QString &text);
bool havePdfTools();
// qpdf --check on the file: empty when qpdf finds it sound, else what it said.
QString qpdfProblems(const QString &path);
bool haveQpdf();

// A spreadsheet read back by a reader of its own (Python's openpyxl): every sheet with its
// name, frozen cell ("A2"), filter range and rows; a cell is {"t": "s"|"n"|"d"|"", "v": value,
// "f": number format}, a date's value ISO text. Empty when the reader is missing.
QJsonObject xlsxContents(const QString &path, QString *error);
bool haveXlsxReader();

// Makes writePdf paint in pieces of the given number of pages (0: as it chooses) while in
// scope.
class PdfPiecePages
{
public:
    explicit PdfPiecePages(int pages);
    ~PdfPiecePages();
    PdfPiecePages(const PdfPiecePages &) = delete;
    PdfPiecePages &operator=(const PdfPiecePages &) = delete;
};

// A new demonstration SQLite database in dir, opened under connectionName.
QSqlDatabase openDemoDatabase(const QTemporaryDir &dir, const QString &connectionName);

} // namespace reportfixture
