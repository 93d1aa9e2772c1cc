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

bool holdsDateOnly(const QVariant &value)
{
    return value.typeId() == QMetaType::QDate;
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
    return value.toString();
}

QString csv(const QVariant &value, const ReportColumn &column)
{
    if (value.isNull())
        return {};
    switch (column.format) {
    case ReportColumn::Format::Number: {
        double d = 0;
        return toNumber(value, &d) ? QString::number(withoutNegativeZero(d, column.decimals), 'f', column.decimals) : value.toString();
    }
    case ReportColumn::Format::Date:
    case ReportColumn::Format::DateTime: {
        const QDateTime dt = toDateTime(value);
        if (!dt.isValid())
            return value.toString();
        if (column.format == ReportColumn::Format::Date || holdsDateOnly(value))
            return dt.date().toString(Qt::ISODate);
        return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }
    case ReportColumn::Format::Text:
        break;
    }
    return value.toString();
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
