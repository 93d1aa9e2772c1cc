#pragma once

#include "reports/reportdata.h"
#include "reports/reportdefinition.h"

#include "core/dateformat.h"

#include <QDateTime>
#include <QLocale>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace kdr::ReportFormat {

// How a CSV file is written. Rfc4180 is for programs: ',' between fields, '.' decimals, ISO
// dates, UTF-8 without a byte order mark. A local style is for a spreadsheet set up for a
// language, in the forms that every common spreadsheet's default import reads as numbers
// and dates: in Portuguese ';' between fields and ',' decimals, ISO dates (2026-12-18,
// 2026-12-18 08:30), UTF-8 with a byte order mark (which tells the spreadsheet the
// encoding); a field holding ',' or ';' is quoted, as spreadsheets split at both.
struct CsvStyle
{
    QChar separator = u',';
    QChar decimalPoint = u'.';
    bool forSpreadsheet = false;
    bool byteOrderMark = false;

    bool isRfc4180() const { return !forSpreadsheet; }

    static CsvStyle rfc4180() { return {}; }
    // The style of a spreadsheet set up for a language ("pt_BR", "en_US"...).
    static CsvStyle local(const QString &language);
};

// The order of a language's short dates with a four-digit year, as its spreadsheets show
// dates ("dd/MM/yyyy" in Portuguese, "M/d/yyyy" in American English).
QString spreadsheetDateFormat(const QString &language);

// The number in a value: a number, or a text in '.' decimal form (as some engines hand
// NUMERIC over). False for null and anything else.
bool toNumber(const QVariant &value, double *number);

// The date and time in a value: a date or date-time, or an ISO text
// ("2026-12-18", "2026-12-18 08:30:00", "2026-12-18T08:30:00"), as a wall-clock time
// (core/wallclock.h): what was stored, whatever the host's zone. Invalid when it holds none.
QDateTime toDateTime(const QVariant &value);

// A date and time in parts, as the cells of a spreadsheet take it.
struct DateParts
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool hasTime = false; // the value held a time of day, not only a date
};

// The parts of a date or date-time value (see toDateTime); false when it holds none. Dates
// held as text in their stored form are read without building a QDateTime.
bool toDateParts(const QVariant &value, DateParts *parts);

// The filters a printed report shows: the caller's, then the ones the report cannot apply.
QList<QPair<QString, QString>> printedFilters(const ReportDefinition &def,
                                              const QList<QPair<QString, QString>> &filters);

// How a printed page writes numbers and dates: in the host's language's numbers (1.234,56 in
// Portuguese, 1,234.56 in English) and the screens' short date format, so that a report reads
// as the screen that asked for it. The default is Portuguese with dd/MM/yyyy.
struct PageStyle
{
    QLocale numbers = QLocale(QLocale::Portuguese, QLocale::Brazil);
    DateFormat dates = DateFormat(QStringLiteral("dd/MM/yyyy"));

    // language as the host's setting gives it ("pt_BR", "en"; empty is Portuguese), dateFormat
    // the host's short date format (an invalid one keeps dd/MM/yyyy).
    static PageStyle local(const QString &language, const QString &dateFormat);
};

// The style the pages of this session are written in (set by the report dialog before a run,
// read by every page, from any thread).
const PageStyle &pageStyle();
void setPageStyle(const PageStyle &style);

// A number with the given decimals, in the page style.
QString pageNumber(double number, int decimals);
// A date, with HH:mm when withTime, in the page style.
QString pageDate(const QDateTime &when, bool withTime);

// The value as the printed page shows it, in the page style: dates (and HH:mm), numbers,
// null as nothing. A value that does not fit the format shows as it is.
QString display(const QVariant &value, const ReportColumn &column);

// The value as a CSV file holds it: ISO dates, numbers with '.' decimal, null as nothing.
// A text that a spreadsheet would run as a formula (it starts with =, +, -, @, a tab or a
// CR) gets a leading apostrophe; formatted numbers keep their sign.
QString csv(const QVariant &value, const ReportColumn &column);

// One CSV field: quoted, quotes doubled, when it holds a comma, a quote, CR or LF.
QString csvField(const QString &text);

// The same in a CSV style: the style's separator, decimal point and dates.
QString csv(const QVariant &value, const ReportColumn &column, const CsvStyle &style);
QString csvField(const QString &text, QChar separator);
// Appends the value's field to a CSV line: csv(value, column, style), quoted as the style
// needs. A plain text goes straight from the value, which in a long report saves two copies
// per field.
void appendCsvField(QString &out, const QVariant &value, const ReportColumn &column, const CsvStyle &style);
// Appends the head of column `index` to the header line. For a spreadsheet every head after
// the first is quoted: one spreadsheet (Gnumeric) takes the character before the first quote
// of the file as the separator, and else splits at commas.
void appendCsvHead(QString &out, const QString &label, int index, const CsvStyle &style);

// Each "{FIELD}" of text replaced by the field's value as its column shows it (as it is, for a
// field that is no column); names gives the result's column names.
QString fillMarks(const QString &text, const ReportDefinition &def, const ReportData &names,
                  const QVariantList &values);
// A group's heading and the label of its total line, for the row that opens it.
QString groupHeader(const ReportDefinition &def, int level, const ReportData &names, const QVariantList &values);
QString groupFooter(const ReportDefinition &def, int level, const ReportData &names, const QVariantList &values,
                    const QString &header);

} // namespace kdr::ReportFormat
