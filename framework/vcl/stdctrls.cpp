#include "vcl/stdctrls.h"

#include "vcl/extctrls.h"

#include <QFocusEvent>
#include <QStyleOptionGroupBox>
#include <QStylePainter>

namespace kdr {

bool isExitReason(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

TLabel::TLabel(QWidget *parent) : QLabel(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

TEdit::TEdit(QWidget *parent) : QLineEdit(parent)
{
    registerEvent(QStringLiteral("OnChange"), &OnChange);
    registerEvent(QStringLiteral("OnExit"), &OnExit);
    registerEvent(QStringLiteral("OnEnter"), &OnEnter);
    // textChanged also fires for text set by code, and not when the text stays the same.
    connect(this, &QLineEdit::textChanged, this, [this] { OnChange(this); });
}

void TEdit::setText(const QString &text)
{
    QLineEdit::setText(acceptedText(text));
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
    if (isExitReason(e->reason()))
        OnExit(this);
}

TRadioButton::TRadioButton(QWidget *parent) : QRadioButton(parent)
{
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

void TRadioButton::focusOutEvent(QFocusEvent *e)
{
    QRadioButton::focusOutEvent(e);
    if (isExitReason(e->reason()))
        OnExit(this);
}

TCheckBox::TCheckBox(QWidget *parent) : QCheckBox(parent)
{
    registerEvent(QStringLiteral("OnClick"), &OnClick);
    registerEvent(QStringLiteral("OnExit"), &OnExit);
    connect(this, &QAbstractButton::toggled, this, [this] { OnClick(this); });
}

void TCheckBox::focusOutEvent(QFocusEvent *e)
{
    QCheckBox::focusOutEvent(e);
    if (isExitReason(e->reason()))
        OnExit(this);
}

TButton::TButton(QWidget *parent) : QPushButton(parent)
{
    registerEvent(QStringLiteral("OnClick"), &OnClick);
    connect(this, &QPushButton::clicked, this, [this] { OnClick(this); });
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
