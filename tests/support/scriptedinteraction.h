#pragma once

#include "vcl/interaction.h"

#include <QList>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QWidget>

class QDialog;

#include <functional>
#include <optional>

namespace kdr {

// The user, scripted: records every error shown (with the control that had, or was last asked
// to take, the focus at that moment), answers the pickers, the printer and the save dialog
// from queued answers, records the windows shown and counts the busy animation and progress. Installs itself on construction and puts back the previous interaction on
// destruction, so one instance on the stack covers one test function.
//
// A picker, printer or save dialog asked with no answer queued answers "cancel", as a user
// closing it would, and is still recorded, so a test sees that it was shown. A window shown is
// not run: it is recorded and handed to the onDialog hook while it is alive.
class ScriptedInteraction : public Interaction
{
public:
    struct ShownError
    {
        QString text;
        QPointer<QWidget> activeControl;  // TScreen::ActiveControl() when the error was shown
        QString activeControlName;        // its objectName then, still there if it is deleted
        QPointer<QWidget> focusWidget;    // QApplication::focusWidget() then
    };

    struct PickListCall
    {
        QAbstractItemModel *model = nullptr;
        int keyColumn = -1;
        QList<int> visibleColumns;
        QString title;
        QString emptyText;
        QStringList preselected;  // the keys marked when the picker opened
        int rowCount = 0;
        bool answered = false;    // false: cancelled (scripted or unscripted)
        PasteRule paste;          // how the picker would read a pasted list
    };

    struct PickOneCall
    {
        QAbstractItemModel *model = nullptr;
        QList<int> visibleColumns;
        QString title;
        int rowCount = 0;
        int answer = -1;
    };

    struct DialogCall
    {
        QString className;   // of the window shown, e.g. kdr::ReportPreviewDialog
        QString title;
        QString parentName;  // objectName of the window it was shown over
    };

    struct PrinterCall
    {
        QString title;
        QString outputFile;  // the file printed to; empty: refused
    };

    struct SaveFileCall
    {
        QString title;
        QString suggested;
        QString filter;
        QString answer;      // empty: cancelled
    };

    struct NoticeCall
    {
        QString text;
        QString overName;    // objectName of the window it was shown in
    };

    ScriptedInteraction();
    ~ScriptedInteraction() override;
    ScriptedInteraction(const ScriptedInteraction &) = delete;
    ScriptedInteraction &operator=(const ScriptedInteraction &) = delete;

    // --- the script; answers are used in the order queued
    void answerPickList(const QStringList &keys);
    // Marks the rows given (by model row) and takes their keys from the key column.
    void answerPickListRows(const QList<int> &rows);
    void cancelPickList();
    void answerPickOne(int row);
    void cancelPickOne();
    // Accepts the print dialog with the printer writing a PDF file at `path`.
    void answerPrinter(const QString &path);
    void refusePrinter();
    void answerSaveFile(const QString &path);
    // The next open dialog answers `path` (empty: cancel).
    void answerOpenFile(const QString &path) { m_openFileAnswers.enqueue(path); }
    void cancelSaveFile();
    // The next progress step answers "cancel", as the user pressing its button would.
    void cancelProgress() { m_cancelProgress = true; }
    // Runs with each window shown, before it goes away (e.g. to look at a preview's pages).
    void onDialog(std::function<void(QDialog &)> hook) { m_dialogHook = std::move(hook); }
    // Runs when an error is shown, after it is recorded (e.g. to check state at that moment).
    void onError(std::function<void(const ShownError &)> hook) { m_errorHook = std::move(hook); }
    // Forgets the record and the queued answers.
    void reset();

    // --- what happened
    const QList<ShownError> &errors() const { return m_errors; }
    QStringList errorTexts() const;
    QString lastError() const { return m_errors.isEmpty() ? QString() : m_errors.last().text; }
    const QList<PickListCall> &pickListCalls() const { return m_pickListCalls; }
    const QList<PickOneCall> &pickOneCalls() const { return m_pickOneCalls; }
    const QList<DialogCall> &dialogCalls() const { return m_dialogCalls; }
    const QList<PrinterCall> &printerCalls() const { return m_printerCalls; }
    const QList<SaveFileCall> &saveFileCalls() const { return m_saveFileCalls; }
    // The files the user was told were saved, in order.
    const QStringList &savedFiles() const { return m_savedFiles; }
    const QList<NoticeCall> &notices() const { return m_notices; }
    int pendingAnswers() const
    {
        return int(m_pickListAnswers.size() + m_pickOneAnswers.size() + m_printerAnswers.size() +
                   m_saveFileAnswers.size());
    }
    int busyStarts() const { return m_busyStarts; }
    int busyStops() const { return m_busyStops; }
    bool busy() const { return m_busyStarts > m_busyStops; }
    QWidget *busyWidget() const { return m_busyWidget; }
    int busyKind() const { return m_busyKind; }
    // Every text a progress showed, its start and its steps, in order.
    const QStringList &progressTexts() const { return m_progressTexts; }
    int progressStarts() const { return m_progressStarts; }
    int progressStops() const { return m_progressStops; }
    bool inProgress() const { return m_progressStarts > m_progressStops; }
    QWidget *progressWidget() const { return m_progressWidget; }

    // --- Interaction
    void showError(const QString &text) override;
    bool pickList(QAbstractItemModel *model, int keyColumn, const QList<int> &visibleColumns, const QString &title,
                  const QString &emptyText, QStringList &keys, const PasteRule &paste = {}) override;
    int pickOne(QAbstractItemModel *model, const QList<int> &visibleColumns, const QString &title) override;
    void startBusy(QWidget *over, int kind) override;
    void stopBusy() override;
    void startProgress(QWidget *over, const QString &text) override;
    bool stepProgress(const QString &text) override;
    void stopProgress() override;
    void showDialog(QDialog &dialog) override;
    bool choosePrinter(QPrinter &printer, QWidget *parent, const QString &title) override;
    QString chooseOpenFile(QWidget *, const QString &, const QString &, const QString &) override
    {
        return m_openFileAnswers.isEmpty() ? QString() : m_openFileAnswers.dequeue();
    }
    QString chooseSaveFile(QWidget *parent, const QString &title, const QString &suggested,
                           const QString &filter) override;
    void showSaved(QWidget *parent, const QString &path) override;
    void showNotice(QWidget *over, const QString &text) override;

private:
    struct PickListAnswer
    {
        bool cancel = false;
        bool byRow = false;
        QStringList keys;
        QList<int> rows;
    };

    Interaction *m_previous;
    QList<ShownError> m_errors;
    QList<PickListCall> m_pickListCalls;
    QList<PickOneCall> m_pickOneCalls;
    QQueue<PickListAnswer> m_pickListAnswers;
    QQueue<int> m_pickOneAnswers;
    std::function<void(const ShownError &)> m_errorHook;
    int m_busyStarts = 0;
    int m_busyStops = 0;
    QPointer<QWidget> m_busyWidget;
    int m_busyKind = -1;
    QList<DialogCall> m_dialogCalls;
    std::function<void(QDialog &)> m_dialogHook;
    QList<PrinterCall> m_printerCalls;
    QQueue<QString> m_printerAnswers;   // empty text: refuse
    QList<SaveFileCall> m_saveFileCalls;
    QQueue<QString> m_saveFileAnswers;  // empty text: cancel
    QQueue<QString> m_openFileAnswers;  // empty text: cancel
    QStringList m_savedFiles;
    QList<NoticeCall> m_notices;
    QStringList m_progressTexts;
    int m_progressStarts = 0;
    int m_progressStops = 0;
    QPointer<QWidget> m_progressWidget;
    bool m_cancelProgress = false;
};

} // namespace kdr
