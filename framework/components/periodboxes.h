#pragma once

#include "core/export.h"
#include "core/periodrule.h"

#include <QObject>

#include <optional>

class QMenu;

namespace kdr {

class TDateBox;

// Two date boxes that make a period, and the period rule in force on them: a rule chosen from
// either box's context menu (or F3) sets both dates by value and stays in force until a date
// is changed any other way. Owned by the from-box.
class KDR_EXPORT PeriodBoxes : public QObject
{
    Q_OBJECT
public:
    PeriodBoxes(TDateBox *from, TDateBox *to);

    // The pair the from-box belongs to; null when it has none.
    static PeriodBoxes *of(const TDateBox *from);

    std::optional<PeriodRule> rule() const { return m_rule; }
    // Both boxes at the rule's dates for `today`, and the rule in force.
    void setRule(const PeriodRule &rule, const QDate &today);
    // A submenu of the rules, each choosing itself for today, added to `menu`.
    QMenu *addRulesMenu(QMenu *menu);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addRules(QMenu *menu);

    TDateBox *m_from;
    TDateBox *m_to;
    std::optional<PeriodRule> m_rule;
    bool m_setting = false;
};

} // namespace kdr
