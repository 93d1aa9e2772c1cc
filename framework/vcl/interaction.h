#pragma once

#include "core/export.h"

#include <QList>
#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QWidget;

namespace kdr {

// Everything that puts a question or an error in front of a person goes through here, so
// the host installs real dialogs and tests install scripted answers.
class KDR_EXPORT Interaction
{
public:
    virtual ~Interaction(); // out of line: the type's identity lives in the library alone

    virtual void showError(const QString &text) = 0;
    // Multi-select over a model; false on cancel with `keys` untouched.
    virtual bool pickList(QAbstractItemModel *model, int keyColumn, const QList<int> &visibleColumns,
                          const QString &title, const QString &emptyText, QStringList &keys) = 0;
    // Single pick; the picked row or -1 on cancel.
    virtual int pickOne(QAbstractItemModel *model, const QList<int> &visibleColumns, const QString &title) = 0;
    virtual void startBusy(QWidget *over, int kind) = 0;
    virtual void stopBusy() = 0;

    static Interaction &current();
    // Takes no ownership; null restores the console fallback.
    static void install(Interaction *interaction);
};

// Used before the host installs its dialogs and by headless runs: errors go to standard
// error, pickers answer "cancel".
class ConsoleInteraction : public Interaction
{
public:
    void showError(const QString &text) override;
    bool pickList(QAbstractItemModel *, int, const QList<int> &, const QString &, const QString &,
                  QStringList &) override { return false; }
    int pickOne(QAbstractItemModel *, const QList<int> &, const QString &) override { return -1; }
    void startBusy(QWidget *, int) override {}
    void stopBusy() override {}
};

} // namespace kdr
