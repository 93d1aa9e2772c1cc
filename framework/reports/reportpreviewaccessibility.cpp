/*
 * Turns the texts placed on a report page into reading-order lines and gives them to the page's
 * widget as its accessible description, one line of description per line of the page.
 */
#include "reports/reportpreviewaccessibility.h"

#include <QWidget>

#include <algorithm>

namespace kdr::ReportPreviewAccessibility {

namespace {

// Cells of one line share their top; lines lie millimetres apart.
constexpr double kSameLineMm = 0.5;

} // namespace

QStringList readingLines(QVector<ReportLayout::PlacedText> texts)
{
    std::stable_sort(texts.begin(), texts.end(), [](const ReportLayout::PlacedText &a, const ReportLayout::PlacedText &b) {
        return a.at.y() < b.at.y();
    });
    QStringList lines;
    for (qsizetype first = 0; first < texts.size();) {
        qsizetype end = first + 1;
        // Tops are measured from the line's first text, not from the neighbour, so small steps
        // can't chain: 10.0, 10.3 and 10.6 make two lines, since 0.6 is not below 0.5.
        while (end < texts.size() && texts.at(end).at.y() - texts.at(first).at.y() < kSameLineMm)
            ++end;
        std::stable_sort(texts.begin() + first, texts.begin() + end,
                         [](const ReportLayout::PlacedText &a, const ReportLayout::PlacedText &b) { return a.at.x() < b.at.x(); });
        QStringList cells;
        for (qsizetype i = first; i < end; ++i) {
            if (!texts.at(i).text.trimmed().isEmpty())
                cells << texts.at(i).text.trimmed();
        }
        // A line whose cells are all blank adds no entry.
        if (!cells.isEmpty())
            lines << cells.join(QLatin1Char(' '));
        first = end;
    }
    return lines;
}

void describePage(QWidget *pageView, const ReportLayout &layout, int page)
{
    pageView->setProperty(kReportTextProperty, true);
    pageView->setAccessibleDescription(readingLines(layout.pageTexts(page)).join(QLatin1Char('\n')));
}

} // namespace kdr::ReportPreviewAccessibility
