#include "vcl/tform.h"

#include "core/exception.h"
#include "vcl/application.h"

#include "vcl/stdctrls.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace kdr {

TForm::TForm(QWidget *parent) : QWidget(parent)
{
    registerEvent(QStringLiteral("OnCreate"), &OnCreate);
    registerEvent(QStringLiteral("OnActivate"), &OnActivate);
    registerEvent(QStringLiteral("OnClose"), &OnClose);
}

TForm::~TForm() = default;

void TForm::bindMembers()
{
    for (const MemberBinder &b : std::as_const(m_memberBinders)) {
        QObject *c = m_components.value(b.name);
        if (!c)
            throw Exception(QStringLiteral("Definição do formulário %1: falta o componente '%2'.")
                                .arg(QString::fromLatin1(metaObject()->className()), b.name));
        if (!b.bind(c))
            throw Exception(QStringLiteral("Definição do formulário %1: o componente '%2' é da classe %3, "
                                           "diferente da declarada no formulário.")
                                .arg(QString::fromLatin1(metaObject()->className()), b.name,
                                     QString::fromLatin1(c->metaObject()->className())));
    }
}

void TForm::fireCreate()
{
    OnCreate(this);
}

void TForm::addComponent(const QString &name, QObject *c)
{
    c->setObjectName(name);
    m_components.insert(name, c);
    m_componentOrder.append(c);
}

void TForm::setCaption(const QString &c)
{
    setWindowTitle(c);
    if (m_subWindow)
        m_subWindow->setWindowTitle(c);
}

void TForm::setClientWidth(int w)
{
    resize(w, height());
    if (hasFixedFrame())
        setFixedWidth(w);
}

void TForm::setClientHeight(int h)
{
    resize(width(), h);
    if (hasFixedFrame())
        setFixedHeight(h);
}

void TForm::setBorderStyle(TBorderStyle s)
{
    m_borderStyle = s;
    if (hasFixedFrame()) {
        setFixedSize(size());
    } else {
        // A derived form may make its base's fixed window sizeable again.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    applyFrameStyle();
}

void TForm::applyFrameStyle()
{
    if (!m_subWindow)
        return;
    // The sub-window draws its own frame: without the fixed-size hint it offers its edges for
    // resizing, and without leaving out the maximise hint its button and its title's double
    // click maximise it, whatever the size of the form inside.
    Qt::WindowFlags flags = Qt::SubWindow;
    if (hasFixedFrame())
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                 | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    if (m_subWindow->windowFlags() == flags)
        return;
    // New flags hide a window; one already on screen stays there.
    const bool shown = m_subWindow->isVisible();
    m_subWindow->setWindowFlags(flags);
    if (shown)
        m_subWindow->show();
}

bool TForm::eventFilter(QObject *watched, QEvent *e)
{
    // The area maximises a window activated while another is maximised, and code may ask for
    // it too; a fixed frame goes back to its own size. Queued: the sub-window finishes
    // maximising first, and keeps the geometry it is to return to.
    // The type first: a sub-window being destroyed is no longer one, and must not be cast.
    if (e->type() == QEvent::WindowStateChange && watched == m_subWindow && hasFixedFrame()
        && m_subWindow->isMaximized()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_subWindow && m_subWindow->isMaximized() && hasFixedFrame())
                    m_subWindow->showNormal();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, e);
}

QWidget *TForm::frame() const
{
    return m_subWindow ? static_cast<QWidget *>(m_subWindow.data()) : const_cast<TForm *>(this);
}

void TForm::setSubWindow(QMdiSubWindow *w)
{
    if (m_subWindow)
        m_subWindow->removeEventFilter(this);
    m_subWindow = w;
    if (!w)
        return;
    w->setWindowTitle(windowTitle());
    w->installEventFilter(this);
    applyFrameStyle();
}

TForm::TWindowState TForm::WindowState() const
{
    const Qt::WindowStates s = frame()->windowState();
    if (s & Qt::WindowMinimized)
        return wsMinimized;
    if (s & Qt::WindowMaximized)
        return wsMaximized;
    return wsNormal;
}

void TForm::setWindowState(TWindowState s)
{
    QWidget *f = frame();
    switch (s) {
    case wsNormal:
        if (f->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
            f->showNormal();
        break;
    case wsMinimized:
        f->showMinimized();
        break;
    case wsMaximized:
        if (!hasFixedFrame())
            f->showMaximized();
        break;
    }
}

void TForm::Show()
{
    if (m_formStyle == fsMDIChild && !m_subWindow)
        Application()->placeForm(this);
    QWidget *f = frame();
    f->show();
    f->raise();
    if (m_subWindow && m_subWindow->mdiArea())
        m_subWindow->mdiArea()->setActiveSubWindow(m_subWindow);
    else
        f->activateWindow();
}

bool TForm::Close()
{
    return frame()->close();
}

void TForm::Refresh()
{
    ++m_refreshCount;
    // The whole form is painted again at the next pass of the event loop, merged with any
    // paint already due: the activation that follows the first show then paints once, not twice.
    update();
}

void TForm::closeEvent(QCloseEvent *event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    TCloseAction action = m_formStyle == fsMDIChild ? caMinimize : caHide;
    OnClose(this, &action);
    if (action == caNone) {
        event->ignore();
        return;
    }
    if (action == caMinimize) {
        event->ignore();
        frame()->showMinimized();
        return;
    }
    event->accept();
    applyCloseAction(action);
}

void TForm::applyCloseAction(TCloseAction action)
{
    if (action == caFree) {
        m_closing = true;
        frame()->deleteLater();
    } else if (m_subWindow) {
        m_subWindow->hide();
    }
}

void TForm::keyPressEvent(QKeyEvent *e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        const auto buttons = findChildren<TButton *>();
        for (TButton *b : buttons) {
            if (b->isDefault() && b->isVisible() && b->isEnabled()) {
                if (takeFocusForAction(b))
                    b->click();
                return;
            }
        }
    }
    QWidget::keyPressEvent(e);
}

bool TForm::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate && !m_subWindow)
        OnActivate(this);
    return QWidget::event(e);
}

} // namespace kdr
