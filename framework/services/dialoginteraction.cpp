#include "services/dialoginteraction.h"

#include "pickers/busyanimation.h"
#include "pickers/lookupdialog.h"
#include "pickers/picklistdialog.h"

#include <QApplication>
#include <QMessageBox>

namespace kdr {

void DialogInteraction::showError(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Erro"), text, QMessageBox::Ok, QApplication::activeWindow());
    box.setAccessibleName(QStringLiteral("Mensagem de erro"));
    // A message waits for the user: the pointer says so even when it comes in busy work.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    QGuiApplication::restoreOverrideCursor();
}

bool DialogInteraction::pickList(QAbstractItemModel *model, int keyColumn, const QList<int> &visibleColumns,
                                 const QString &title, const QString &emptyText, QStringList &keys)
{
    return PickListDialog::pick(model, keyColumn, visibleColumns, title, emptyText, keys, QApplication::activeWindow());
}

int DialogInteraction::pickOne(QAbstractItemModel *model, const QList<int> &visibleColumns, const QString &title)
{
    return LookupDialog::pickRow(model, visibleColumns, title, QApplication::activeWindow());
}

void DialogInteraction::startBusy(QWidget *over, int kind)
{
    BusyAnimation::start(over, kind);
}

void DialogInteraction::stopBusy()
{
    BusyAnimation::stop();
}

} // namespace kdr
