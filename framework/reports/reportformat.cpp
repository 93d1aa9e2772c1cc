#include "reports/reportformat.h"

#include <QLocale>

#include <cmath>

namespace kdr::ReportFormat {

namespace {

const QLocale &brazil()
{
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}

QDateTime fromIsoText(QString text)
{
    text = text.trimmed();
    if (text.size() > 10 && text.at(10) == u' ')
        text[10] = u'T';
    if (text.size() == 10)
        return QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
    return QDateTime::fromString(text, Qt::ISODate);
}

// A sum of doubles can land a hair below zero; it must not print as "-0,00".
double withoutNegativeZero(double number, int decimals)
{
    return std::abs(number) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : number;
}

// A spreadsheet opening the CSV runs a cell that starts with one of these as a formula
// (=HYPERLINK(...), +cmd|..., @SUM(...)); a leading apostrophe keeps it a text.
QString notAFormula(QString text)
{
    if (!text.isEmpty()) {
        const char16_t first = text.front().unicode();
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r')
            text.prepend(u'\'');
    }
    return text;
}

bool holdsDateOnly(const QVariant &value)
{
    return value.typeId() == QMetaType::QDate;
}

// The text form SQLite keeps dates in, read without building a QDateTime, which costs far
// more per value than a large report can afford.
struct StoredDateTime
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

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
    StoredDateTime t;
    if (s.size() < 10 || s[4] != u'-' || s[7] != u'-' || !digitsAt(s, 0, 4, &t.year)
        || !digitsAt(s, 5, 2, &t.month) || !digitsAt(s, 8, 2, &t.day) || !QDate::isValid(t.year, t.month, t.day))
        return false;
    if (s.size() > 10) {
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
                for (end = 20; end < s.size() && digitsAt(s, end, 1, &fraction); ++end) {
                }
            }
        }
        if (end != s.size() || !QTime::isValid(t.hour, t.minute, t.second))
            return false;
    }
    *out = t;
    return true;
}

void appendPadded(QString &text, int value, int width)
{
    char buffer[8];
    for (int i = width - 1; i >= 0; --i) {
        buffer[i] = char('0' + value % 10);
        value /= 10;
    }
    text.append(QLatin1String(buffer, width));
}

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

// Dates held as text in the stored form skip QDateTime altogether.
bool storedText(const QVariant &value, StoredDateTime *t)
{
    return value.typeId() == QMetaType::QString && readStored(*static_cast<const QString *>(value.constData()), t);
}

} // namespace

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

QDateTime toDateTime(const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0));
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return fromIsoText(value.toString());
    default:
        return {};
    }
}

QString brazilianNumber(double number, int decimals)
{
    return brazil().toString(withoutNegativeZero(number, decimals), 'f', decimals);
}

QString display(const QVariant &value, const ReportColumn &column)
{
    if (value.isNull())
        return {};
    switch (column.format) {
    case ReportColumn::Format::Number: {
        double d = 0;
        return toNumber(value, &d) ? brazilianNumber(d, column.decimals) : value.toString();
    }
    case ReportColumn::Format::Date:
    case ReportColumn::Format::DateTime: {
        StoredDateTime stored;
        if (storedText(value, &stored))
            return brazilianText(stored, column.format == ReportColumn::Format::DateTime);
        const QDateTime dt = toDateTime(value);
        if (!dt.isValid())
            return value.toString();
        return dt.toString(column.format == ReportColumn::Format::Date
                               ? QStringLiteral("dd/MM/yyyy")
                               : QStringLiteral("dd/MM/yyyy HH:mm"));
    }
    case ReportColumn::Format::Text:
        break;
    }
    if (!column.shownValues.isEmpty()) {
        const QString text = value.toString();
        return column.shownValues.value(text, text);
    }
    return value.toString();
}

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
    bool needsQuotes = false;
    for (const QChar c : text) {
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n') {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes)
        return text;
    QString quoted = text;
    quoted.replace(u'"', QLatin1String("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace kdr::ReportFormat
