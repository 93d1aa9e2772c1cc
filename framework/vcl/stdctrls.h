#pragma once

#include "core/export.h"
#include "vcl/events.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QRadioButton>

namespace kdr {

// OnExit fires when the focus moves to another control, not when the window merely loses
// activation or a popup opens.
bool isExitReason(Qt::FocusReason reason);

// Runs a control's exit check as the focus leaves it. A check that refuses (ends by an
// exception, the silent abort included) keeps the focus in the control, as when the check
// puts it back itself, and the control the focus was going to does not act on the press or
// key that moved it there. A control that goes off screen with its window (closed, hidden,
// minimised) is not being left: its check does not run.
void runExitCheck(QWidget *control, const TNotifyEvent &onExit, const QFocusEvent *event);

// Whether button may act on event: a button activated from the keyboard (its shortcut, Enter
// on the default button) first takes the focus, as a click does, so the control being left
// runs its exit check; a refused check, or a focus that did not reach the button, stops the
// action. A button that never takes the focus acts for the control it serves and is let be.
bool admitsActivation(QAbstractButton *button, QEvent *event);
bool takeFocusForAction(QAbstractButton *button);

// With AutoSize (the default) the label's width follows its caption and font, whatever width
// the definition gives, so a longer translation is not cut; the left edge stays.
class KDR_EXPORT TLabel : public QLabel, public EventHost
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setCaption)
    Q_PROPERTY(bool AutoSize READ autoSize WRITE setAutoSize)
public:
    explicit TLabel(QWidget *parent = nullptr);

    void setCaption(const QString &caption);
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on);

protected:
    void changeEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void fitWidth();

    bool m_autoSize = true;
};

class KDR_EXPORT TEdit : public QLineEdit, public EventHost
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)
public:
    explicit TEdit(QWidget *parent = nullptr);

    // Text set by code goes through the same input rule as typed text (see TMaskEdit).
    void setText(const QString &text);
    virtual QString acceptedText(const QString &text) const { return text; }
    virtual int MaxLength() const { return maxLength(); }
    virtual void SetMaxLength(int n) { setMaxLength(n); }

    TNotifyEvent OnChange;
    TNotifyEvent OnExit;
    TNotifyEvent OnEnter;

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
};

class KDR_EXPORT TRadioButton : public QRadioButton, public EventHost
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
public:
    explicit TRadioButton(QWidget *parent = nullptr);

    // Runs when the radio becomes checked, by the user or by code.
    TNotifyEvent OnClick;
    TNotifyEvent OnExit;

protected:
    bool event(QEvent *e) override;
    void nextCheckState() override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void turnSiblingsOff();
};

class KDR_EXPORT TCheckBox : public QCheckBox, public EventHost
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
public:
    explicit TCheckBox(QWidget *parent = nullptr);

    // Runs whenever the state changes, by the user or by code.
    TNotifyEvent OnClick;
    TNotifyEvent OnExit;

protected:
    bool event(QEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
};

class KDR_EXPORT TButton : public QPushButton, public EventHost
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setText)
    // Enter anywhere in its form clicks it (see TForm).
    Q_PROPERTY(bool Default READ isDefault WRITE setDefault)
public:
    explicit TButton(QWidget *parent = nullptr);

    TNotifyEvent OnClick;

protected:
    bool event(QEvent *e) override;
};

class KDR_EXPORT TGroupBox : public QGroupBox, public EventHost
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ title WRITE setTitle)
public:
    explicit TGroupBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class TComboBox : public QComboBox, public EventHost
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ currentText WRITE setCurrentText)
    Q_PROPERTY(QStringList Items READ items WRITE setItems)
public:
    explicit TComboBox(QWidget *parent = nullptr);
    QStringList items() const;
    void setItems(const QStringList &items);

    TNotifyEvent OnChange;
};

} // namespace kdr
