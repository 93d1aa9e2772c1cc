#include "support/scriptedinteraction.h"

#include "vcl/application.h"

#include <QAbstractItemModel>
#include <QApplication>

namespace kdr {

ScriptedInteraction::ScriptedInteraction() : m_previous(&Interaction::current())
{
    Interaction::install(this);
}

ScriptedInteraction::~ScriptedInteraction()
{
    // Only put the previous one back while we are still the one installed; a test that
    // installed another in between keeps it.
    if (&Interaction::current() == this)
        Interaction::install(m_previous);
}

void ScriptedInteraction::answerPickList(const QStringList &keys)
{
    m_pickListAnswers.enqueue({false, false, keys, {}});
}

void ScriptedInteraction::answerPickListRows(const QList<int> &rows)
{
    m_pickListAnswers.enqueue({false, true, {}, rows});
}

void ScriptedInteraction::cancelPickList()
{
    m_pickListAnswers.enqueue({true, false, {}, {}});
}

void ScriptedInteraction::answerPickOne(int row)
{
    m_pickOneAnswers.enqueue(row);
}

void ScriptedInteraction::cancelPickOne()
{
    m_pickOneAnswers.enqueue(-1);
}

void ScriptedInteraction::reset()
{
    m_errors.clear();
    m_pickListCalls.clear();
    m_pickOneCalls.clear();
    m_pickListAnswers.clear();
    m_pickOneAnswers.clear();
    m_busyStarts = m_busyStops = 0;
    m_busyWidget = nullptr;
    m_busyKind = -1;
}

QStringList ScriptedInteraction::errorTexts() const
{
    QStringList l;
    for (const ShownError &e : m_errors)
        l << e.text;
    return l;
}

void ScriptedInteraction::showError(const QString &text)
{
    QWidget *active = TScreen::instance().ActiveControl();
    m_errors.append({text, active, active ? active->objectName() : QString(), QApplication::focusWidget()});
    if (m_errorHook)
        m_errorHook(m_errors.last());
}

bool ScriptedInteraction::pickList(QAbstractItemModel *model, int keyColumn, const QList<int> &visibleColumns,
                                   const QString &title, const QString &emptyText, QStringList &keys)
{
    PickListCall call{model, keyColumn, visibleColumns, title, emptyText, keys, model ? model->rowCount() : 0, false};
    if (m_pickListAnswers.isEmpty() || m_pickListAnswers.head().cancel) {
        if (!m_pickListAnswers.isEmpty())
            m_pickListAnswers.dequeue();
        m_pickListCalls.append(call);
        return false;
    }
    const PickListAnswer a = m_pickListAnswers.dequeue();
    QStringList picked = a.keys;
    if (a.byRow) {
        for (int row : a.rows)
            picked << model->index(row, keyColumn).data().toString();
    }
    keys = picked;
    call.answered = true;
    m_pickListCalls.append(call);
    return true;
}

int ScriptedInteraction::pickOne(QAbstractItemModel *model, const QList<int> &visibleColumns, const QString &title)
{
    const int answer = m_pickOneAnswers.isEmpty() ? -1 : m_pickOneAnswers.dequeue();
    m_pickOneCalls.append({model, visibleColumns, title, model ? model->rowCount() : 0, answer});
    return answer;
}

void ScriptedInteraction::startBusy(QWidget *over, int kind)
{
    ++m_busyStarts;
    m_busyWidget = over;
    m_busyKind = kind;
}

void ScriptedInteraction::stopBusy()
{
    ++m_busyStops;
}

} // namespace kdr
