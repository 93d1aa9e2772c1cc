/*
 * Lists the kinds of file a report can be saved as and handles the path around each save. A caller
 * finds its entry with typeOf(), gets a path from ask(), runs the entry's writeRows and then calls
 * saved(). Nothing here checks that the write succeeded, so saved() belongs after it. The
 * remembered folder in UserState ties the steps together: saved() stores it and suggestedPath()
 * reads it for the next dialog.
 */
#include "reports/reportfiles.h"

#include "core/userstate.h"
#include "reports/reportdata.h"
#include "reports/reportdefinition.h"
#include "vcl/interaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kdr::ReportFiles {

namespace {

// Read by suggestedPath() and written by saved(); under another key the folder users last saved in
// is no longer found.
const QString lastFolderKey = QStringLiteral("reports/lastFolder");

} // namespace

// The list is constant and lives until the program ends, so the pointers typeOf() returns into it
// stay valid. Its texts are translated once and keep the language of the first call.
const QList<ReportFileType> &types()
{
    // Made at the first use, after the host installed its language.
    static const QList<ReportFileType> list = {
        {ReportTarget::Pdf, QStringLiteral("pdf"), QStringLiteral("PDF"),
         QCoreApplication::translate("kdr::ReportFiles", "Salvar relatório em PDF"),
         QCoreApplication::translate("kdr::ReportFiles", "Documentos PDF (*.pdf)"),
         [](const ReportDefinition &def, const ReportData &data, const ReportFileType::Filters &filters,
            const QString &path, const ReportOutput::PageProgress &progress) {
             ReportOutput::writePdf(def, data, filters, path, progress);
         }},
        {ReportTarget::Xlsx, QStringLiteral("xlsx"), QStringLiteral("XLSX"),
         QCoreApplication::translate("kdr::ReportFiles", "Salvar relatório em planilha (XLSX)"),
         QCoreApplication::translate("kdr::ReportFiles", "Planilhas (*.xlsx)"),
         [](const ReportDefinition &def, const ReportData &data, const ReportFileType::Filters &filters,
            const QString &path, const ReportOutput::PageProgress &) {
             // The page progress is dropped here: this writer gets no callback.
             ReportOutput::writeXlsx(def, data, filters, path);
         }},
        {ReportTarget::Csv, QStringLiteral("csv"), QStringLiteral("CSV"),
         QCoreApplication::translate("kdr::ReportFiles", "Salvar dados em CSV"),
         QCoreApplication::translate("kdr::ReportFiles", "Arquivos CSV (*.csv)"),
         [](const ReportDefinition &def, const ReportData &data, const ReportFileType::Filters &,
            const QString &path, const ReportOutput::PageProgress &) {
             // csvStyle() is asked at each write, not when the list is built. The filters are not
             // passed on, so the CSV writer does not receive them.
             ReportOutput::writeCsv(def, data, path, ReportOutput::csvStyle());
         }},
    };
    return list;
}

const ReportFileType *typeOf(ReportTarget target)
{
    for (const ReportFileType &type : types())
        if (type.target == target)
            return &type;
    return nullptr;
}

const ReportFileType *typeOf(const QString &path)
{
    // The dot is part of the comparison: "sales.PDF" finds the PDF entry, "salespdf" finds none.
    for (const ReportFileType &type : types())
        if (path.endsWith(QLatin1Char('.') + type.suffix, Qt::CaseInsensitive))
            return &type;
    return nullptr;
}

QString suggestedPath(const QString &code, const ReportFileType &type, const QDate &day)
{
    // A folder that went away since, or a documents folder never made, falls back to the next.
    QString folder = UserState::value(lastFolderKey).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    // The three texts go in at one pass, so a "%2" inside the code is not replaced. Code R01 on 5
    // March 2024 gives "R01_2024-03-05.pdf".
    const QString name = QStringLiteral("%1_%2.%3").arg(code, day.toString(QStringLiteral("yyyy-MM-dd")), type.suffix);
    return QDir(folder).filePath(name);
}

QString ask(QWidget *parent, const QString &code, const ReportFileType &type)
{
    QString path = Interaction::current().chooseSaveFile(parent, type.saveTitle, suggestedPath(code, type), type.filter);
    const QString dotted = QLatin1Char('.') + type.suffix;
    // Only this type's own suffix counts: for PDF, "sales.v2" becomes "sales.v2.pdf" and
    // "sales.csv" becomes "sales.csv.pdf". An empty path stays empty, because callers read it as a
    // cancel.
    if (!path.isEmpty() && !path.endsWith(dotted, Qt::CaseInsensitive))
        path += dotted;
    return path;
}

void saved(QWidget *parent, const QString &path)
{
    UserState::setValue(lastFolderKey, QFileInfo(path).absolutePath());
    Interaction::current().showSaved(parent, QFileInfo(path).absoluteFilePath());
}

} // namespace kdr::ReportFiles
