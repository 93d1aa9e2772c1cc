#include "hostwindow.h"

#include "core/userstate.h"
#include "vcl/dispatch.h"
#include "vcl/interaction.h"
#include "vcl/tform.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace kdr {

namespace {

const QString placeKey = QStringLiteral("hostWindow/geometry");
const QString maximisedKey = QStringLiteral("hostWindow/maximized");
constexpr QSize defaultSize(1200, 800);
// Room for the frame a window manager puts around the window, before it has said how much.
constexpr QMargins frameAllowance(8, 32, 8, 8);

// The rectangle nearest to wanted that lies inside room, no larger than room.
QRect fitted(const QRect &wanted, const QRect &room)
{
    const QSize size = wanted.size().boundedTo(room.size());
    const int x = std::max(room.left(), std::min(wanted.x(), room.x() + room.width() - size.width()));
    const int y = std::max(room.top(), std::min(wanted.y(), room.y() + room.height() - size.height()));
    return {QPoint(x, y), size};
}

bool hasFixedFrame(const QMdiSubWindow *sub)
{
    const auto *form = qobject_cast<const TForm *>(sub->widget());
    return form && form->hasFixedFrame();
}

} // namespace

HostWindow::HostWindow(QWidget *parent)
    : QMainWindow(parent), m_mdi(new QMdiArea(this)), m_branch(new QLabel(this)), m_server(new QLabel(this))
{
    setWindowTitle(tr("KDR — Sistema de Programação de Serviços"));
    setObjectName(QStringLiteral("hostWindow"));
    // The screens' windows take it from here: without it they show the toolkit's logo.
    setWindowIcon(icon());
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);
    m_mdi->viewport()->installEventFilter(this);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &HostWindow::onSubWindowActivated);

    m_screens = menuBar()->addMenu(tr("&Telas"));
    m_quitSeparator = m_screens->addSeparator();
    QAction *quit = m_screens->addAction(tr("Sai&r"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);

    m_windows = menuBar()->addMenu(tr("&Janela"));
    connect(m_windows, &QMenu::aboutToShow, this, &HostWindow::fillWindowMenu);
    fillWindowMenu();

    m_help = menuBar()->addMenu(tr("&Ajuda"));
    connect(m_help->addAction(tr("&Sobre o KDR…")), &QAction::triggered, this, &HostWindow::showAbout);

    statusBar()->addWidget(m_branch);
    statusBar()->addWidget(m_server);
    resize(defaultSize);
}

// Closing the area's sub-windows while the window goes away activates the next one; by
// then this is no longer a HostWindow to receive it.
HostWindow::~HostWindow()
{
    disconnect(m_mdi, nullptr, this, nullptr);
    m_mdi->viewport()->removeEventFilter(this);
}

QIcon HostWindow::icon()
{
    QSvgRenderer picture(QStringLiteral(":/kdr/kdr-host.svg"));
    QIcon drawn;
    if (!picture.isValid())
        return drawn;
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        picture.render(&painter);
        painter.end();
        drawn.addPixmap(pixmap);
    }
    return drawn;
}

void HostWindow::showInPlace()
{
    const QRect saved = UserState::value(placeKey).toRect();
    const bool maximised = UserState::value(maximisedKey, false).toBool();
    QScreen *screen = saved.isValid() ? QGuiApplication::screenAt(saved.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect room = screen->availableGeometry().marginsRemoved(frameAllowance);
    QRect wanted = saved;
    if (!saved.isValid()) {
        wanted = QRect(QPoint(), defaultSize);
        wanted.moveCenter(room.center());
    }
    // Before the first show, so the window never appears at a size the screen cannot hold.
    setGeometry(fitted(wanted, room));
    const bool defaultTooLarge = !saved.isValid() && (defaultSize.width() > room.width()
                                                      || defaultSize.height() > room.height());
    if (maximised || defaultTooLarge)
        showMaximized();
    else
        show();
    connect(screen, &QScreen::availableGeometryChanged, this, &HostWindow::keepOnScreen, Qt::UniqueConnection);
    // Once the window manager has framed it, the frame's true size is known.
    QTimer::singleShot(0, this, &HostWindow::keepOnScreen);
}

void HostWindow::keepOnScreen()
{
    if (!isVisible() || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        return;
    const QRect inside = geometry();
    const QRect outside = frameGeometry();
    const QMargins frame(inside.left() - outside.left(), inside.top() - outside.top(),
                         outside.right() - inside.right(), outside.bottom() - inside.bottom());
    const QRect room = screen()->availableGeometry().marginsRemoved(frame);
    const QRect place = fitted(inside, room);
    if (place != inside)
        setGeometry(place);
}

void HostWindow::savePlace()
{
    UserState::setValue(placeKey, normalGeometry());
    UserState::setValue(maximisedKey, isMaximized());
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
    // The frame is no stop of the form's Tab round: after the last control comes the first.
    sub->setFocusPolicy(Qt::NoFocus);
    // The sub-window would size itself to the form's hint, which a form without a layout
    // lacks; it keeps the form's own client size inside its frame instead.
    sub->ensurePolished();
    if (sub->layout())
        sub->layout()->activate();
    sub->resize(client + (sub->size() - form->size()));
    // A place meant for a larger screen would leave the window, or its title bar, out of reach;
    // an area not on screen yet has no size to go by.
    const QRect area = m_mdi->viewport()->rect();
    sub->move(m_mdi->viewport()->isVisible() ? fitted(QRect(at, sub->size()), area).topLeft() : at);
    sub->installEventFilter(this);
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

void HostWindow::setAboutLines(const QStringList &lines)
{
    m_aboutLines = lines;
}

void HostWindow::showAbout()
{
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("aboutBox"));
    box.setWindowTitle(tr("Sobre o KDR"));
    box.setIconPixmap(icon().pixmap(64, 64));
    box.setTextFormat(Qt::PlainText);
    box.setText(tr("KDR — Sistema de Programação de Serviços"));
    // One version a line, never wrapped: the box would break a module's line at its narrow width.
    QStringList lines;
    for (const QString &line : m_aboutLines)
        lines << line.toHtmlEscaped();
    box.setInformativeText(QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(lines.join(QStringLiteral("<br>"))));
    box.setStandardButtons(QMessageBox::Ok);
    Interaction::current().showDialog(box);
}

void HostWindow::cascade()
{
    m_mdi->cascadeSubWindows();
    keepFixedSizes();
}

void HostWindow::tile()
{
    m_mdi->tileSubWindows();
    keepFixedSizes();
}

// The area's arrangements size every window to its cell; a screen of a fixed size keeps its
// own, at the place the arrangement gave it.
void HostWindow::keepFixedSizes()
{
    for (QMdiSubWindow *sub : m_mdi->subWindowList()) {
        if (!hasFixedFrame(sub) || sub->isMinimized() || sub->isMaximized())
            continue;
        const QMargins frame = sub->contentsMargins();
        sub->resize(sub->widget()->size().grownBy(frame));
    }
}

void HostWindow::fillWindowMenu()
{
    m_windows->clear();
    QList<QMdiSubWindow *> open;
    for (QMdiSubWindow *sub : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (sub->isVisible())
            open.append(sub);
    }
    QAction *cascadeAction = m_windows->addAction(tr("&Cascata"), this, &HostWindow::cascade);
    QAction *tileAction = m_windows->addAction(tr("&Lado a lado"), this, &HostWindow::tile);
    cascadeAction->setEnabled(!open.isEmpty());
    tileAction->setEnabled(!open.isEmpty());
    if (!open.isEmpty())
        m_windows->addSeparator();
    for (qsizetype i = 0; i < open.size(); ++i) {
        QMdiSubWindow *sub = open.at(i);
        QString text = sub->windowTitle().replace(QLatin1Char('&'), QLatin1String("&&"));
        if (i < 9)
            text = QStringLiteral("&%1 %2").arg(i + 1).arg(text);
        QAction *entry = m_windows->addAction(text);
        entry->setCheckable(true);
        entry->setChecked(sub == m_mdi->activeSubWindow());
        // A minimised screen comes back at its size, inside the area.
        connect(entry, &QAction::triggered, this, [this, window = QPointer<QMdiSubWindow>(sub)] {
            if (!window)
                return;
            if (window->isMinimized())
                window->showNormal();
            m_mdi->setActiveSubWindow(window);
        });
    }
}

void HostWindow::bringIntoReach(QMdiSubWindow *sub)
{
    if (!sub || !sub->isVisible() || sub->isMinimized() || sub->isMaximized())
        return;
    const QRect place = fitted(sub->geometry(), m_mdi->viewport()->rect());
    if (place.topLeft() != sub->pos())
        sub->move(place.topLeft());
}

void HostWindow::activateLastUsed()
{
    if (m_mdi->activeSubWindow())
        return;
    const QList<QMdiSubWindow *> used = m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = used.crbegin(); it != used.crend(); ++it) {
        if ((*it)->isVisible()) {
            m_mdi->setActiveSubWindow(*it);
            return;
        }
    }
}

void HostWindow::bringAllIntoReach()
{
    for (QMdiSubWindow *sub : m_mdi->subWindowList())
        bringIntoReach(sub);
}

bool HostWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Queued: the area lays itself out at its new size first, a screen takes its restored one.
    if (event->type() == QEvent::Resize && watched == m_mdi->viewport()) {
        QMetaObject::invokeMethod(this, &HostWindow::bringAllIntoReach, Qt::QueuedConnection);
    } else if (event->type() == QEvent::Hide && qobject_cast<QMdiSubWindow *>(watched)) {
        // The area leaves no screen active when the active one is hidden by its close action.
        QMetaObject::invokeMethod(this, &HostWindow::activateLastUsed, Qt::QueuedConnection);
    } else if (event->type() == QEvent::WindowStateChange) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(watched))
            QMetaObject::invokeMethod(this, [this, window = QPointer<QMdiSubWindow>(sub)] { bringIntoReach(window); },
                                      Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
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
    if (event->isAccepted()) {
        if (m_remembersPlace)
            savePlace();
        emit closed();
    }
}

void HostWindow::onSubWindowActivated(QMdiSubWindow *sub)
{
    fillWindowMenu();
    if (!sub)
        return;
    if (auto *form = qobject_cast<TForm *>(sub->widget()))
        form->fireActivate();
}

} // namespace kdr
