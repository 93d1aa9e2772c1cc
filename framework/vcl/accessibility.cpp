/*
 * Gives assistive technology its view of radio buttons, edit boxes and spoken announcements.
 * install() registers factory() with Qt, which calls it with a widget's class name and gets back
 * one of three interfaces, or null to leave the widget to Qt. These interfaces keep no state of
 * their own: answers are read from the widget when asked. announce() takes another path: it
 * renames and re-shows a small widget in the window, which the factory presents as a notification.
 */
#include "vcl/accessibility.h"

#include "vcl/stdctrls.h"

#include <QAccessibleWidget>

namespace kdr::Accessibility {

namespace {

// "&Lista" reads "Lista"; "&&" stands for one "&".
QString withoutMnemonic(const QString &caption)
{
    QString s;
    s.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // The ++i steps over the "&" so that the character after it is copied as it is: "R&&D"
        // gives "R&D". A lone "&" at the end is dropped.
        if (caption.at(i) == QLatin1Char('&') && ++i >= caption.size())
            break;
        s.append(caption.at(i));
    }
    return s;
}

// A TRadioButton keeps its group exclusive itself (code must be able to uncheck the checked
// radio), so Qt, seeing no auto-exclusion, would call it a check box.
class RadioButtonAccessible : public QAccessibleWidget
{
public:
    explicit RadioButtonAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::RadioButton)
    {
        addControllingSignal(QStringLiteral("toggled(bool)"));
    }

    // Named by its caption before the group box around it, which Qt would take first.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return withoutMnemonic(button()->text());
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // QAccessibleWidget knows nothing of buttons, so both flags must be set here.
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &name) override
    {
        // click() acts as a user's click does and emits clicked, which setChecked() would not.
        if (name == pressAction() && widget()->isEnabled())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }
};

// Qt reads every line edit as editable, a disabled one too; a screen reader then offers to
// type where nothing can be typed. This one is editable only while it takes typing, and
// changes the text only then, through the box's own input rule.
class EditAccessible : public QAccessibleWidget, public QAccessibleTextInterface, public QAccessibleEditableTextInterface
{
public:
    explicit EditAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::EditableText) {}

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // Qt reaches the text interfaces only through this method. Each cast matters: with several
        // base classes the pointers differ, and a bare this returned as void * would point at the
        // wrong one.
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        // displayText() is what is on screen, so a password box gives its mask characters, not its
        // text.
        if (t == QAccessible::Value)
            return edit()->displayText();
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty())
            s = edit()->placeholderText();
        return s;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // The same test guards replaceText(), so what is reported as editable matches what accepts
        // a change.
        const bool typing = takesTyping();
        s.editable = typing;
        s.readOnly = !typing;
        s.selectableText = true;
        s.passwordEdit = edit()->echoMode() != QLineEdit::Normal;
        return s;
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // The end offset is exclusive: "cd" selected in "abcdef" gives 2 and 4. With no selection,
        // or another index, both stay 0.
        if (selectionIndex == 0 && edit()->hasSelectedText()) {
            *startOffset = edit()->selectionStart();
            *endOffset = *startOffset + int(edit()->selectedText().size());
        }
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            edit()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        // QLineEdit wants a start and a length, so offsets 2 and 5 become 2 and 3.
        if (selectionIndex == 0)
            edit()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override
    {
        return edit()->displayText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(edit()->displayText().size()); }
    QRect characterRect(int offset) const override
    {
        const QString shown = edit()->displayText();
        if (offset < 0 || offset >= shown.size())
            return QRect();
        const QFontMetrics metrics = edit()->fontMetrics();
        const QRect area = edit()->contentsRect();
        const int x = area.left() + 2 + metrics.horizontalAdvance(shown.left(offset));
        const QRect r(x, area.center().y() - metrics.height() / 2, metrics.horizontalAdvance(shown.at(offset)),
                      metrics.height());
        // Callers expect screen coordinates, while r is relative to the box.
        return QRect(edit()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }
    // The line edit scrolls to keep its cursor in view, so moving the cursor there does the
    // scrolling.
    void scrollToSubstring(int, int endIndex) override { edit()->setCursorPosition(endIndex); }
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        if (!takesTyping())
            return;
        // Edits start from the real text; displayText() would put a password box's mask characters
        // into it.
        QString s = edit()->text();
        // The start is clamped first and then bounds the end, so the length cannot be negative: in
        // "abc", 2 and 9 become 2 and 3, and 5 and 1 become 3 and 3.
        startOffset = qBound(0, startOffset, int(s.size()));
        endOffset = qBound(startOffset, endOffset, int(s.size()));
        s.replace(startOffset, endOffset - startOffset, text);
        // QLineEdit::setText is not virtual; the cast is what makes the call go through TEdit.
        static_cast<TEdit *>(edit())->setText(s);
    }

private:
    QLineEdit *edit() const { return static_cast<QLineEdit *>(widget()); }
    bool takesTyping() const { return edit()->isEnabled() && !edit()->isReadOnly(); }
};

constexpr char kAnnouncementName[] = "kdrAnnouncement";

// Read as a notification, by its name; Orca speaks such an object when it is shown.
class AnnouncementAccessible : public QAccessibleWidget
{
public:
    explicit AnnouncementAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Notification) {}
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    // Qt tries each base class name in turn, so other widgets can arrive here as "QWidget" too;
    // the object name singles out the note.
    if (className == QLatin1String("QWidget") && object->objectName() == QLatin1String(kAnnouncementName))
        return new AnnouncementAccessible(static_cast<QWidget *>(object));
    if (className == QLatin1String("kdr::TRadioButton"))
        return new RadioButtonAccessible(static_cast<QWidget *>(object));
    // Every kind of TEdit reaches here by its base class's name.
    if (className == QLatin1String("kdr::TEdit"))
        return new EditAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

QWidget *announcement(QWidget *window)
{
    // Direct children only, so a dialog owned by this window does not lend its own note.
    return window ? window->findChild<QWidget *>(QLatin1String(kAnnouncementName), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void announce(QWidget *from, const QString &text)
{
    if (!from || text.isEmpty())
        return;
    // Qt caches an object's interface once made, so the factory must be in place before the note
    // is first queried.
    install();
    QWidget *window = from->window();
    QWidget *note = announcement(window);
    if (!note) {
        note = new QWidget(window);
        note->setObjectName(QLatin1String(kAnnouncementName));
        note->setFocusPolicy(Qt::NoFocus);
        note->setAttribute(Qt::WA_TransparentForMouseEvents);
        note->setGeometry(0, 0, 1, 1);
    }
    // show() on a visible widget does nothing, so the note is hidden first; the name is set in
    // between so that it is there when the note appears.
    note->hide();
    note->setAccessibleName(text);
    note->show();
}

} // namespace kdr::Accessibility
