#include "pickers/busyanimation.h"

#include "pickers/busyoverlay.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>

namespace kdr {

namespace {

int g_depth = 0;
// Guarded: the covered widget may be closed while busy and take the layer with it.
QPointer<BusyOverlay> g_overlay;

void showOverlay(QWidget *over)
{
    QWidget *target = over ? over : QApplication::activeWindow();
    if (!target)
        return;
    g_overlay = new BusyOverlay(target);
    g_overlay->show();
    g_overlay->raise();
    g_overlay->repaint();
}

} // namespace

void BusyAnimation::start(QWidget *over, int kind)
{
    Q_UNUSED(kind) // only the spinner is drawn so far
    if (g_depth++ > 0)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    showOverlay(over);
}

void BusyAnimation::stop()
{
    if (g_depth == 0)
        return;
    if (--g_depth > 0)
        return;
    delete g_overlay.data();
    QGuiApplication::restoreOverrideCursor();
}

bool BusyAnimation::isActive()
{
    return g_depth > 0;
}

} // namespace kdr
