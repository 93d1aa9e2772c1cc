/*
 * Runs a report from its definition to a window, a printer or a file. Execute takes the parameter
 * names from the SQL of the current engine, has the BeforeGetQueryParams handler fill them, and
 * uses the values twice: bound to the query, and as readable label and value pairs for the
 * heading. Those pairs follow the FilterLabels lines, which can name codes directly or point to
 * the data set a key was picked from. Preview and print read all rows first, while the file
 * targets write as they read.
 */
#include "components/treportdialog.h"

#include "components/tdialectquery.h"
#include "components/tshareddb.h"
#include "core/exception.h"
#include "core/selectiontext.h"
#include "db/dialect.h"
#include "reports/reportcancelled.h"
#include "reports/reportdefinition.h"
#include "reports/reportlayout.h"
#include "reports/reportoutput.h"
#include "reports/reportpreviewdialog.h"
#include "reports/reportrunner.h"
#include "services/hostcontext.h"
#include "services/services.h"
#include "vcl/application.h"
#include "vcl/interaction.h"
#include "vcl/tdatasource.h"
#include "vcl/tform.h"

#include <QDate>
#include <QHash>
#include <QPrinter>
#include <QCoreApplication>
#include <QRegularExpression>

namespace kdr {

TReportDialog::TReportDialog(QObject *parent) : QObject(parent)
{
    registerEvent(QStringLiteral("BeforeGetQueryParams"), &BeforeGetQueryParams);
}

TParams TReportDialog::paramsFor(const QString &sql)
{
    TParams params;
    // The parameters start without type or value; the handler called in fillParams is expected to
    // supply them.
    for (const QString &name : ReportDefinition::parameterNames(sql))
        params.CreateParam(ftUnknown, name, ptInput);
    return params;
}

bool TReportDialog::fillParams(TParams &params)
{
    bool flag = true;
    try {
        BeforeGetQueryParams.callDirect(&params, &flag);
    } catch (const EAbort &) {
        // A handler refuses the run by raising EAbort, which becomes false here and then the
        // result of Execute. Other exceptions pass through to the caller.
        return false;
    }
    return true;
}

namespace {

// "CODE=Name" entries after the label name a parameter's codes: a value made of codes
// between underscores ("_P_C_") or a single code ("T") is shown by their names.
QString namedValue(const QString &value, const QStringList &names)
{
    // With "P=Pendente" and "C=Cancelado", the value "_P_C_" splits into P and C and shows
    // "Pendente, Cancelado". A code without a name shows as itself, and a name may contain "="
    // because only the first one divides.
    QHash<QString, QString> byCode;
    for (const QString &n : names)
        if (n.contains(QLatin1Char('=')))
            byCode.insert(n.section(QLatin1Char('='), 0, 0), n.section(QLatin1Char('='), 1));
    // Without names the value is returned whole, so underscores in ordinary text survive.
    if (byCode.isEmpty())
        return value;
    QStringList shown;
    for (const QString &code : value.split(QLatin1Char('_'), Qt::SkipEmptyParts))
        shown << byCode.value(code, code);
    return shown.join(QStringLiteral(", "));
}

// A long report shows its progress and can be cancelled; the progress goes away however the
// reading ends.
class ReadingProgress
{
public:
    // A null user means no progress: each method tests for it, so callers can create the object
    // either way.
    ReadingProgress(Interaction *user, const QString &code) : m_user(user), m_code(code)
    {
        if (m_user)
            m_user->startProgress(Application()->MainForm(), QCoreApplication::translate("kdr::TReportDialog", "Lendo o relatório %1...").arg(code));
    }
    ~ReadingProgress()
    {
        if (m_user)
            m_user->stopProgress();
    }
    // A copy would stop the same progress a second time when it is destroyed.
    ReadingProgress(const ReadingProgress &) = delete;
    ReadingProgress &operator=(const ReadingProgress &) = delete;

    ReportRunner::Progress onRows() const
    {
        if (!m_user)
            return {};
        // The function keeps a pointer to this object, so the object must outlive the run that
        // calls it. What stepProgress returns goes back to the runner, which is how a cancel gets
        // there.
        return [this](qint64 rows) {
            return m_user->stepProgress(QCoreApplication::translate("kdr::TReportDialog", "Lendo o relatório %1: %2 linhas...").arg(m_code).arg(rows));
        };
    }

private:
    Interaction *m_user;
    QString m_code;
};

} // namespace

// Serves callers without a report at hand; the definition affects just the room a value is given,
// not which filters are listed.
QList<QPair<QString, QString>> TReportDialog::filtersOf(const TParams &params) const
{
    return filtersOf(params, nullptr);
}

namespace {

// One "P_NAME|Label|CODE=Name|@option=value" line of FilterLabels.
struct FilterLabel
{
    QString parameter;
    QString label;
    QStringList names; // CODE=Name
    QHash<QString, QString> options;

    explicit FilterLabel(const QString &line)
    {
        // "P_FIL|Filial|1=Norte|@key=COD" gives parameter P_FIL, label Filial, the name "1=Norte"
        // and the option key with value COD. Missing parts become empty texts. An option's value
        // runs from its first "=" to the next "|", so it may hold further "=" signs.
        const QStringList parts = line.split(QLatin1Char('|'));
        parameter = parts.value(0);
        label = parts.value(1);
        for (const QString &part : parts.mid(2)) {
            if (part.startsWith(QLatin1Char('@')))
                options.insert(part.mid(1).section(QLatin1Char('='), 0, 0), part.section(QLatin1Char('='), 1));
            else
                names << part;
        }
    }

    QString option(const char *name, const QString &fallback = {}) const
    {
        // The fallback is for an option that is absent; one written with nothing after "=" returns
        // an empty text.
        return options.value(QString::fromLatin1(name), fallback);
    }
};

// The data set a picker showed, named by the dialog's form.
const TDataSet *sourceOf(const QObject *dialog, const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    // Climbs to the nearest form above the dialog, or to the topmost parent when there is none,
    // and searches everything below it. The name may belong to a data source, a dialect query or a
    // data set; for anything else the result is null, which itemsOf accepts.
    const QObject *form = dialog;
    while (form->parent() && !qobject_cast<const TForm *>(form))
        form = form->parent();
    const QObject *found = form->findChild<QObject *>(name);
    if (const auto *source = qobject_cast<const TDataSource *>(found))
        return source->DataSet();
    if (const auto *query = qobject_cast<const TDialectQuery *>(found))
        return query->Query();
    return qobject_cast<const TDataSet *>(found);
}

// The key column: a field of the data set, or a field component of the form bound to one
// (a name such as "P.NRPROGSERV||P.CDCIA" cannot stand in a FilterLabels line).
int keyColumnOf(const TDataSet &set, const QString &key)
{
    const int column = set.columnIndex(key);
    if (column >= 0)
        return column;
    // A field component FCHAVE bound to "P.NRPROGSERV||P.CDCIA" lets the line say "@key=FCHAVE";
    // the column is then found by the bound field name.
    for (const TField *field : set.Fields())
        if (field->objectName() == key)
            return set.columnIndex(field->FieldName());
    return -1;
}

// "{FIELD}" marks filled from a data set row.
QString filled(const QString &text, const TDataSet &set, int row)
{
    static const QRegularExpression mark(QStringLiteral("\\{([A-Za-z_][A-Za-z0-9_$.|]*)\\}"));
    QString out;
    qsizetype last = 0;
    // Copies the text between marks and puts the trimmed field value in place of each mark. "{COD}
    // - {NOME}" on a row with "7 " and "Norte" gives "7 - Norte". A field the set lacks leaves
    // nothing, and braces that do not enclose a plain field name stay as written.
    for (const QRegularExpressionMatch &m : mark.globalMatch(text)) {
        out += text.mid(last, m.capturedStart() - last);
        const int column = set.columnIndex(m.captured(1));
        out += column >= 0 ? set.value(row, column).toString().trimmed() : QString();
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

// The picked keys as the rows they came from show them: "@item" for each key, "@long" where
// the room allows. A key the data set no longer holds shows as it is.
void itemsOf(const QStringList &keys, const FilterLabel &label, const TDataSet *set, QStringList *items,
             QStringList *longItems)
{
    *items = keys;
    // The items start as the keys themselves, so each early return leaves something to show. An
    // empty long list tells the caller that there is no long form.
    longItems->clear();
    const QString item = label.option("item");
    const QString longItem = label.option("long");
    const int keyColumn = set ? keyColumnOf(*set, label.option("key")) : -1;
    if (keyColumn < 0 || item.isEmpty())
        return;
    // Maps each key to its place in the selection, so the items keep the order of the keys and not
    // that of the rows. For keys 30, 10 and rows 10, 20, 30, the first row fills place 1, the
    // second is skipped and the third fills place 0.
    QHash<QString, qsizetype> wanted;
    for (qsizetype i = 0; i < keys.size(); ++i)
        wanted.insert(keys[i], i);
    // Filled with the keys first, so that places can be written by index and a key without a row
    // still shows.
    if (!longItem.isEmpty())
        *longItems = keys;
    for (int row = 0; row < set->RecordCount() && !wanted.isEmpty(); ++row) {
        const auto it = wanted.constFind(set->value(row, keyColumn).toString());
        if (it == wanted.constEnd())
            continue;
        (*items)[*it] = filled(item, *set, row);
        if (!longItem.isEmpty())
            (*longItems)[*it] = filled(longItem, *set, row);
        // The first row with a key wins, and the scan stops as soon as no key is left to find. The
        // iterator is not used after this.
        wanted.erase(it);
    }
}

} // namespace

QList<QPair<QString, QString>> TReportDialog::filtersOf(const TParams &params, const ReportDefinition *def) const
{
    // Works in two passes, because the room for a value depends on the labels shown beside it: the
    // first collects the filters that have a value, the second writes them.
    QList<FilterLabel> shown;
    QStringList labels;
    for (const QString &line : m_filterLabels) {
        FilterLabel label(line);
        const TParam *p = params.FindParam(label.parameter);
        // A parameter this report does not have, or one without a value, gets no line and its
        // label takes no part in the measuring.
        if (!p || p->IsNull() || p->AsString().isEmpty())
            continue;
        labels << label.label;
        shown << label;
    }
    // The room of a value on the first page; without a report, the narrower page.
    const ReportDefinition portrait;
    const double room = ReportLayout::filterValueRoomMm(def ? *def : portrait, labels);
    const auto fits = [room](const QString &text) { return ReportLayout::filterValueWidthMm(text) <= room; };

    QString periodTo;
    for (const FilterLabel &label : std::as_const(shown))
        if (label.option("period") == QLatin1String("to"))
            periodTo = label.parameter;

    QList<QPair<QString, QString>> filters;
    for (const FilterLabel &label : std::as_const(shown)) {
        const TParam *p = params.FindParam(label.parameter);
        // Under a period rule the two ends become one line, such as "Mês anterior" with
        // "01/03/2024 a 31/03/2024", put where the "from" end stands; the "to" end adds no line.
        // Without a rule each end is listed under its own label.
        if (!m_periodRule.isEmpty() && label.options.contains(QStringLiteral("period"))) {
            const TParam *to = params.FindParam(periodTo);
            if (label.option("period") == QLatin1String("from"))
                filters.append({m_periodRule, QCoreApplication::translate("kdr::TReportDialog", "%1 a %2")
                                                  .arg(DateToStr(p->AsDate()), to ? DateToStr(to->AsDate()) : QString())});
            continue;
        }
        QString value = p->DataType() == ftDate ? DateToStr(p->AsDate()) : p->AsString();
        // An opening bracket marks a value that may be an encoded list of picked keys.
        if (value.startsWith(QLatin1Char('['))) {
            // The value is replaced in the last step, so when decoding throws, the text stays as
            // it was and is shown that way.
            try {
                const QStringList keys = SelectionText::decode(value);
                QStringList items, longItems;
                itemsOf(keys, label, sourceOf(this, label.option("source")), &items, &longItems);
                const QString count = SelectionText::countText(keys.size(), label.option("one", QCoreApplication::translate("kdr::TReportDialog", "%n escolhido")),
                                                               label.option("many", QCoreApplication::translate("kdr::TReportDialog", "%n escolhidos")));
                value = SelectionText::describe(items, longItems, count, fits);
            } catch (const Exception &) {
            }
        } else if (label.options.contains(QStringLiteral("source"))) {
            // One key, such as the branch: shown by its row where the source holds it.
            QStringList items, longItems;
            itemsOf({value}, label, sourceOf(this, label.option("source")), &items, &longItems);
            // The long list is empty when the line has no "@long" or the lookup could not start;
            // the item then stands in, which is the key itself if no row matched.
            value = longItems.isEmpty() ? items.value(0) : longItems.value(0);
        } else {
            value = namedValue(value, label.names);
        }
        // A value of underscores alone splits into no codes and comes back empty from namedValue,
        // so it gets no line.
        if (!value.isEmpty())
            filters.append({label.label, value});
    }
    return filters;
}

bool TReportDialog::Execute(const ReportDefinition &def, ReportTarget target, const QString &outPath)
{
    QSqlDatabase db = TSharedDb::instance().database();
    // Wordings for different engines may use different parameters, so the names come from the one
    // that will run on this connection.
    TParams params = paramsFor(def.sqlFor(Dialect::engineOf(db)));
    // The values have to be in place before the two steps that read them: the bound list and the
    // filter texts. False is returned from here alone; a cancelled reading leaves as an exception.
    if (!fillParams(params))
        return false;
    QList<QPair<QString, QVariant>> bound;
    for (int i = 0; i < params.Count(); ++i)
        bound.append({params.Items(i).Name(), params.Items(i).boundValue()});

    Interaction &user = Interaction::current();
    // Files follow the host's language and settings, whoever saves them (this dialog or the preview).
    const HostContext &host = HostContext::current();
    // Set on each run before any output, so changed host settings reach the next report. The Csv
    // case below reads the style back.
    ReportOutput::setCsvStyle(host.csvRfc4180 ? ReportFormat::CsvStyle::rfc4180()
                                              : ReportFormat::CsvStyle::local(host.language));
    ReportFormat::setPageStyle(ReportFormat::PageStyle::local(host.language, host.shortDateFormat));
    const auto filters = filtersOf(params, &def);
    // A cancel ends the run quietly: ReportCancelled is a silent abort. The progress goes as
    // soon as the reading ends, before any window that follows.
    const auto read = [&] {
        const ReadingProgress progress(m_showProgress ? &user : nullptr, def.code());
        return ReportRunner::run(db, def, bound, progress.onRows());
    };
    switch (target) {
    case ReportTarget::Preview: {
        // The rows and the preview are locals, so this relies on showDialog returning only when
        // the window is done with.
        const ReportData data = read();
        ReportPreviewDialog preview(def, data, filters, Application()->MainForm());
        user.showDialog(preview);
        break;
    }
    case ReportTarget::Print: {
        const ReportData data = read();
        QPrinter printer(QPrinter::HighResolution);
        // The printer is asked for after the reading, so a cancelled reading does not lead to the
        // question. Choosing no printer prints nothing, yet Execute still returns true.
        if (user.choosePrinter(printer, Application()->MainForm(), QCoreApplication::translate("kdr::TReportDialog", "Imprimir relatório")))
            ReportOutput::print(def, data, filters, &printer);
        break;
    }
    // Files are written as the rows are read, none of them kept.
    case ReportTarget::Pdf: {
        // Reading and writing are one step here, so the progress covers both and ends with this
        // block, also when the writing throws.
        const ReadingProgress progress(m_showProgress ? &user : nullptr, def.code());
        ReportOutput::writePdf(db, def, bound, filters, outPath, {}, progress.onRows());
        break;
    }
    case ReportTarget::Csv: {
        const ReadingProgress progress(m_showProgress ? &user : nullptr, def.code());
        // Takes no filter texts, unlike the PDF and XLSX calls.
        ReportOutput::writeCsv(db, def, bound, outPath, progress.onRows(), ReportOutput::csvStyle());
        break;
    }
    case ReportTarget::Xlsx: {
        const ReadingProgress progress(m_showProgress ? &user : nullptr, def.code());
        ReportOutput::writeXlsx(db, def, bound, filters, outPath, progress.onRows());
        break;
    }
    }
    // TfrmReportBase takes this as the sign to tell the user that the file was saved.
    return true;
}

} // namespace kdr
