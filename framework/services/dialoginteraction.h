/*
 * Answers the framework's requests for user interaction with Qt widgets: messages, pick lists,
 * file and printer choosers, a busy animation and a progress window that can be cancelled.
 * Progress is the part that keeps state between calls: startProgress only starts a clock,
 * stepProgress builds the window once the delay has passed and answers false after a cancel, and
 * stopProgress drops both.
 */
#pragma once

#include "core/export.h"
#include "vcl/interaction.h"

#include <QElapsedTimer>
#include <QPointer>

#include <memory>

class QProgressDialog;

namespace kdr {

// The host's interaction: real dialogs.
class KDR_EXPORT DialogInteraction : public Interaction
{
public:
    DialogInteraction();
    // Defined in the source file, where QProgressDialog is a complete type, as the unique_ptr
    // needs to delete it.
    ~DialogInteraction() override;
    DialogInteraction(const DialogInteraction &) = delete;
    DialogInteraction &operator=(const DialogInteraction &) = delete;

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
    QString chooseOpenFile(QWidget *parent, const QString &title, const QString &folder, const QString &filter) override;
    QString chooseSaveFile(QWidget *parent, const QString &title, const QString &suggested,
                           const QString &filter) override;
    void showSaved(QWidget *parent, const QString &path) override;
    void showNotice(QWidget *over, const QString &text) override;

private:
    // The progress window waits this long before it shows: a quick task flashes nothing.
    static constexpr qint64 ProgressDelayMs = 400;
    // Long enough to read a sentence twice; the next notice replaces it sooner.
    static constexpr int NoticeMs = 20000;

    // Turns null if the widget goes away before a step builds the window, which then gets no
    // parent.
    QPointer<QWidget> m_progressOver;
    // Invalid outside startProgress and stopProgress; stepProgress then answers true and shows
    // nothing.
    QElapsedTimer m_progressClock;
    std::unique_ptr<QProgressDialog> m_progress;
};

} // namespace kdr
