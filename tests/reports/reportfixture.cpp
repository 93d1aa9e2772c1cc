/*
 * Gives the report tests their input and reads the results back. Definitions are written as JSON
 * into a temporary directory and loaded from there; CSV is parsed here, while PDF and spreadsheet
 * files go through external programs run with a time limit. The have...() functions tell whether
 * those programs can be found, so a test can ask before relying on them. Failures come back as
 * values, such as an empty result, -1, a message or *ok, and it is up to the test to check them.
 */
#include "reportfixture.h"

#include "db/database.h"
#include "db/dbsettings.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace reportfixture {

QString writeFile(const QTemporaryDir &dir, const QString &fileName, const QByteArray &text)
{
    const QString path = dir.filePath(fileName);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
    return path;
}

QByteArray smallDefinition(const QString &code, const QByteArray &extra)
{
    // The closing brace is left off so that further members can be appended. Tests also edit this
    // text by exact search and replace, so a change of spacing or order here must be carried over
    // to them.
    QByteArray json = R"({
  "code": ")" + code.toUtf8() + R"(",
  "title": "Relatório Pequeno",
  "sql": { "SQL": ["SELECT G, A, D, N FROM T", "ORDER BY G"] },
  "columns": [
    { "field": "A", "label": "Nome", "width": 20 },
    { "field": "D", "label": "Data", "width": "22mm", "format": "date" },
    { "field": "N", "label": "Valor", "width": 12, "format": "number", "decimals": 2 }
  ],
  "groupBy": [ { "fields": ["G"], "header": "Grupo {G}" } ],
  "totals": ["N"])";
    // With "\"count\": true" the text goes on after ["N"] with a comma, a new line and "count":
    // true, then the brace.
    if (!extra.isEmpty())
        json += ",\n  " + extra;
    return json + "\n}\n";
}

kdr::ReportDefinition loadSmall(const QTemporaryDir &dir, const QByteArray &extra)
{
    // The file name has to agree with the "code" inside, as load() is expected to refuse a
    // mismatch.
    return kdr::ReportDefinition::load(writeFile(dir, QStringLiteral("TST001.json"),
                                                 smallDefinition(QStringLiteral("TST001"), extra)));
}

// Walks the text once, with quoted telling whether the position is inside quotes. Commas and line
// ends separate only outside them; inside they are plain text. For example a,"b""c" followed by CR
// LF gives one record with the fields a and b"c.
QList<QStringList> readCsv(const QString &path, bool *ok)
{
    *ok = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (quoted) {
            // Must come before the single quote test, or the first half of a doubled quote would
            // end the quoted part.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                i += 2;
            } else if (c == u'"') {
                quoted = false;
                ++i;
            } else {
                field += c;
                ++i;
            }
        } else if (c == u'"' && field.isEmpty()) {
            quoted = true;
            ++i;
        } else if (c == u',') {
            record.append(field);
            field.clear();
            ++i;
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            record.append(field);
            records.append(record);
            record.clear();
            field.clear();
            i += 2;
        } else if (c == u'\r' || c == u'\n' || c == u'"') {
            return records; // a bare line end or a stray quote: not well formed
        } else {
            field += c;
            ++i;
        }
    }
    *ok = !quoted && record.isEmpty() && field.isEmpty();
    return records;
}

bool havePdfTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

bool haveQpdf()
{
    return !QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty();
}

QString qpdfProblems(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    // False also when the program could not be started, so a missing qpdf is reported here as
    // well.
    if (!process.waitForFinished(60000))
        return QStringLiteral("qpdf did not finish");
    // qpdf uses a non-zero exit code for warnings too, so a file with mere warnings counts as
    // having problems.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

namespace {
const char kPiecePagesVariable[] = "KDR_REPORTS_PDF_PIECE_PAGES";
}

PdfPiecePages::PdfPiecePages(int pages)
{
    // The environment belongs to the whole process, so the setting reaches code that is never
    // handed this object. Zero or less removes the variable.
    if (pages > 0)
        qputenv(kPiecePagesVariable, QByteArray::number(pages));
    else
        qunsetenv(kPiecePagesVariable);
}

PdfPiecePages::~PdfPiecePages()
{
    // Clears the variable rather than restoring an earlier value, so the lifetimes of two such
    // objects should not overlap.
    qunsetenv(kPiecePagesVariable);
}

QString pdfText(const QString &path, int page)
{
    QStringList args{QStringLiteral("-layout")};
    // The same number as first and last page limits the output to that page; without both options
    // the whole document is converted.
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    // The "-" makes pdftotext write to standard output instead of a file.
    args << path << QStringLiteral("-");
    QProcess process;
    process.start(QStringLiteral("pdftotext"), args);
    if (!process.waitForFinished(60000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pdfPageCount(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {path});
    if (!process.waitForFinished(60000))
        return -1;
    const QString info = QString::fromUtf8(process.readAllStandardOutput());
    // A line such as "Pages:   12" gives 12; output without it, as from a file pdfinfo cannot
    // read, gives -1.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString squeezed(const QString &text)
{
    // Line ends are not in the character class, so lines stay apart and tests can still look at
    // them one by one.
    return QString(text).replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
}

QSqlDatabase openDemoDatabase(const QTemporaryDir &dir, const QString &connectionName)
{
    kdr::DbSettings settings;
    settings.driver = QStringLiteral("sqlite");
    settings.path = dir.filePath(QStringLiteral("demo.sqlite"));
    return kdr::Database::open(settings, connectionName);
}

namespace {

// Empty cells are kept with type "", so a cell's index in its row still tells its column. The
// workbook is loaded without data_only, so a formula arrives as its text with type "s", not as its
// result. Python counts a boolean as an int, which makes it "n".
const char kXlsxReader[] = R"(
import json, sys, datetime, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheets = []
for ws in book.worksheets:
    rows = []
    for row in ws.iter_rows():
        cells = []
        for c in row:
            v = c.value
            if v is None:
                cells.append({"t": "", "v": None, "f": c.number_format})
            elif isinstance(v, datetime.datetime):
                cells.append({"t": "d", "v": v.isoformat(), "f": c.number_format})
            elif isinstance(v, (int, float)):
                cells.append({"t": "n", "v": v, "f": c.number_format})
            else:
                cells.append({"t": "s", "v": str(v), "f": c.number_format})
        rows.append(cells)
    sheets.append({"name": ws.title, "freeze": ws.freeze_panes, "filter": ws.auto_filter.ref, "rows": rows})
json.dump({"sheets": sheets}, sys.stdout)
)";

QString pythonWithOpenpyxl()
{
    // Importing the module is the real test: an interpreter without openpyxl exits with an error
    // and the next one is tried.
    for (const QString &python : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess p;
        p.start(python, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
        if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return python;
    }
    return {};
}

} // namespace

bool haveXlsxReader()
{
    // Probing starts a process, so the answer is kept for the rest of the run.
    static const bool have = !pythonWithOpenpyxl().isEmpty();
    return have;
}

QJsonObject xlsxContents(const QString &path, QString *error)
{
    QProcess p;
    // With -c the script sees path as sys.argv[1]. If no interpreter was found the program name is
    // empty, the start fails and the error branch below is taken.
    p.start(pythonWithOpenpyxl(), {QStringLiteral("-c"), QString::fromLatin1(kXlsxReader), path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        *error = QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

} // namespace reportfixture
