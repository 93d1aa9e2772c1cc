#include "components/periodboxes.h"

#include "components/tdatebox.h"
#include "core/automationdate.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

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
    return from ? from->findChild<PeriodBoxes *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void PeriodBoxes::setRule(const PeriodRule &rule, const QDate &today)
{
    const auto [first, last] = rule.resolve(today);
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
    for (const PeriodRule &rule : PeriodRule::offered()) {
        QAction *a = rules->addAction(rule.label());
        a->setData(rule.text());
        a->setCheckable(true);
        a->setChecked(m_rule && *m_rule == rule);
        connect(a, &QAction::triggered, this, [this, rule] { setRule(rule, PeriodRule::today()); });
    }
    return rules;
}

void PeriodBoxes::showMenu(TDateBox *box, const QPoint &at, bool withEditActions)
{
    QMenu *menu = withEditActions ? box->createStandardContextMenu() : new QMenu(box);
    if (withEditActions) {
        menu->addSeparator();
        addRulesMenu(menu);
    } else {
        // The key opens the rules themselves.
        QMenu *rules = addRulesMenu(menu);
        rules->exec(at);
        delete menu;
        return;
    }
    menu->exec(at);
    delete menu;
}

bool PeriodBoxes::eventFilter(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<TDateBox *>(watched);
    if (!box || !box->isEnabled() || box->isReadOnly())
        return false;
    if (event->type() == QEvent::ContextMenu) {
        showMenu(box, static_cast<QContextMenuEvent *>(event)->globalPos(), true);
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F3 && key->modifiers() == Qt::NoModifier) {
            showMenu(box, box->mapToGlobal(QPoint(0, box->height())), false);
            return true;
        }
    }
    return false;
}

} // namespace kdr
