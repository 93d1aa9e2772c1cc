/*
 * Stands in for the user while a test runs: code that asks through Interaction gets its reply from
 * queues the test filled beforehand. A question takes the head of its own queue, is recorded
 * together with the reply given, and falls back to "cancel" when that queue is empty, so no call
 * waits for a real user. Answers must therefore be queued before the code under test asks, in the
 * order it will ask. Errors, dialogs, notices, busy and progress calls are recorded as they come,
 * and hooks let the test look at errors and dialogs at that moment.
 */
#include "support/scriptedinteraction.h"

#include "vcl/application.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QPrinter>

#include <utility>

namespace kdr {

// The previous interaction is read in the initializer list, before install() replaces it; read
// afterwards, it would be this object itself.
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
    // The fields are cancel, byRow, keys and rows, in that order.
    m_pickListAnswers.enqueue({false, false, keys, {}});
}

void ScriptedInteraction::answerPickListRows(const QList<int> &rows)
{
    // Rows stay numbers until pickList() runs, because the model that turns them into keys is
    // known only then.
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
    // -1 is also what pickOne() answers with an empty queue, so both read as a cancel.
    m_pickOneAnswers.enqueue(-1);
}

void ScriptedInteraction::answerPrinter(const QString &path)
{
    m_printerAnswers.enqueue(path);
}

void ScriptedInteraction::refusePrinter()
{
    m_printerAnswers.enqueue(QString());
}

void ScriptedInteraction::answerSaveFile(const QString &path)
{
    m_saveFileAnswers.enqueue(path);
}

void ScriptedInteraction::cancelSaveFile()
{
    m_saveFileAnswers.enqueue(QString());
}

void ScriptedInteraction::reset()
{
    m_errors.clear();
    m_pickListCalls.clear();
    m_pickOneCalls.clear();
    m_pickListAnswers.clear();
    m_pickOneAnswers.clear();
    // Starts and stops go to zero together because busy() compares them; a stop arriving after the
    // reset leaves busy() false.
    m_busyStarts = m_busyStops = 0;
    m_busyWidget = nullptr;
    m_busyKind = -1;
    m_dialogCalls.clear();
    m_printerCalls.clear();
    m_printerAnswers.clear();
    m_saveFileCalls.clear();
    m_saveFileAnswers.clear();
    m_savedFiles.clear();
    m_notices.clear();
    m_progressTexts.clear();
    m_progressStarts = m_progressStops = 0;
    m_progressWidget = nullptr;
    m_cancelProgress = false;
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
    // The name is copied as well as the pointer, since the QPointer turns null once the control is
    // deleted.
    m_errors.append({text, active, active ? active->objectName() : QString(), QApplication::focusWidget()});
    // The hook gets a reference into m_errors, so it must not clear or extend that list while
    // still using it.
    if (m_errorHook)
        m_errorHook(m_errors.last());
}

// On a cancel the caller's keys stay as they were; on an answer they are replaced, not added to.
bool ScriptedInteraction::pickList(QAbstractItemModel *model, int keyColumn, const QList<int> &visibleColumns,
                                   const QString &title, const QString &emptyText, QStringList &keys,
                                   const PasteRule &paste)
{
    // Copied before keys is overwritten, so the record holds what was marked on opening.
    PickListCall call{model, keyColumn, visibleColumns, title, emptyText, keys, model ? model->rowCount() : 0, false,
                      paste};
    // An empty queue and a queued cancel end alike, but just the latter has an entry to remove.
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

void ScriptedInteraction::startProgress(QWidget *over, const QString &text)
{
    ++m_progressStarts;
    m_progressWidget = over;
    m_progressTexts << text;
}

bool ScriptedInteraction::stepProgress(const QString &text)
{
    m_progressTexts << text;
    // One request cancels one step: after cancelProgress() the next step returns false and the one
    // after it true.
    return !std::exchange(m_cancelProgress, false);
}

void ScriptedInteraction::stopProgress()
{
    ++m_progressStops;
}

void ScriptedInteraction::showDialog(QDialog &dialog)
{
    QWidget *over = dialog.parentWidget();
    // metaObject() is virtual, so the name is that of the derived dialog, not QDialog.
    m_dialogCalls.append({QString::fromLatin1(dialog.metaObject()->className()), dialog.windowTitle(),
                          over ? over->objectName() : QString()});
    if (m_dialogHook)
        m_dialogHook(dialog);
}

bool ScriptedInteraction::choosePrinter(QPrinter &printer, QWidget *parent, const QString &title)
{
    Q_UNUSED(parent)
    const QString path = m_printerAnswers.isEmpty() ? QString() : m_printerAnswers.dequeue();
    m_printerCalls.append({title, path});
    if (path.isEmpty())
        return false;
    // Set explicitly, so the output is a PDF whatever suffix the path has.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    return true;
}

QString ScriptedInteraction::chooseSaveFile(QWidget *parent, const QString &title, const QString &suggested,
                                            const QString &filter)
{
    Q_UNUSED(parent)
    const QString path = m_saveFileAnswers.isEmpty() ? QString() : m_saveFileAnswers.dequeue();
    m_saveFileCalls.append({title, suggested, filter, path});
    return path;
}

void ScriptedInteraction::showSaved(QWidget *parent, const QString &path)
{
    Q_UNUSED(parent)
    m_savedFiles.append(path);
}

void ScriptedInteraction::showNotice(QWidget *over, const QString &text)
{
    // Callers may pass a control inside the window; the name recorded is that of its top-level
    // window, or empty for null.
    QWidget *window = over ? over->window() : nullptr;
    m_notices.append({text, window ? window->objectName() : QString()});
}

} // namespace kdr
