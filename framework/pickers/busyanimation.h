#pragma once

class QWidget;

namespace kdr {

// The busy indicator shown while the UI thread waits (a synchronous server call): a
// see-through layer with a spinning arc over a widget, and the wait cursor.
// Calls nest: each start() needs its stop(), and only the last stop() hides it.
class BusyAnimation
{
public:
    enum Kind { Spinner = 0 };

    // over null covers the active window, or shows only the wait cursor when there is
    // none. kind selects the drawing; unknown kinds show the spinner. The layer is painted
    // before start() returns, because the caller usually blocks the event loop next.
    static void start(QWidget *over, int kind = Spinner);
    static void stop();

    static bool isActive();

    BusyAnimation() = delete;
};

} // namespace kdr
