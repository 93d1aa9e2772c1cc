#pragma once

#include "reports/reportdata.h"
#include "reports/reportdefinition.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QSizeF>
#include <QVector>

#include <memory>

class QPainter;

namespace kdr {

// The pages of a report: where every group header, row and total line falls, worked out
// once in millimetres so that a PDF, a printer and the on-screen preview break pages at
// the same lines whatever their resolution. Any page can then be painted on its own.
//
// A layout paints on one thread at a time. To paint pages on several threads at once, give
// each thread its own copy: copies share the rows (read only) but not the fonts and glyph
// tables painting builds, which belong to the thread that made them.
class ReportLayout
{
public:
    // filters are shown as "label: value" lines on the first page. The rows must already
    // be ordered by the group fields. Throws kdr::Exception when data lacks a field the
    // layout shows.
    ReportLayout(const ReportDefinition &def, const ReportData &data,
                 const QList<QPair<QString, QString>> &filters, const QSizeF &pageSizeMm,
                 const QDateTime &generatedAt = QDateTime::currentDateTime());

    static QSizeF a4Millimetres(ReportDefinition::Orientation orientation);

    int pageCount() const { return m_pages.size(); }
    QSizeF pageSizeMm() const { return m_pageSize; }

    // Paints one page (0-based) scaled into target, a rectangle in the painter's device
    // pixels standing for the whole sheet.
    void paintPage(QPainter &painter, int page, const QRectF &target) const;

private:
    enum class LineKind { GroupHeader, Row, Subtotal, GrandTotal, NoRows };
    struct Line
    {
        LineKind kind;
        int level = 0;
        int index = 0; // the row for Row, the group for GroupHeader and Subtotal
        bool continued = false;
    };
    struct Group
    {
        QString header;
        QString footer;
        QVector<double> sums;
        qint64 count = 0;
    };
    struct Page
    {
        QVector<Line> lines;
    };
    struct Faces;
    class Painter;

    void resolveFields();
    void computeColumns();
    QVector<double> neededWidths() const;
    void buildLines();
    void closeGroups(QVector<int> &open, int fromLevel);
    void addToTotals(const QVector<int> &open, int row);
    QString fillMarks(const QString &text, int row) const;
    QString valueText(const QVariantList &values, const QString &field) const;
    QString groupHeader(int level, int row) const;
    QString groupFooter(int level, int row, const QString &header) const;
    bool sameGroup(int level, int rowA, int rowB) const;
    void paginate();
    double lineHeight(const Line &line) const;
    double headerRunHeight(int lineIndex) const;
    double bodyTop(int page) const;
    double bodyBottom() const;

    ReportDefinition m_def;
    ReportData m_data;
    QList<QPair<QString, QString>> m_filters;
    QSizeF m_pageSize;
    QDateTime m_generatedAt;

    QVector<int> m_columnIndex;             // result column of each layout column
    QVector<QVector<int>> m_groupIndex;     // result columns of each group level
    QVector<int> m_totalColumn;             // layout column of each total
    QVector<double> m_columnX;              // left edge of each layout column, mm
    QVector<double> m_columnWidth;          // mm

    QVector<Line> m_lines;
    QVector<Group> m_groups;
    Group m_grand;
    QVector<Page> m_pages;

    // A painting cache that a copy starts without, so copies never share fonts.
    struct FacesCache
    {
        std::shared_ptr<Faces> faces;
        FacesCache() = default;
        FacesCache(const FacesCache &) {}
        FacesCache &operator=(const FacesCache &)
        {
            faces.reset();
            return *this;
        }
    };

    // Fonts and glyphs of the device painted on last (a painting cache, hence mutable).
    mutable FacesCache m_faces;
};

} // namespace kdr
