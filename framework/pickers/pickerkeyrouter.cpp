/*
 * Moves key presses between a filter box and a list by watching both as an event filter. A key
 * meant for the other widget is copied, sent there with sendEvent, and the original is swallowed.
 * Each copy passes through this same filter again, so its key or modifiers must not match the rule
 * that made it, or it would loop.
 */
#include "pickers/pickerkeyrouter.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace kdr {

namespace {

bool isTyping(const QKeyEvent *event)
{
    // Shift is not in this mask, so capitals still count as typing, while shortcuts such as Ctrl+F
    // stay where they were pressed.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (event->key() == Qt::Key_Backspace)
        return true;
    // Space stays with the list and the buttons, where it toggles or presses.
    if (event->key() == Qt::Key_Space)
        return false;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

bool isListMove(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
}

} // namespace

PickerKeyRouter::PickerKeyRouter(QLineEdit *filter, QAbstractItemView *view, QObject *parent)
    : QObject(parent)
    , m_filter(filter)
    , m_view(view)
{
    m_filter->installEventFilter(this);
    m_view->installEventFilter(this);
}

bool PickerKeyRouter::feedFilter(QKeyEvent *event)
{
    if (m_filter->isHidden() || !isTyping(event))
        return false;
    // Focus moves before the key is sent, so the keys that follow go straight to the filter box.
    m_filter->setFocus(Qt::OtherFocusReason);
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                   ushort(event->count()));
    QCoreApplication::sendEvent(m_filter, &copy);
    return true;
}

void PickerKeyRouter::ensureCurrentRow()
{
    QAbstractItemModel *model = m_view->model();
    // A current row that is still valid is left alone, so filtering does not throw the user back
    // to the top.
    if (!model || m_view->currentIndex().isValid() || model->rowCount() == 0)
        return;
    m_view->setCurrentIndex(model->index(0, m_firstColumn));
}

bool PickerKeyRouter::eventFilter(QObject *watched, QEvent *event)
{
    // The event is not consumed here; the view still gets its own FocusIn, by then with a current
    // row if it has any rows.
    if (watched == m_view && event->type() == QEvent::FocusIn)
        ensureCurrentRow();
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == m_filter)
        return routeFromFilter(key);
    if (watched == m_view)
        return routeFromView(key);
    return false;
}

bool PickerKeyRouter::routeFromFilter(QKeyEvent *event)
{
    // Qt sets the keypad modifier on macOS arrow keys too, so it is ignored. Shift+Down and the
    // like stay with the filter box.
    if (!isListMove(event->key()) || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    ensureCurrentRow();
    QKeyEvent copy(event->type(), event->key(), event->modifiers());
    QCoreApplication::sendEvent(m_view, &copy);
    return true;
}

bool PickerKeyRouter::routeFromView(QKeyEvent *event)
{
    // In a table Home/End move across columns; in a list the user expects first/last row.
    if ((event->key() == Qt::Key_Home || event->key() == Qt::Key_End) && event->modifiers() == Qt::NoModifier) {
        // Control makes the table go to the first or last row, and also keeps the copy from
        // matching this test again.
        QKeyEvent copy(event->type(), event->key(), Qt::ControlModifier);
        QCoreApplication::sendEvent(m_view, &copy);
        return true;
    }
    return feedFilter(event);
}

} // namespace kdr
