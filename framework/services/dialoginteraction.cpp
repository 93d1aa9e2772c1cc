#include "services/dialoginteraction.h"

#include "pickers/busyanimation.h"
#include "pickers/lookupdialog.h"
#include "pickers/picklistdialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

namespace kdr {

DialogInteraction::DialogInteraction() = default;

DialogInteraction::~DialogInteraction() = default;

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

void DialogInteraction::startProgress(QWidget *over, const QString &text)
{
    Q_UNUSED(text)
    m_progress.reset();
    m_progressOver = over;
    m_progressClock.start();
}

bool DialogInteraction::stepProgress(const QString &text)
{
    if (!m_progressClock.isValid())
        return true;
    if (!m_progress && m_progressClock.elapsed() > ProgressDelayMs) {
        m_progress = std::make_unique<QProgressDialog>(text, QStringLiteral("Cancelar"), 0, 0, m_progressOver.data());
        m_progress->setWindowModality(Qt::WindowModal);
        // The delay has passed already: show it now, not on the progress dialog's own timer,
        // which the busy reading would leave waiting until its next step.
        m_progress->setMinimumDuration(0);
        m_progress->show();
    }
    if (!m_progress)
        return true;
    m_progress->setLabelText(text);
    QCoreApplication::processEvents();
    return !m_progress->wasCanceled();
}

void DialogInteraction::stopProgress()
{
    m_progress.reset();
    m_progressClock.invalidate();
}

void DialogInteraction::showDialog(QDialog &dialog)
{
    dialog.exec();
}

bool DialogInteraction::choosePrinter(QPrinter &printer, QWidget *parent, const QString &title)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    return dialog.exec() == QDialog::Accepted;
}

QString DialogInteraction::chooseSaveFile(QWidget *parent, const QString &title, const QString &suggested,
                                          const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, title, suggested, filter);
}

// A message box of its own: a screen reader reads it as it comes up, which a line in a status
// bar it is not looking at would never be.
void DialogInteraction::showResult(QWidget *over, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, over ? over->window() : QApplication::activeWindow());
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    QGuiApplication::restoreOverrideCursor();
}

} // namespace kdr
