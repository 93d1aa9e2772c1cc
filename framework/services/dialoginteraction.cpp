#include "services/dialoginteraction.h"

#include "pickers/busyanimation.h"
#include "pickers/lookupdialog.h"
#include "pickers/picklistdialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>

namespace kdr {

DialogInteraction::DialogInteraction() = default;

DialogInteraction::~DialogInteraction() = default;

void DialogInteraction::showError(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("kdr::DialogInteraction", "Erro"), text, QMessageBox::Ok, QApplication::activeWindow());
    box.setAccessibleName(QCoreApplication::translate("kdr::DialogInteraction", "Mensagem de erro"));
    // A message waits for the user: the pointer says so even when it comes in busy work.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    QGuiApplication::restoreOverrideCursor();
}

bool DialogInteraction::pickList(QAbstractItemModel *model, int keyColumn, const QList<int> &visibleColumns,
                                 const QString &title, const QString &emptyText, QStringList &keys,
                                 const PasteRule &paste)
{
    return PickListDialog::pick(model, keyColumn, visibleColumns, title, emptyText, keys, QApplication::activeWindow(),
                                paste);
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
        m_progress = std::make_unique<QProgressDialog>(text, QCoreApplication::translate("kdr::DialogInteraction", "Cancelar"), 0, 0, m_progressOver.data());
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

QString DialogInteraction::chooseOpenFile(QWidget *parent, const QString &title, const QString &folder,
                                          const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

void DialogInteraction::showSaved(QWidget *parent, const QString &path)
{
    const QFileInfo file(path);
    QMessageBox box(QMessageBox::Information, QCoreApplication::translate("kdr::DialogInteraction", "Arquivo salvo"),
                    QCoreApplication::translate("kdr::DialogInteraction", "O arquivo %1 foi salvo na pasta:").arg(file.fileName()),
                    QMessageBox::NoButton,
                    parent ? parent : QApplication::activeWindow());
    // The folder on a line of its own, where a long path does not break at every slash.
    box.setInformativeText(QDir::toNativeSeparators(file.absolutePath()));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.setAccessibleName(QCoreApplication::translate("kdr::DialogInteraction", "Arquivo salvo"));
    QPushButton *open = box.addButton(QCoreApplication::translate("kdr::DialogInteraction", "Abrir a pasta"), QMessageBox::ActionRole);
    QPushButton *ok = box.addButton(QCoreApplication::translate("kdr::DialogInteraction", "OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    QGuiApplication::restoreOverrideCursor();
    if (box.clickedButton() != open)
        return;
    // Without a file manager (or a launcher that finds one) the desktop answers false and
    // shows nothing: the user is told, with the folder to open some other way.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath())))
        showError(QCoreApplication::translate("kdr::DialogInteraction",
                                              "Não foi possível abrir a pasta %1: nenhum gerenciador de arquivos "
                                              "atendeu ao pedido. O arquivo %2 está salvo nela; abra-a pelo "
                                              "gerenciador de arquivos ou por outro programa.")
                      .arg(QDir::toNativeSeparators(file.absolutePath()), file.fileName()));
}

void DialogInteraction::showNotice(QWidget *over, const QString &text)
{
    // The status bar of the main window the screen sits in; a window without one has none
    // to show it in.
    QMainWindow *main = over ? qobject_cast<QMainWindow *>(over->window()) : nullptr;
    if (!main) {
        for (QWidget *top : QApplication::topLevelWidgets())
            if ((main = qobject_cast<QMainWindow *>(top)))
                break;
    }
    if (!main)
        return;
    QStatusBar *bar = main->statusBar();
    bar->showMessage(text, NoticeMs);
    // Screen readers hear the notice as the status bar's name changing (Qt sends the event).
    bar->setAccessibleName(text);
}

} // namespace kdr
