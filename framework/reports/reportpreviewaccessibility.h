#pragma once

#include "reports/reportlayout.h"

#include <QStringList>

class QWidget;

namespace kdr::ReportPreviewAccessibility {

// The page's texts as lines read top to bottom, each line's texts left to right: texts whose
// cells' tops lie within a fraction of a millimetre share a line.
QStringList readingLines(QVector<ReportLayout::PlacedText> texts);

// Describes the page's picture (named by its number and count) with the page's text, so
// assistive technology reads the report, not an image. The picture is marked with the
// property kReportTextProperty: its description is the report's data, in no one language.
inline constexpr char kReportTextProperty[] = "kdrReportText";
void describePage(QWidget *pageView, const ReportLayout &layout, int page);

} // namespace kdr::ReportPreviewAccessibility
