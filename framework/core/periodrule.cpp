/*
 * Converts period rules between their file spelling, their label for people and a pair of dates.
 * The rules without a count live in one table whose index doubles as the Kind value, and parse(),
 * offered(), text() and label() all rely on that match. The two counted rules are handled apart,
 * with their days in m_days. resolve() works only from the day it is given, so the caller decides
 * what today is.
 */
#include "core/periodrule.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <iterator>

namespace kdr {

namespace {

// The spelling is matched and written as it stands, while the label is source text that label()
// translates at each call, so it follows the language in use then.
struct Named
{
    const char *text;
    const char *label;
};

// In Kind's order, up to the two rules that carry a count.
constexpr Named fixed[] = {
    {"hoje", QT_TRANSLATE_NOOP("kdr::PeriodRule", "Hoje")},
    {"amanha", QT_TRANSLATE_NOOP("kdr::PeriodRule", "Amanhã")},
    {"ontem", QT_TRANSLATE_NOOP("kdr::PeriodRule", "Ontem")},
    {"esta-semana", QT_TRANSLATE_NOOP("kdr::PeriodRule", "Esta semana")},
    {"proxima-semana", QT_TRANSLATE_NOOP("kdr::PeriodRule", "Próxima semana")},
    {"semana-passada", QT_TRANSLATE_NOOP("kdr::PeriodRule", "Semana passada")},
    {"este-mes", QT_TRANSLATE_NOOP("kdr::PeriodRule", "Este mês")},
    {"proximo-mes", QT_TRANSLATE_NOOP("kdr::PeriodRule", "Próximo mês")},
    {"mes-passado", QT_TRANSLATE_NOOP("kdr::PeriodRule", "Mês passado")},
};
constexpr int fixedCount = int(std::size(fixed));

// Qt numbers Monday 1 and Sunday 7, so a Sunday goes back six days and a Monday stays put.
QDate monday(const QDate &d)
{
    return d.addDays(1 - d.dayOfWeek());
}

QPair<QDate, QDate> week(const QDate &d)
{
    return {monday(d), monday(d).addDays(6)};
}

QPair<QDate, QDate> month(const QDate &d)
{
    // Stepping back a day from the next month's first finds the last day whatever the month's
    // length, leap years included.
    const QDate first(d.year(), d.month(), 1);
    return {first, first.addMonths(1).addDays(-1)};
}

} // namespace

std::optional<PeriodRule> PeriodRule::parse(const QString &text)
{
    for (int i = 0; i < fixedCount; ++i)
        if (text == QLatin1String(fixed[i].text))
            return PeriodRule(Kind(i));
    // The count as people write it: no sign, no leading zero.
    static const QRegularExpression counted(QStringLiteral("^(proximos|ultimos)-([1-9][0-9]{0,2})-dias$"));
    // Three digits at most keep toInt() from overflowing, but still let 367 to 999 through, which
    // the maxDays check refuses.
    const QRegularExpressionMatch m = counted.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int days = m.captured(2).toInt();
    if (days > maxDays)
        return std::nullopt;
    return PeriodRule(m.captured(1) == QLatin1String("proximos") ? Kind::NextDays : Kind::LastDays, days);
}

QList<PeriodRule> PeriodRule::offered()
{
    QList<PeriodRule> rules;
    for (int i = 0; i < fixedCount; ++i)
        rules << PeriodRule(Kind(i));
    for (const int days : {7, 30})
        rules << PeriodRule(Kind::NextDays, days) << PeriodRule(Kind::LastDays, days);
    return rules;
}

QDate PeriodRule::today()
{
    return QDate::currentDate();
}

QString PeriodRule::text() const
{
    switch (m_kind) {
    case Kind::NextDays:
        return QStringLiteral("proximos-%1-dias").arg(m_days);
    case Kind::LastDays:
        return QStringLiteral("ultimos-%1-dias").arg(m_days);
    // Only the counted kinds lie past the end of the table, so the index stays in range here.
    default:
        return QString::fromLatin1(fixed[int(m_kind)].text);
    }
}

QString PeriodRule::label() const
{
    switch (m_kind) {
    case Kind::NextDays:
        // The text is translated with %1 still in it, since the catalogue is looked up by the
        // source text; the number goes in afterwards.
        return QCoreApplication::translate("kdr::PeriodRule", "Próximos %1 dias").arg(m_days);
    case Kind::LastDays:
        return QCoreApplication::translate("kdr::PeriodRule", "Últimos %1 dias").arg(m_days);
    default:
        return QCoreApplication::translate("kdr::PeriodRule", fixed[int(m_kind)].label);
    }
}

QPair<QDate, QDate> PeriodRule::resolve(const QDate &today) const
{
    switch (m_kind) {
    case Kind::Today:
        return {today, today};
    case Kind::Tomorrow:
        return {today.addDays(1), today.addDays(1)};
    case Kind::Yesterday:
        return {today.addDays(-1), today.addDays(-1)};
    case Kind::ThisWeek:
        return week(today);
    case Kind::NextWeek:
        return week(today.addDays(7));
    case Kind::LastWeek:
        return week(today.addDays(-7));
    case Kind::ThisMonth:
        return month(today);
    case Kind::NextMonth:
        // Counting from the 1st avoids days the next month lacks, such as 31 January moved to
        // February.
        return month(QDate(today.year(), today.month(), 1).addMonths(1));
    case Kind::LastMonth:
        return month(QDate(today.year(), today.month(), 1).addMonths(-1));
    case Kind::NextDays:
        // Today is the first of the days.
        return {today, today.addDays(m_days - 1)};
    case Kind::LastDays:
        // Today is the last of the days: 7 days on the 10th run from the 4th to the 10th.
        return {today.addDays(1 - m_days), today};
    }
    return {};
}

} // namespace kdr
