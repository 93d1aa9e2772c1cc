/*
 * Keeps the process-wide application and screen objects, built on first use, which hand forms to
 * the host, report exceptions and track cursor and focus.
 */
#include "vcl/application.h"

#include "vcl/interaction.h"

#include <QApplication>
#include <QGuiApplication>

namespace kdr {

namespace {
int g_exceptionCount = 0;
}

TApplication &TApplication::instance()
{
    static TApplication app;
    return app;
}

void TApplication::placeForm(TForm *form) const
{
    if (m_formHost)
        m_formHost(form);
}

void TApplication::handleException(const QString &message)
{
    ++g_exceptionCount;
    Interaction::current().showError(message);
}

int TApplication::exceptionCount()
{
    return g_exceptionCount;
}

TScreen &TScreen::instance()
{
    static TScreen screen;
    return screen;
}

void TScreen::setCursor(int cursor)
{
    if (cursor == m_cursor)
        return;
    // Qt stacks override cursors, so the old one is popped before another is pushed and at most
    // one of ours is on the stack. Without a GUI application only the value is recorded.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (m_cursor != crDefault)
            QGuiApplication::restoreOverrideCursor();
        if (cursor != crDefault)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    m_cursor = cursor;
}

void SetFocus(QWidget *control)
{
    if (!control)
        return;
    TScreen::instance().setActiveControl(control);
    control->setFocus(Qt::OtherFocusReason);
}

} // namespace kdr
