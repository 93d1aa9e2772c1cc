/*
 * Turns report values into text for printed pages and CSV files, and fills the headings and total
 * lines of groups. Each formatter picks its route by the column's format and reads the value
 * through toNumber or toDateTime, with a cheaper route for dates already stored as ISO text. A
 * value that doesn't fit its column's format falls back to its own text, which the CSV routes
 * guard against being run as a formula. Pages depend on one session-wide page style, to be set
 * before pages are formatted, while the CSV functions take their style as an argument or write the
 * RFC 4180 form.
 */
#include "reports/reportformat.h"

#include "core/wallclock.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kdr::ReportFormat {

namespace {

// Ten characters can only be a bare date, so that case goes to the date parser. A longer text gets
// 'T' at index 10, so "2026-12-18 08:30" and "2026-12-18T08:30" parse alike. A text with an offset
// keeps the offset it was parsed with.
QDateTime fromIsoText(QString text)
{
    text = text.trimmed();
    if (text.size() > 10 && text.at(10) == u' ')
        text[10] = u'T';
    if (text.size() == 10)
        return WallClock::of(QDate::fromString(text, Qt::ISODate));
    const QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    // A text without an offset is a wall-clock time, not one of the host's zone.
    return dt.timeSpec() == Qt::LocalTime ? WallClock::of(dt.date(), dt.time()) : dt;
}

// A sum of doubles can land a hair below zero; it must not print as "-0,00".
double withoutNegativeZero(double number, int decimals)
{
    // Half of the last printed digit for 0 to 6 decimals, so that the usual cases need no pow call
    // for each number.
    static const double halfUnits[] = {0.5, 0.05, 0.005, 0.0005, 0.00005, 0.000005, 0.0000005};
    const double half = decimals >= 0 && decimals < int(std::size(halfUnits)) ? halfUnits[decimals]
                                                                              : 0.5 * std::pow(10.0, -decimals);
    // With 2 decimals the limit is 0.005: -0.004 becomes 0.0 and prints without a sign, while
    // -0.006 is passed on and rounds to -0.01.
    return std::abs(number) < half ? 0.0 : number;
}

// A spreadsheet opening the CSV runs a cell that starts with one of these as a formula
// (=HYPERLINK(...), +cmd|..., @SUM(...)); a leading apostrophe keeps it a text.
bool looksLikeFormula(QStringView text)
{
    if (text.isEmpty())
        return false;
    const char16_t first = text.front().unicode();
    return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r';
}

// Meant for values written as text. Numbers that were formatted successfully must not pass through
// here, or "-5.00" would turn into the text "'-5.00".
QString notAFormula(QString text)
{
    if (looksLikeFormula(text))
        text.prepend(u'\'');
    return text;
}

// other: a second character that splits fields, or the separator again.
bool needsQuotes(QStringView text, QChar separator, QChar other)
{
    for (const QChar c : text) {
        if (c == separator || c == other || c == u'"' || c == u'\r' || c == u'\n')
            return true;
    }
    return false;
}

bool needsQuotes(QStringView text, QChar separator)
{
    return needsQuotes(text, separator, separator);
}

// A spreadsheet's default import splits at commas and semicolons alike (LibreOffice's ticks
// both): a field holding either is quoted, whichever separates the fields.
QChar alsoSplitsAt(const CsvStyle &style)
{
    // Returning the separator again makes the second test in needsQuotes redundant, so the RFC
    // 4180 form quotes for its own separator alone.
    if (!style.forSpreadsheet)
        return style.separator;
    return style.separator == u';' ? QChar(u',') : QChar(u';');
}

// The prefix goes inside the quotes and is not escaped, so it must hold no quote itself. Quotes in
// text are doubled: a"b comes out as "a""b".
void appendQuotedAlways(QString &out, QStringView prefix, QStringView text)
{
    out += u'"';
    out += prefix;
    for (const QChar c : text) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
}

// text as one CSV field, after prefix (empty, or the formula guard's apostrophe).
void appendQuoted(QString &out, QStringView prefix, QStringView text, QChar separator, QChar other)
{
    // Only text is examined, not the prefix: an empty prefix or an apostrophe gives no reason to
    // quote.
    if (!needsQuotes(text, separator, other)) {
        out += prefix;
        out += text;
        return;
    }
    appendQuotedAlways(out, prefix, text);
}

// Goes by the variant's type, so a text holding just a date doesn't count here.
bool holdsDateOnly(const QVariant &value)
{
    return value.typeId() == QMetaType::QDate;
}

// The text form SQLite keeps dates in, read without building a QDateTime, which costs far
// more per value than a large report can afford.
struct StoredDateTime
{
    // The zeros matter: a stored text without a time leaves hour, minute and second at midnight.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Does no bounds check: the caller must make sure that from + count lies within s. Signs and
// spaces are refused, and *value is left alone on failure.
bool digitsAt(QStringView s, qsizetype from, qsizetype count, int *value)
{
    int v = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
    }
    *value = v;
    return true;
}

// "YYYY-MM-DD", optionally followed by " HH:MM", ":SS" and ".fff" (or 'T' for the space).
bool readStored(QStringView s, StoredDateTime *out)
{
    // Parsed into a local so that *out stays unchanged when the text is refused halfway.
    StoredDateTime t;
    // The length test has to come first, as it protects the fixed indexes that follow.
    // QDate::isValid then refuses well-formed but impossible days such as 2026-02-30.
    if (s.size() < 10 || s[4] != u'-' || s[7] != u'-' || !digitsAt(s, 0, 4, &t.year)
        || !digitsAt(s, 5, 2, &t.month) || !digitsAt(s, 8, 2, &t.day) || !QDate::isValid(t.year, t.month, t.day))
        return false;
    if (s.size() > 10) {
        // Lengths 11 to 15 are refused here, before index 13 and the hour and minute digits are
        // read.
        if ((s[10] != u' ' && s[10] != u'T') || s.size() < 16 || s[13] != u':'
            || !digitsAt(s, 11, 2, &t.hour) || !digitsAt(s, 14, 2, &t.minute))
            return false;
        qsizetype end = 16;
        if (s.size() >= 19 && s[16] == u':') {
            if (!digitsAt(s, 17, 2, &t.second))
                return false;
            end = 19;
            if (s.size() > 19 && s[19] == u'.') {
                int fraction = 0;
                // Fraction digits are stepped over and their value dropped: in "2026-12-18
                // 08:30:15.250" end moves from 20 to 23, the text's length.
                for (end = 20; end < s.size() && digitsAt(s, end, 1, &fraction); ++end) {
                }
            }
        }
        // The whole text must have been used up. A trailing "Z" or "+02:00" leaves end short of
        // the size, so a text with an offset is refused here and left to the QDateTime route.
        if (end != s.size() || !QTime::isValid(t.hour, t.minute, t.second))
            return false;
    }
    *out = t;
    return true;
}

// Fills the buffer from the right, so 7 in width 2 gives "07". The width must not exceed the
// buffer's 8 characters, the value must not be negative, and digits beyond the width are lost.
void appendPadded(QString &text, int value, int width)
{
    char buffer[8];
    for (int i = width - 1; i >= 0; --i) {
        buffer[i] = char('0' + value % 10);
        value /= 10;
    }
    text.append(QLatin1String(buffer, width));
}

// The 19 characters reserved are the length of the longest result, as in "2026-12-18T08:30:15".
QString isoText(const StoredDateTime &t, bool withTime)
{
    QString text;
    text.reserve(19);
    appendPadded(text, t.year, 4);
    text += u'-';
    appendPadded(text, t.month, 2);
    text += u'-';
    appendPadded(text, t.day, 2);
    if (withTime) {
        text += u'T';
        appendPadded(text, t.hour, 2);
        text += u':';
        appendPadded(text, t.minute, 2);
        text += u':';
        appendPadded(text, t.second, 2);
    }
    return text;
}

// Gives "18/12/2026 08:30"; seconds are left out, which makes 16 characters the longest result.
QString brazilianText(const StoredDateTime &t, bool withTime)
{
    QString text;
    text.reserve(16);
    appendPadded(text, t.day, 2);
    text += u'/';
    appendPadded(text, t.month, 2);
    text += u'/';
    appendPadded(text, t.year, 4);
    if (withTime) {
        text += u' ';
        appendPadded(text, t.hour, 2);
        text += u':';
        appendPadded(text, t.minute, 2);
    }
    return text;
}

// A date as spreadsheets read it whatever their language: ISO, with a space before the time
// (the form with 'T' some read as text), seconds only when there are any.
QString spreadsheetDate(const StoredDateTime &t, bool withTime)
{
    QString text = isoText(t, withTime);
    if (!withTime)
        return text;
    // Index 10 is where isoText put the 'T'. It exists only with a time, hence the early return
    // above.
    text[10] = u' ';
    // Cuts ":00" from the end: 2026-12-18T08:30:00 becomes "2026-12-18 08:30", while 08:30:15
    // stays whole.
    if (t.second == 0)
        text.chop(3);
    return text;
}

// Dates held as text in the stored form skip QDateTime altogether.
bool storedText(const QVariant &value, StoredDateTime *t)
{
    // The type test must precede the cast, since constData is an untyped pointer to whatever the
    // variant holds.
    return value.typeId() == QMetaType::QString && readStored(*static_cast<const QString *>(value.constData()), t);
}

// QString::number writes '.' and no thousands separators whatever the locale, so the point sits
// decimals + 1 characters from the end. For "1234.50" with 2 decimals that is 7 - 2 - 1 = index 4,
// giving "1234,50". Without decimals there is no point to replace.
QString localNumber(double number, int decimals, QChar point)
{
    QString text = QString::number(withoutNegativeZero(number, decimals), 'f', decimals);
    if (point != u'.' && decimals > 0)
        text.replace(text.size() - decimals - 1, 1, point);
    return text;
}

} // namespace

CsvStyle CsvStyle::local(const QString &language)
{
    const QLocale locale(language);
    CsvStyle style;
    // The style has room for a single character, so a locale whose decimal point is longer falls
    // back to '.', and with it to ',' between fields.
    style.decimalPoint = locale.decimalPoint().size() == 1 ? locale.decimalPoint().front() : QChar(u'.');
    // Where the comma is the decimal point, spreadsheets split fields at semicolons.
    style.separator = style.decimalPoint == u',' ? QChar(u';') : QChar(u',');
    // This flag is what makes isRfc4180 false, and so sends csv and appendCsvField down the
    // spreadsheet route.
    style.forSpreadsheet = true;
    style.byteOrderMark = true;
    return style;
}

QString spreadsheetDateFormat(const QString &language)
{
    const QString name = language.trimmed().isEmpty() || language.compare(QLatin1String("pt"), Qt::CaseInsensitive) == 0
        ? QStringLiteral("pt_BR")
        : language;
    // A short format of "d/M/yy" becomes "d/M/yyyy". The test for "yyyy" is needed because
    // replacing each "yy" in a four-digit form would double it to eight letters.
    QString format = QLocale(name).dateFormat(QLocale::ShortFormat);
    // Two-digit years are read back in the wrong century.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QString csv(const QVariant &value, const ReportColumn &column, const CsvStyle &style)
{
    // An RFC 4180 style is handed to the two-argument csv, so everything below deals with
    // spreadsheets only.
    if (style.isRfc4180())
        return csv(value, column);
    if (value.isNull())
        return {};
    switch (column.format) {
    case ReportColumn::Format::Number: {
        double d = 0;
        return toNumber(value, &d) ? localNumber(d, column.decimals, style.decimalPoint)
                                   : notAFormula(value.toString());
    }
    case ReportColumn::Format::Date:
    case ReportColumn::Format::DateTime: {
        DateParts p;
        if (!toDateParts(value, &p))
            return notAFormula(value.toString());
        const StoredDateTime t{p.year, p.month, p.day, p.hour, p.minute, p.second};
        // The time is written only when the column asks for it and the value holds one: a QDate in
        // a DateTime column comes out as "2026-12-18", without a midnight.
        return spreadsheetDate(t, column.format == ReportColumn::Format::DateTime && p.hasTime);
    }
    case ReportColumn::Format::Text:
        break;
    }
    // For people, words the report translates show in the host's language.
    const QString text = column.shownValues.isEmpty() ? value.toString()
                                                      : column.shownValues.value(value.toString(), value.toString());
    // The guard comes after the lookup, so it judges the word that is really written. A value with
    // no entry in shownValues is written as stored.
    return notAFormula(text);
}

bool toDateParts(const QVariant &value, DateParts *parts)
{
    StoredDateTime t;
    // readStored accepts either exactly 10 characters or at least 16, so a size above 10 means
    // that a time was read.
    if (storedText(value, &t)) {
        *parts = {t.year, t.month, t.day, t.hour, t.minute, t.second,
                  static_cast<const QString *>(value.constData())->size() > 10};
        return true;
    }
    const QDateTime dt = toDateTime(value);
    if (!dt.isValid())
        return false;
    *parts = {dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(), dt.time().minute(),
              dt.time().second(), !holdsDateOnly(value)};
    return true;
}

QList<QPair<QString, QString>> printedFilters(const ReportDefinition &def,
                                              const QList<QPair<QString, QString>> &filters)
{
    // Whoever reads the page learns which of the screen's filters this report leaves aside.
    QList<QPair<QString, QString>> printed = filters;
    QStringList unapplied;
    for (const ReportUnappliedFilter &filter : def.notApplied())
        unapplied.append(filter.filter);
    // All the names share one extra entry, its label in singular or plural: two filters A and B
    // give the value "A, B". With none, the caller's list is returned as it came.
    if (!unapplied.isEmpty())
        printed.append({unapplied.size() == 1 ? QCoreApplication::translate("kdr::ReportLayout", "Filtro não aplicado")
                                              : QCoreApplication::translate("kdr::ReportLayout", "Filtros não aplicados"),
                        unapplied.join(QStringLiteral(", "))});
    return printed;
}

// *number is written only on success. Types not listed, such as bool, are refused even though
// QVariant could convert them, and callers then show the value as text.
bool toNumber(const QVariant &value, double *number)
{
    if (value.isNull())
        return false;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        *number = value.toDouble();
        return true;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        if (ok)
            *number = d;
        return ok;
    }
    default:
        return false;
    }
}

// Null and other types give an invalid QDateTime, so callers test isValid before using the parts.
QDateTime toDateTime(const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return WallClock::stored(value).toDateTime();
    case QMetaType::QDate:
        return WallClock::of(value.toDate());
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return fromIsoText(value.toString());
    default:
        return {};
    }
}

namespace {

// Built on first use from PageStyle's defaults, so pages can be formatted even if setPageStyle was
// not called.
PageStyle &sessionPageStyle()
{
    static PageStyle style;
    return style;
}

// Decides whether display may use brazilianText, which has this one date order fixed in its code.
bool brazilianDates(const PageStyle &style)
{
    return style.dates.pattern() == QLatin1String("dd/MM/yyyy");
}

} // namespace

PageStyle PageStyle::local(const QString &language, const QString &dateFormat)
{
    PageStyle style;
    // For an empty language or a bare "pt" the default member stays, which is Portuguese as
    // written in Brazil.
    if (!language.trimmed().isEmpty() && language.compare(QLatin1String("pt"), Qt::CaseInsensitive) != 0)
        style.numbers = QLocale(language);
    const DateFormat format(dateFormat);
    if (format.isValid())
        style.dates = format;
    return style;
}

const PageStyle &pageStyle()
{
    return sessionPageStyle();
}

// Replaces the object that pageStyle hands out by reference, without a lock. It must therefore
// finish before any thread starts formatting pages.
void setPageStyle(const PageStyle &style)
{
    sessionPageStyle() = style;
}

QString pageNumber(double number, int decimals)
{
    // QLocale adds the thousands separators that the CSV forms leave out: 1234.5 with 2 decimals
    // is "1.234,50" in the default style.
    return pageStyle().numbers.toString(withoutNegativeZero(number, decimals), 'f', decimals);
}

QString pageDate(const QDateTime &when, bool withTime)
{
    const PageStyle &style = pageStyle();
    QString text = style.dates.toText(when.date());
    if (withTime)
        text += when.time().toString(QStringLiteral(" HH:mm"));
    return text;
}

QString display(const QVariant &value, const ReportColumn &column)
{
    if (value.isNull())
        return {};
    switch (column.format) {
    case ReportColumn::Format::Number: {
        double d = 0;
        return toNumber(value, &d) ? pageNumber(d, column.decimals) : value.toString();
    }
    case ReportColumn::Format::Date:
    case ReportColumn::Format::DateTime: {
        // Decided by the column, not the value: a stored "2026-12-18" in a DateTime column shows
        // with 00:00.
        const bool withTime = column.format == ReportColumn::Format::DateTime;
        StoredDateTime stored;
        // The stored text in the default form skips QDateTime, which costs far more per value.
        if (storedText(value, &stored)) {
            if (brazilianDates(pageStyle()))
                return brazilianText(stored, withTime);
            // Another date order needs the DateFormat, so the parts are put back into a QDateTime.
            // Seconds can be left out because pageDate writes only hours and minutes.
            return pageDate(WallClock::of(QDate(stored.year, stored.month, stored.day), QTime(stored.hour, stored.minute)),
                            withTime);
        }
        const QDateTime dt = toDateTime(value);
        if (!dt.isValid())
            return value.toString();
        return pageDate(dt, withTime);
    }
    case ReportColumn::Format::Text:
        break;
    }
    if (!column.shownValues.isEmpty()) {
        const QString text = value.toString();
        // The stored text is the key and also the fallback, so a value without a translation still
        // shows.
        return column.shownValues.value(text, text);
    }
    return value.toString();
}

// Column translations in shownValues are not consulted here: a program reading the file gets the
// stored values, whatever language the report is shown in.
QString csv(const QVariant &value, const ReportColumn &column)
{
    if (value.isNull())
        return {};
    switch (column.format) {
    case ReportColumn::Format::Number: {
        double d = 0;
        return toNumber(value, &d) ? QString::number(withoutNegativeZero(d, column.decimals), 'f', column.decimals)
                                   : notAFormula(value.toString());
    }
    case ReportColumn::Format::Date:
    case ReportColumn::Format::DateTime: {
        StoredDateTime stored;
        if (storedText(value, &stored))
            return isoText(stored, column.format == ReportColumn::Format::DateTime);
        const QDateTime dt = toDateTime(value);
        if (!dt.isValid())
            return notAFormula(value.toString());
        // A QDate has no time of day, so even a DateTime column gets the date alone for it.
        if (column.format == ReportColumn::Format::Date || holdsDateOnly(value))
            return dt.date().toString(Qt::ISODate);
        return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }
    case ReportColumn::Format::Text:
        break;
    }
    return notAFormula(value.toString());
}

QString csvField(const QString &text)
{
    return csvField(text, u',');
}

QString csvField(const QString &text, QChar separator)
{
    // Looks at the given separator, quotes and line breaks only; the second splitting character of
    // spreadsheets is considered in appendCsvField, not here.
    if (!needsQuotes(text, separator))
        return text;
    QString quoted;
    appendQuotedAlways(quoted, {}, text);
    return quoted;
}

void appendCsvField(QString &out, const QVariant &value, const ReportColumn &column, const CsvStyle &style)
{
    // The direct route needs a real QString for the cast below and no translation to apply. RFC
    // 4180 ignores shownValues, so there a column having them can still go this way. Its result
    // must stay equal to that of the csv call at the end.
    if (column.format == ReportColumn::Format::Text && value.typeId() == QMetaType::QString && !value.isNull()
        && (style.isRfc4180() || column.shownValues.isEmpty())) {
        const QString &text = *static_cast<const QString *>(value.constData());
        // The apostrophe travels as a separate prefix, which spares a copy of the text. With ';'
        // between fields, =A;B is written as "'=A;B", quotes included.
        appendQuoted(out, looksLikeFormula(text) ? QStringView(u"'") : QStringView(), text, style.separator,
                     alsoSplitsAt(style));
        return;
    }
    // Formatted numbers can need quotes too: in the Portuguese style 1234.5 with 2 decimals
    // becomes 1234,50, and its comma makes the field "1234,50" with quotes.
    appendQuoted(out, {}, csv(value, column, style), style.separator, alsoSplitsAt(style));
}

void appendCsvHead(QString &out, const QString &label, int index, const CsvStyle &style)
{
    // The separator is written before each head but the first, so heads must be appended in order,
    // starting from index 0. For a spreadsheet with ';' the line looks like Code;"Name";"Total".
    if (index > 0) {
        out += style.separator;
        if (style.forSpreadsheet) {
            appendQuotedAlways(out, {}, label);
            return;
        }
    }
    appendQuoted(out, {}, label, style.separator, alsoSplitsAt(style));
}

namespace {

QString valueText(const ReportDefinition &def, const ReportData &names, const QVariantList &values,
                  const QString &field)
{
    // QList::value gives a null QVariant for an index outside the row, so such a field ends up as
    // empty text.
    const QVariant value = values.value(names.columnIndex(field));
    for (const ReportColumn &column : def.columns()) {
        if (column.field.compare(field, Qt::CaseInsensitive) == 0)
            return display(value, column);
    }
    // A field that is no column has no format to follow, so neither the page style nor its
    // decimals apply.
    return value.toString();
}

} // namespace

QString fillMarks(const QString &text, const ReportDefinition &def, const ReportData &names,
                  const QVariantList &values)
{
    // Compiled once and kept. Braces around anything but a name stay in the text as they are:
    // "{1}" and "{A B}" don't match.
    static const QRegularExpression mark(QStringLiteral("\\{([A-Za-z_][A-Za-z0-9_$]*)\\}"));
    QString filled;
    qsizetype last = 0;
    // Copies the text between marks and each mark's value in turn. Matching runs on the original
    // text, so a value that itself contains "{NAME}" is not expanded again.
    for (const QRegularExpressionMatch &m : mark.globalMatch(text)) {
        filled += text.mid(last, m.capturedStart() - last);
        filled += valueText(def, names, values, m.captured(1));
        last = m.capturedEnd();
    }
    return filled + text.mid(last);
}

QString groupHeader(const ReportDefinition &def, int level, const ReportData &names, const QVariantList &values)
{
    // The level must be a valid index into the definition's groups, as at() does not accept one
    // out of range.
    const ReportGroup &group = def.groups().at(level);
    if (!group.header.isEmpty())
        return fillMarks(group.header, def, names, values);
    // Without a heading of its own, the group is named by its fields' values in order, as in "10 -
    // North". A null value still takes its place as an empty part.
    QStringList parts;
    for (const QString &field : group.fields)
        parts.append(valueText(def, names, values, field));
    return parts.join(QStringLiteral(" - "));
}

QString groupFooter(const ReportDefinition &def, int level, const ReportData &names, const QVariantList &values,
                    const QString &header)
{
    const ReportGroup &group = def.groups().at(level);
    // The header passed in serves only when the group has no footer text: "North" gives "Total
    // North". The space belongs to the translated text, so a translation has to keep it.
    return group.footer.isEmpty() ? QCoreApplication::translate("kdr::ReportLayout", "Total ") + header
                                  : fillMarks(group.footer, def, names, values);
}

} // namespace kdr::ReportFormat
