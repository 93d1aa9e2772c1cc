#pragma once

#include "reports/reportlayout.h"

#include <QStringList>

class QWidget;

namespace kdr::ReportPreviewAccessibility {

// The page's texts as lines read top to bottom, each line's texts left to right: texts whose
// cells' tops lie within a fraction of a millimetre share a line.
QStringList readingLines(QVector<ReportLayout::PlacedText> texts);

// Names the page's picture by its number and count and describes it with the page's text, so
// assistive technology reads the report, not an image.
void describePage(QWidget *pageView, const ReportLayout &layout, int page);

} // namespace kdr::ReportPreviewAccessibility
