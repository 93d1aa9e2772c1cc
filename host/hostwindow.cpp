#include "hostwindow.h"

#include "vcl/dispatch.h"
#include "vcl/tform.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>

namespace kdr {

HostWindow::HostWindow(QWidget *parent)
    : QMainWindow(parent), m_mdi(new QMdiArea(this)), m_branch(new QLabel(this)), m_server(new QLabel(this))
{
    setWindowTitle(tr("KDR — Sistema de Programação de Serviços"));
    setObjectName(QStringLiteral("hostWindow"));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &HostWindow::onSubWindowActivated);

    m_screens = menuBar()->addMenu(tr("&Telas"));
    m_quitSeparator = m_screens->addSeparator();
    QAction *quit = m_screens->addAction(tr("Sai&r"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);

    statusBar()->addWidget(m_branch);
    statusBar()->addWidget(m_server);
    resize(1200, 800);
}

// Closing the area's sub-windows while the window goes away activates the next one; by
// then this is no longer a HostWindow to receive it.
HostWindow::~HostWindow()
{
    disconnect(m_mdi, nullptr, this, nullptr);
}

QAction *HostWindow::addScreen(const QString &code, const QString &caption, std::function<void()> open)
{
    auto *action = new QAction(QStringLiteral("%1 (%2)").arg(caption, code), m_screens);
    action->setData(code);
    m_screens->insertAction(m_quitSeparator, action);
    connect(action, &QAction::triggered, this, [open = std::move(open)] { Dispatch::run(open); });
    return action;
}

QMdiSubWindow *HostWindow::placeForm(TForm *form)
{
    // Read before the form moves into the sub-window, where its own position becomes 0,0.
    const QVariant left = form->property("Left");
    const QVariant top = form->property("Top");
    const QPoint at(left.isValid() ? left.toInt() : form->x(), top.isValid() ? top.toInt() : form->y());

    const QSize client = form->size();

    QMdiSubWindow *sub = m_mdi->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    // The sub-window would size itself to the form's hint, which a form without a layout
    // lacks; it keeps the form's own client size inside its frame instead.
    sub->ensurePolished();
    if (sub->layout())
        sub->layout()->activate();
    sub->resize(client + (sub->size() - form->size()));
    sub->move(at);
    form->setSubWindow(sub);
    m_forms.removeAll(nullptr);
    m_forms.append(form);
    return sub;
}

bool HostWindow::holdsForms() const
{
    for (const QPointer<TForm> &f : m_forms) {
        if (f)
            return true;
    }
    return false;
}

void HostWindow::setBranch(const QString &branch)
{
    m_branch->setText(tr("Filial: %1").arg(branch));
}

void HostWindow::setServer(const QString &text)
{
    m_server->setText(tr("Servidor: %1").arg(text));
}

void HostWindow::closeEvent(QCloseEvent *event)
{
    // Each form's close action decides, as when the user closes it; one that refuses (and
    // stays up, neither minimised nor hidden) keeps the host open.
    m_mdi->closeAllSubWindows();
    for (QMdiSubWindow *sub : m_mdi->subWindowList()) {
        if (sub->isVisible() && !sub->isMinimized()) {
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

void HostWindow::onSubWindowActivated(QMdiSubWindow *sub)
{
    if (!sub)
        return;
    if (auto *form = qobject_cast<TForm *>(sub->widget()))
        form->fireActivate();
}

} // namespace kdr
