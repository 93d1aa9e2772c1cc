#include "vcl/stdctrls.h"

#include "vcl/accessibility.h"
#include "vcl/extctrls.h"
#include "vcl/tform.h"

#include <QApplication>
#include <QFocusEvent>
#include <QShortcutEvent>
#include <QStyleOptionGroupBox>
#include <QStylePainter>

namespace kdr {

bool isExitReason(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

namespace {

// Where the focus was going when the last exit check refused; a button consumes it.
QPointer<QWidget> g_refusedTarget;
// An exit check is running: focus moves it makes are not the user leaving a control.
bool g_inExitCheck = false;

QWidget *formOf(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (qobject_cast<TForm *>(p))
            return p;
    }
    return w ? w->window() : nullptr;
}

} // namespace

void runExitCheck(QWidget *control, const TNotifyEvent &onExit, const QFocusEvent *event)
{
    if (g_inExitCheck || !isExitReason(event->reason()))
        return;
    // A control whose window is going away (closed, hidden, minimised: the host quitting) loses
    // the focus with it; the user is not leaving it for another, and a refusal would stand over
    // a screen on its way out.
    if (!control->isVisible())
        return;
    // The focus is already on its way: the application's focus is where it is going.
    QWidget *target = QApplication::focusWidget();
    g_refusedTarget = nullptr;
    g_inExitCheck = true;
    QPointer<QWidget> guard(control);
    const bool passed = onExit(control);
    if (!passed && guard) {
        g_refusedTarget = target;
        QWidget *now = QApplication::focusWidget();
        if (now && now != control && formOf(now) == formOf(control) && control->isVisible() && control->isEnabled())
            control->setFocus(Qt::OtherFocusReason);
    }
    g_inExitCheck = false;
}

bool takeFocusForAction(QAbstractButton *button)
{
    if (button->focusPolicy() == Qt::NoFocus || button->hasFocus())
        return true;
    g_refusedTarget = nullptr;
    button->setFocus(Qt::ShortcutFocusReason);
    const bool refused = g_refusedTarget == button;
    g_refusedTarget = nullptr;
    return !refused && button->hasFocus();
}

bool admitsActivation(QAbstractButton *button, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Shortcut:
        // An ambiguous mnemonic only moves the focus, which runs the exit check by itself.
        return static_cast<QShortcutEvent *>(event)->isAmbiguous() || takeFocusForAction(button);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // The press has already given the button the focus, running the exit check of the
        // control it left; a refusal took the focus back.
        const bool refused = g_refusedTarget == button;
        g_refusedTarget = nullptr;
        return !refused;
    }
    default:
        return true;
    }
}

TLabel::TLabel(QWidget *parent) : QLabel(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TLabel::setCaption(const QString &caption)
{
    setText(caption);
    fitWidth();
}

void TLabel::setAutoSize(bool on)
{
    m_autoSize = on;
    fitWidth();
}

void TLabel::fitWidth()
{
    if (!m_autoSize || wordWrap())
        return;
    const int wanted = sizeHint().width();
    if (wanted != width())
        resize(wanted, height());
}

void TLabel::changeEvent(QEvent *e)
{
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        fitWidth();
}

// A definition's Width is read after its Caption; the caption still decides.
void TLabel::resizeEvent(QResizeEvent *e)
{
    QLabel::resizeEvent(e);
    fitWidth();
}

TEdit::TEdit(QWidget *parent) : QLineEdit(parent)
{
    Accessibility::install();
    registerEvent(QStringLiteral("OnChange"), &OnChange);
    registerEvent(QStringLiteral("OnExit"), &OnExit);
    registerEvent(QStringLiteral("OnEnter"), &OnEnter);
    // textChanged also fires for text set by code, and not when the text stays the same.
    connect(this, &QLineEdit::textChanged, this, [this] { OnChange(this); });
}

void TEdit::setText(const QString &text)
{
    QLineEdit::setText(acceptedText(text));
    // A box that shows what a check found (a name for a code) takes no focus, so a reader
    // never comes to it: where the definition asks, the box says its new text.
    if (property("AccessibleLive").toBool() && isVisible())
        Accessibility::announce(this, QLineEdit::text());
}

void TEdit::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    if (isExitReason(e->reason()))
        OnEnter(this);
}

void TEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    runExitCheck(this, OnExit, e);
}

TRadioButton::TRadioButton(QWidget *parent) : QRadioButton(parent)
{
    Accessibility::install();
    registerEvent(QStringLiteral("OnClick"), &OnClick);
    registerEvent(QStringLiteral("OnExit"), &OnExit);
    // Exclusivity is ours: code must be able to uncheck the checked radio of a group.
    setAutoExclusive(false);
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        turnSiblingsOff();
        OnClick(this);
    });
}

void TRadioButton::nextCheckState()
{
    // A click on a checked radio leaves it checked.
    if (!isChecked())
        setChecked(true);
}

void TRadioButton::turnSiblingsOff()
{
    if (!parentWidget())
        return;
    const auto siblings = parentWidget()->findChildren<TRadioButton *>(QString(), Qt::FindDirectChildrenOnly);
    for (TRadioButton *r : siblings)
        if (r != this && r->isChecked())
            r->setChecked(false);
}

bool TRadioButton::event(QEvent *e)
{
    return admitsActivation(this, e) ? QRadioButton::event(e) : true;
}

void TRadioButton::focusOutEvent(QFocusEvent *e)
{
    QRadioButton::focusOutEvent(e);
    runExitCheck(this, OnExit, e);
}

TCheckBox::TCheckBox(QWidget *parent) : QCheckBox(parent)
{
    registerEvent(QStringLiteral("OnClick"), &OnClick);
    registerEvent(QStringLiteral("OnExit"), &OnExit);
    connect(this, &QAbstractButton::toggled, this, [this] { OnClick(this); });
}

bool TCheckBox::event(QEvent *e)
{
    return admitsActivation(this, e) ? QCheckBox::event(e) : true;
}

void TCheckBox::focusOutEvent(QFocusEvent *e)
{
    QCheckBox::focusOutEvent(e);
    runExitCheck(this, OnExit, e);
}

TButton::TButton(QWidget *parent) : QPushButton(parent)
{
    registerEvent(QStringLiteral("OnClick"), &OnClick);
    connect(this, &QPushButton::clicked, this, [this] { OnClick(this); });
}

bool TButton::event(QEvent *e)
{
    return admitsActivation(this, e) ? QPushButton::event(e) : true;
}

TGroupBox::TGroupBox(QWidget *parent) : QGroupBox(parent) {}

// The frame is the etched line of the classic group box, drawn directly, as TBevel draws its
// lines; the style draws the caption. The style's own frame stretches an image over the whole
// box, which made group boxes the costliest part of a screen's first paint.
void TGroupBox::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    QRect frame = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, this);
    // The caption stands above the frame, as the style places it.
    if (!option.text.isEmpty())
        frame.setTop(style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this).bottom() + 4);
    if (isFlat() || frame.width() < 3 || frame.height() < 3) {
        p.drawComplexControl(QStyle::CC_GroupBox, option);
        return;
    }
    option.subControls &= ~QStyle::SC_GroupBoxFrame;
    drawEtchedRect(p, frame, palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Dark),
                   palette().color(QPalette::Light));
    p.drawComplexControl(QStyle::CC_GroupBox, option);
}

TComboBox::TComboBox(QWidget *parent) : QComboBox(parent)
{
    registerEvent(QStringLiteral("OnChange"), &OnChange);
    connect(this, &QComboBox::currentTextChanged, this, [this] { OnChange(this); });
}

QStringList TComboBox::items() const
{
    QStringList l;
    for (int i = 0; i < count(); ++i)
        l << itemText(i);
    return l;
}

void TComboBox::setItems(const QStringList &items)
{
    clear();
    addItems(items);
}

} // namespace kdr
