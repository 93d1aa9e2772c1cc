/*
 * Turns a pattern such as dd/MM/yyyy into an ordered list of fields plus one separator, then uses
 * both to print dates and to read typed ones. The constructor parses once; after a failure the
 * object keeps an error text and no fields, and printing or reading gives an empty result. Reading
 * a full date and completing a partial one both end in fromParts, which checks digits and range.
 * Two-digit years go through nearestYear in both directions, so the same reference day must be
 * given when printing and reading for a date to survive the round trip.
 */
#include "core/dateformat.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace kdr {

namespace {

const QString kHint = QStringLiteral(
    "Use dia (d ou dd), mês (M ou MM) e ano (yy ou yyyy), cada um uma vez e em qualquer ordem, separados por um "
    "mesmo caractere que não seja letra, dígito nem aspas, por exemplo dd/MM/yyyy, MM/dd/yyyy, yyyy-MM-dd ou "
    "dd.MM.yy.");

// ASCII digits only, and at least one: an empty piece, as in "15//2024", is refused here.
bool isDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString capitalised(QString s)
{
    s[0] = s[0].toUpper();
    return s;
}

// Runs of letters and of other characters, in order: "dd/MM/yyyy" gives dd, /, MM, /, yyyy.
QStringList runs(const QString &pattern)
{
    QStringList result;
    for (const QChar c : pattern) {
        // last().back() is safe because a run is only ever created with a character in it.
        if (!result.isEmpty() && result.last().back().isLetter() == c.isLetter())
            result.last().append(c);
        else
            result.append(QString(c));
    }
    return result;
}

} // namespace

DateFormat::DateFormat(const QString &pattern) : m_pattern(pattern)
{
    m_error = parsePattern(runs(pattern));
    if (!m_error.isEmpty()) {
        m_error += QLatin1Char(' ') + kHint;
        // parsePattern may have stored some fields before it met the fault.
        m_parts.clear();
    }
}

QString DateFormat::parsePattern(const QStringList &tokens)
{
    // Indexed by int(Field), so the order here must follow the enum's.
    static const QStringList fieldNames{QStringLiteral("o dia"), QStringLiteral("o mês"), QStringLiteral("o ano")};
    // With a letter run at both ends, even tokens are fields and odd ones separators, which the
    // loops below rely on.
    if (!tokens.isEmpty() && (!tokens.front().front().isLetter() || !tokens.back().front().isLetter()))
        return QStringLiteral("O formato deve começar e terminar por dia, mês ou ano.");
    for (qsizetype i = 0; i < tokens.size(); i += 2) {
        const QString &t = tokens.at(i);
        if (t == QLatin1String("d") || t == QLatin1String("dd"))
            m_parts.append({Field::Day, int(t.size())});
        else if (t == QLatin1String("M") || t == QLatin1String("MM"))
            m_parts.append({Field::Month, int(t.size())});
        else if (t == QLatin1String("yy") || t == QLatin1String("yyyy"))
            m_parts.append({Field::Year, int(t.size())});
        else
            return QStringLiteral("\"%1\" não é dia, mês nem ano.").arg(t);
    }
    if (tokens.size() > 5)
        return QStringLiteral("O formato tem só dia, mês e ano; \"%1\" sobra.").arg(tokens.mid(5).join(QString()));
    for (qsizetype i = 1; i < tokens.size(); i += 2) {
        const QChar c = tokens.at(i).front();
        if (tokens.at(i).size() != 1 || c.isDigit() || c == QLatin1Char('\'') || c == QLatin1Char('"')
            || c != tokens.at(1).front())
            return QStringLiteral("Entre dia, mês e ano vai um só caractere, o mesmo nos dois lugares.");
        m_separator = c;
    }
    // At most five tokens remain, so one of each field means exactly three fields and a separator
    // that has been set.
    for (const Field f : {Field::Day, Field::Month, Field::Year}) {
        const auto count = std::count_if(m_parts.cbegin(), m_parts.cend(), [f](const Part &p) { return p.field == f; });
        if (count == 0)
            return QStringLiteral("Falta %1.").arg(fieldNames.at(int(f)));
        if (count > 1)
            return QStringLiteral("%1 aparece mais de uma vez.").arg(capitalised(fieldNames.at(int(f))));
    }
    return {};
}

QString DateFormat::toText(const QDate &date, const QDate &today) const
{
    if (!date.isValid() || !isValid() || date < first() || date > last())
        return {};
    const int yy = date.year() % 100;
    // Two digits are enough only if reading them back gives this year. With today in 2024, 1999
    // prints as 99, but 1950 prints in full because 50 would be read as 2050.
    const bool shortYear = nearestYear(yy, date.month(), date.day(), today) == date.year();
    QStringList fields;
    for (const Part &p : m_parts) {
        int value = p.field == Field::Day ? date.day() : p.field == Field::Month ? date.month() : date.year();
        int width = p.width;
        if (p.field == Field::Year && p.width == 2) {
            value = shortYear ? yy : value;
            width = shortYear ? 2 : 4;
        }
        // Padding never cuts: width 1 prints day 5 as "5" and day 15 as "15".
        fields.append(QString::number(value).rightJustified(width, QLatin1Char('0')));
    }
    return fields.join(m_separator);
}

QDate DateFormat::read(const QString &text, const QDate &today) const
{
    const QStringList parts = text.trimmed().split(m_separator);
    if (!isValid() || parts.size() != 3)
        return {};
    QList<Field> order;
    for (const Part &p : m_parts)
        order.append(p.field);
    return fromParts(parts, order, today);
}

QDate DateFormat::complete(const QString &text, const QDate &today) const
{
    QStringList parts = text.trimmed().split(m_separator);
    // A separator just typed, as in "15/", does not count as a second part.
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    if (!isValid() || parts.size() > 3)
        return {};
    QList<Field> order;
    for (const Part &p : m_parts) {
        // One part is the day; two are day and month in the pattern's order, so "3-15" under
        // yyyy-MM-dd is 15 March.
        if (parts.size() == 3 || (p.field != Field::Year && (parts.size() == 2 || p.field == Field::Day)))
            order.append(p.field);
    }
    return fromParts(parts, order, today);
}

// Needs as many parts as order has entries; fields not in order keep today's month and year.
QDate DateFormat::fromParts(const QStringList &parts, const QList<Field> &order, const QDate &today) const
{
    int day = 0, month = today.month(), year = today.year();
    bool shortYear = false;
    for (qsizetype i = 0; i < order.size(); ++i) {
        const QString &s = parts.at(i);
        const qsizetype maxWidth = order.at(i) == Field::Year ? 4 : 2;
        if (!isDigits(s) || s.size() > maxWidth || (order.at(i) == Field::Year && s.size() == 3))
            return {};
        const int n = s.toInt();
        if (order.at(i) == Field::Day)
            day = n;
        else if (order.at(i) == Field::Month)
            month = n;
        else {
            year = n;
            shortYear = s.size() <= 2;
        }
    }
    // Waits until the loop ends, since the year may stand before the month and day it is weighed
    // with.
    if (shortYear)
        year = nearestYear(year, month, day, today);
    const QDate date(year, month, day);
    // An invalid QDate sorts below valid ones, so 31 February also fails here.
    return date >= first() && date <= last() ? date : QDate();
}

// Picks the century that puts the date closest to today: in 2080, 10 gives 2110, 30 years off, not
// 2010. A tie keeps the earlier year.
int DateFormat::nearestYear(int yy, int month, int day, const QDate &today)
{
    const int century = today.year() - today.year() % 100;
    int best = century + yy;
    qint64 bestDistance = -1;
    for (const int year : {century - 100 + yy, century + yy, century + 100 + yy}) {
        const QDate d(year, month, day);
        // Skips centuries without that day: in 2080, 29 February 00 gives 2000, as 1900 and 2100
        // are not leap years.
        if (!d.isValid())
            continue;
        const qint64 distance = std::llabs(today.daysTo(d));
        if (bestDistance < 0 || distance < bestDistance) {
            best = year;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace kdr
