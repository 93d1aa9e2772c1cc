#pragma once

#include "core/export.h"
#include "core/pastedkeys.h"

#include <QList>
#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QDialog;
class QPrinter;
class QWidget;

namespace kdr {

// Everything that puts a question or an error in front of a person goes through here, so
// the host installs real dialogs and tests install scripted answers.
class KDR_EXPORT Interaction
{
public:
    virtual ~Interaction(); // out of line: the type's identity lives in the library alone

    virtual void showError(const QString &text) = 0;
    // Multi-select over a model; false on cancel with `keys` untouched. paste says how a
    // pasted list of keys marks rows.
    virtual bool pickList(QAbstractItemModel *model, int keyColumn, const QList<int> &visibleColumns,
                          const QString &title, const QString &emptyText, QStringList &keys,
                          const PasteRule &paste = {}) = 0;
    // Single pick; the picked row or -1 on cancel.
    virtual int pickOne(QAbstractItemModel *model, const QList<int> &visibleColumns, const QString &title) = 0;
    virtual void startBusy(QWidget *over, int kind) = 0;
    virtual void stopBusy() = 0;

    // The rest have the answers of a run with no one to ask, so a headless user need not
    // script them: no progress shown, no window shown, the printer and the file refused.

    // A long task over `over`, shown once it has run a while, with a button to cancel it.
    virtual void startProgress(QWidget *over, const QString &text);
    // New text for the running task; false once the user asked to cancel it.
    virtual bool stepProgress(const QString &text);
    virtual void stopProgress();
    // A window ready to run (a report's preview) until the user closes it.
    virtual void showDialog(QDialog &dialog);
    // Sets up `printer` as the user chooses; false when they refused to print.
    virtual bool choosePrinter(QPrinter &printer, QWidget *parent, const QString &title);
    // The file to write; empty when the user cancelled.
    virtual QString chooseSaveFile(QWidget *parent, const QString &title, const QString &suggested,
                                   const QString &filter);
    // The file to read; empty when the user cancelled.
    virtual QString chooseOpenFile(QWidget *parent, const QString &title, const QString &folder, const QString &filter);
    // Tells where a file just written went, with a way to open its folder.
    virtual void showSaved(QWidget *parent, const QString &path);
    // A passing word in the status area of the window `over` is in; it waits for nobody.
    virtual void showNotice(QWidget *over, const QString &text);

    static Interaction &current();
    // Takes no ownership; null restores the console fallback.
    static void install(Interaction *interaction);
};

// Used before the host installs its dialogs and by headless runs: errors go to standard
// error, pickers answer "cancel", the report questions keep Interaction's answers.
class ConsoleInteraction : public Interaction
{
public:
    void showError(const QString &text) override;
    bool pickList(QAbstractItemModel *, int, const QList<int> &, const QString &, const QString &,
                  QStringList &, const PasteRule & = {}) override { return false; }
    int pickOne(QAbstractItemModel *, const QList<int> &, const QString &) override { return -1; }
    void startBusy(QWidget *, int) override {}
    void stopBusy() override {}
};

} // namespace kdr
