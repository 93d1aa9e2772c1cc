#pragma once

#include "core/export.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace kdr {

// A period named by a rule ("proximo-mes", "ultimos-7-dias") instead of two dates: kept as a
// rule in a filters file and resolved to dates when a run starts, so a saved set or a timer's
// input never goes stale. Weeks start on Monday.
class KDR_EXPORT PeriodRule
{
public:
    // The file's spelling, exactly (lower case, no blanks); nothing for any other text.
    static std::optional<PeriodRule> parse(const QString &text);
    // The rules a date box offers, in the order of its menu.
    static QList<PeriodRule> offered();
    // The host's day, in its time zone.
    static QDate today();

    QString text() const;
    // As people read it, in the host's language: "Próximo mês", "Últimos 7 dias".
    QString label() const;
    // The first and last day of the period, today being `today`.
    QPair<QDate, QDate> resolve(const QDate &today) const;

    bool operator==(const PeriodRule &other) const = default;

    static constexpr int maxDays = 366;

private:
    enum class Kind { Today, Tomorrow, Yesterday, ThisWeek, NextWeek, LastWeek, ThisMonth, NextMonth, LastMonth, NextDays, LastDays };
    PeriodRule(Kind kind, int days = 0) : m_kind(kind), m_days(days) {}

    Kind m_kind;
    int m_days;
};

} // namespace kdr
