#pragma once

#include "core/export.h"
#include "reports/reportoutput.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class QWidget;

namespace kdr {

struct ReportData;
class ReportDefinition;

// Where a report goes: on screen, to a printer, or into a file of one of the file types.
enum class ReportTarget { Preview, Print, Pdf, Csv, Xlsx };

// One kind of file a report can be saved as. The preview's save buttons and the screens'
// save actions are made from ReportFiles::types(), so a new kind is one more entry there.
struct KDR_EXPORT ReportFileType
{
    using Filters = QList<QPair<QString, QString>>;
    using WriteRows = std::function<void(const ReportDefinition &, const ReportData &, const Filters &,
                                         const QString &path, const ReportOutput::PageProgress &)>;

    ReportTarget target;
    QString suffix;     // without the dot: "pdf"
    QString name;       // as the buttons say it: "PDF"
    QString saveTitle;  // the save dialog's title
    QString filter;     // the save dialog's filter
    WriteRows writeRows;  // from rows already read, as the preview holds them
};

namespace ReportFiles {

KDR_EXPORT const QList<ReportFileType> &types();
// Null for a target that is no file (preview, printer).
KDR_EXPORT const ReportFileType *typeOf(ReportTarget target);
// The type a file name asks for by its suffix (case ignored); null for another suffix.
KDR_EXPORT const ReportFileType *typeOf(const QString &path);

// CODE_YYYY-MM-DD.ext in the folder a report was last saved in, or else in the user's
// documents folder.
KDR_EXPORT QString suggestedPath(const QString &code, const ReportFileType &type,
                                 const QDate &day = QDate::currentDate());
// Asks the user where to save, through the interaction, and adds the suffix to a name
// given without it. Empty when the user cancelled.
KDR_EXPORT QString ask(QWidget *parent, const QString &code, const ReportFileType &type);
// After a file was written: remembers its folder for the next save and tells the user
// where it went.
KDR_EXPORT void saved(QWidget *parent, const QString &path);

} // namespace ReportFiles
} // namespace kdr
