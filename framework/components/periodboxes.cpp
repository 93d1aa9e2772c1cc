/*
 * Keeps two date boxes in step with one period rule. The event filter on both boxes opens the
 * rules on a context menu or F3, and the chosen action goes through setRule, which resolves the
 * rule and writes both dates. Text changes feed back: outside setRule, an edit in either box drops
 * the rule but leaves the dates as they are.
 */
#include "components/periodboxes.h"

#include "components/tdatebox.h"
#include "core/automationdate.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include <memory>

namespace kdr {

PeriodBoxes::PeriodBoxes(TDateBox *from, TDateBox *to) : QObject(from), m_from(from), m_to(to)
{
    for (TDateBox *box : {from, to}) {
        box->installEventFilter(this);
        // Any change but the rule's own is a date of the user's: the rule no longer holds.
        connect(box, &QLineEdit::textChanged, this, [this] {
            if (!m_setting)
                m_rule.reset();
        });
    }
}

PeriodBoxes *PeriodBoxes::of(const TDateBox *from)
{
    // The constructor makes the from-box the parent, so the pair is found among its direct
    // children, not through the to-box.
    return from ? from->findChild<PeriodBoxes *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void PeriodBoxes::setRule(const PeriodRule &rule, const QDate &today)
{
    const auto [first, last] = rule.resolve(today);
    // While this is set, text changes from the two setDate calls leave m_rule alone.
    m_setting = true;
    m_from->setDate(AutomationDate::fromDate(first));
    m_to->setDate(AutomationDate::fromDate(last));
    m_setting = false;
    m_rule = rule;
}

QMenu *PeriodBoxes::addRulesMenu(QMenu *menu)
{
    QMenu *rules = menu->addMenu(tr("&Período"));
    rules->setObjectName(QStringLiteral("periodRules"));
    addRules(rules);
    return rules;
}

void PeriodBoxes::addRules(QMenu *menu)
{
    QList<PeriodRule> rules = PeriodRule::offered();
    // A rule of another count, opened from a file, is shown too, ticked.
    if (m_rule && !rules.contains(*m_rule))
        rules << *m_rule;
    for (const PeriodRule &rule : std::as_const(rules)) {
        QAction *a = menu->addAction(rule.label());
        a->setData(rule.text());
        a->setCheckable(true);
        a->setChecked(m_rule && *m_rule == rule);
        // The rule is captured by value because the list is local; today is read on the click, not
        // when the menu is built.
        connect(a, &QAction::triggered, this, [this, rule] { setRule(rule, PeriodRule::today()); });
    }
}

bool PeriodBoxes::eventFilter(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<TDateBox *>(watched);
    if (!box || !box->isEnabled() || box->isReadOnly())
        return false;
    if (event->type() == QEvent::ContextMenu) {
        // The box's own editing entries, then the rules.
        std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
        menu->addSeparator();
        addRulesMenu(menu.get());
        menu->exec(static_cast<QContextMenuEvent *>(event)->globalPos());
        // Returning true keeps the box from opening its own menu as well.
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Shift+F3 or Ctrl+F3 passes through to the box.
        if (key->key() == Qt::Key_F3 && key->modifiers() == Qt::NoModifier) {
            QMenu rules(box);
            addRules(&rules);
            rules.exec(box->mapToGlobal(QPoint(0, box->height())));
            return true;
        }
    }
    return false;
}

} // namespace kdr
