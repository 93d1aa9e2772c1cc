#pragma once

#include "core/export.h"

class QString;
class QWidget;

namespace kdr::Accessibility {

// Installs the interfaces through which assistive technology reads our own controls where
// Qt's defaults would misreport them: a radio whose exclusion is ours reads as a check box,
// a disabled box as editable.
// Safe to call any number of times; the controls concerned call it as they are created.
KDR_EXPORT void install();

// Says text to a screen reader without moving the focus: what a key did that the focused
// control's own reading leaves out (a mark set, a date stepped, a name found). Qt 6.4's
// bridge carries no announcement; a notification coming into view is read as it shows, so
// each call shows from's window's notification object again, named by the text. It takes
// no room, no focus and no clicks.
KDR_EXPORT void announce(QWidget *from, const QString &text);

// The object announce() speaks through in window, null before the first announcement.
KDR_EXPORT QWidget *announcement(QWidget *window);

} // namespace kdr::Accessibility
