/*
 * Wraps Qt's event delivery in Dispatch::run; the result stays false when an exception cuts the
 * delivery short.
 */
#include "dispatchingapplication.h"

#include "vcl/dispatch.h"

namespace kdr {

DispatchingApplication::DispatchingApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool DispatchingApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    Dispatch::run([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace kdr
