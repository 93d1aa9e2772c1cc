#pragma once

class QLabel;
class QString;
class QTableView;

namespace kdr::PickerAccessibility {

// Reports a mark set or cleared on the view's rows as a change of the cell's checked state,
// which Qt's table leaves silent. A mark on many rows at once (mark all) is reported for the
// current row only; the count says the rest.
void reportMarks(QTableView *view);

// A label whose text is the news (the count of marked rows): it is named by its text, so
// every change is a name change screen readers hear, and described by what it counts.
void makeLiveText(QLabel *label, const QString &description);

} // namespace kdr::PickerAccessibility
