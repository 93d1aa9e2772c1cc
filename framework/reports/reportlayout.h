#pragma once

#include "reports/reportdata.h"
#include "reports/reportdefinition.h"
#include "reports/reportrunner.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QVector>

#include <functional>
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
    // Replays a report's rows in order into sink: their column names, then every row.
    using RowFeed = std::function<void(ReportRowSink &sink)>;
    // The rows of data, which must outlive the feed.
    static RowFeed feedOf(const ReportData &data);

    enum class LineKind { GroupHeader, Row, Subtotal, GrandTotal, NoRows };
    struct Line
    {
        LineKind kind;
        int level = 0;
        int index = 0; // into the page's rows for Row, its groups for the other kinds
        bool continued = false;
        bool zebra = false; // a row shown on the shaded band
    };
    struct Group
    {
        QString header;
        QString footer;
        QVector<double> sums;
        qint64 count = 0;
        bool operator==(const Group &) const = default;
    };
    // One page with everything it shows, so that it can be painted on its own.
    struct Page
    {
        int number = 0; // 0-based
        QVector<Line> lines;
        QVector<QVariantList> rows;
        QVector<Group> groups;
    };

    // filters are shown as "label: value" lines on the first page. The rows must already
    // be ordered by the group fields. Throws kdr::Exception when data lacks a field the
    // layout shows. Every page is kept.
    ReportLayout(const ReportDefinition &def, const ReportData &data,
                 const QList<QPair<QString, QString>> &filters, const QSizeF &pageSizeMm,
                 const QDateTime &generatedAt = QDateTime::currentDateTime());

    // A layout that keeps no page: feed is read once here to measure the columns, the totals
    // and the page count; layOut reads it again and hands over the pages one at a time.
    ReportLayout(const ReportDefinition &def, const RowFeed &feed,
                 const QList<QPair<QString, QString>> &filters, const QSizeF &pageSizeMm,
                 const QDateTime &generatedAt = QDateTime::currentDateTime());

    static QSizeF a4Millimetres(ReportDefinition::Orientation orientation);

    // The room a filter's value has on def's first page, in millimetres, beside the labels
    // of the filters it prints (labels, then the ones def adds); and the room a value takes
    // there. A value wider than its room is cut with "…".
    static double filterValueRoomMm(const ReportDefinition &def, const QStringList &labels);
    static double filterValueWidthMm(const QString &value);

    int pageCount() const { return m_pageCount; }
    QSizeF pageSizeMm() const { return m_pageSize; }

    // Paints one kept page (0-based) scaled into target, a rectangle in the painter's device
    // pixels standing for the whole sheet.
    void paintPage(QPainter &painter, int page, const QRectF &target) const;
    void paintPage(QPainter &painter, const Page &page, const QRectF &target) const;

    // Reads feed again and hands every page to onPage as soon as it is complete, in order.
    // Throws kdr::Exception when the rows no longer give what was measured (they changed in
    // between), since the columns and page numbers already laid out would then be wrong.
    void layOut(const RowFeed &feed, const std::function<void(Page &&page)> &onPage) const;

private:
    struct Faces;
    class Painter;
    class Builder;
    // What the pages need to know of all the rows before the first is painted.
    struct Measures
    {
        qint64 rows = 0;
        int pages = 0;
        QVector<double> low, high;           // per layout column: its numbers
        QVector<double> totalLow, totalHigh; // per total: its group sums
        Group grand;
        bool operator==(const Measures &) const = default;
    };

    void resolveFields();
    void computeColumns();
    QVector<double> neededWidths() const;
    QString groupHeader(int level, const QVariantList &values) const;
    QString groupFooter(int level, const QVariantList &values, const QString &header) const;
    double lineHeight(const Line &line) const;
    double bodyTop(int page) const;
    double bodyBottom() const;
    void measure(const RowFeed &feed, bool keepPages);
    [[noreturn]] void failChanged() const;

    ReportDefinition m_def;
    ReportData m_columns; // the result's column names, no rows
    QList<QPair<QString, QString>> m_filters;
    QSizeF m_pageSize;
    QDateTime m_generatedAt;

    QVector<int> m_columnIndex;             // result column of each layout column
    QVector<QVector<int>> m_groupIndex;     // result columns of each group level
    QVector<int> m_totalColumn;             // layout column of each total
    QVector<double> m_columnX;              // left edge of each layout column, mm
    QVector<double> m_columnWidth;          // mm

    Measures m_measures;
    int m_pageCount = 0;
    QVector<Page> m_pages; // kept pages only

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
