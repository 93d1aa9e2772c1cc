/*
 * Turns report rows into pages of lines and paints those pages on a device, working in millimetres
 * throughout. Both constructors push the rows through a Sink into a Builder, which breaks pages
 * and gathers number ranges and totals; the column widths are computed from those measures, so
 * nothing can be painted before that pass ends. A layout made from ReportData keeps its pages,
 * while one made from a feed keeps only the measures and has layOut() read the rows again, handing
 * each page on as it fills. Painter draws a finished page, with sized fonts cached in the layout
 * between pages.
 */
#include "reports/reportlayout.h"

#include "core/exception.h"
#include "reports/reportformat.h"
#include "reports/reportglyphs.h"
#include "reports/reportlog.h"
#include "reports/reportrunner.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <vector>
#include <QCoreApplication>

namespace kdr {

namespace {

// Sheet geometry, in millimetres.
constexpr double kMarginLeft = 12;
constexpr double kMarginRight = 12;
constexpr double kMarginTop = 10;
constexpr double kMarginBottom = 10;
constexpr double kTitleHeight = 10;
constexpr double kFilterLineHeight = 4.5;
constexpr double kFiltersGap = 2;
constexpr double kColumnHeadHeight = 6;
// Page breaking and painting must agree on the line heights, so both take them from lineHeight();
// a height changed in only one place would shift lines into the footer.
constexpr double kRowHeight = 4.6;
constexpr double kGroupHeaderHeight = 6.5;
constexpr double kSubgroupHeaderHeight = 5.5;
constexpr double kSubtotalHeight = 5.5;
constexpr double kGrandTotalHeight = 7;
constexpr double kFooterHeight = 8;
constexpr double kCharWidth = 1.8; // one character of the body font, on average
constexpr double kCellPadding = 1;
// Added once per nesting level to group headers and totals, so level 2 starts 8 mm inside the left
// margin. Rows are not indented.
constexpr double kGroupIndent = 4;
// The narrowest a text column gets when numbers need its room: a letter or two and "…".
constexpr double kMinTextWidth = 2 * kCellPadding + 3 * kCharWidth;

// Point sizes.
constexpr double kTitlePt = 13;
constexpr double kBodyPt = 8;
constexpr double kGroupPt = 9;
constexpr double kSmallPt = 7;

const QColor kRuleColor(0x80, 0x80, 0x80);
const QColor kHeadBand(0xe2, 0xe2, 0xe2);
const QColor kGroupBand(0xee, 0xee, 0xee);
const QColor kZebra(0xf6, 0xf6, 0xf6);
const QColor kFaintText(0x55, 0x55, 0x55);

// Widths of texts on the sheet, in millimetres, measured once before the columns are laid
// out. Measured large on a fixed resolution, so that no device's hinting shows, and with a
// little to spare for the rounding of the device that paints them.
class SheetMeasure
{
public:
    // The one-pixel image is never drawn on; it only carries the resolution the metrics are built
    // for.
    explicit SheetMeasure(double pt, bool bold)
    {
        // Has to come before the metrics are built, because QFontMetricsF reads the resolution
        // from the device when it is constructed. That is also why m_metrics is an optional filled
        // in at the end.
        m_device.setDotsPerMeterX(kDotsPerMetre);
        m_device.setDotsPerMeterY(kDotsPerMetre);
        // The same family and hints as Painter::makeFaces(): widths measured with another face
        // would not hold for the text painted.
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setStyleHint(QFont::SansSerif, QFont::PreferNoShaping);
        f.setPointSizeF(pt);
        f.setBold(bold);
        m_metrics.emplace(f, &m_device);
    }

    double widthMm(const QString &text) const
    {
        const double mm = m_metrics->horizontalAdvance(text) * 1000.0 / kDotsPerMetre;
        // An advance of 2834.6 dots is 100 mm and is reported as 103.3 mm.
        return mm * 1.03 + 0.3;
    }

private:
    static constexpr int kDotsPerMetre = 28346; // 720 dpi
    QImage m_device{1, 1, QImage::Format_ARGB32};
    std::optional<QFontMetricsF> m_metrics;
};

// Without a face that holds the report's letters the writers draw each glyph as a filled box
// and still succeed: a report of black bars. Checked once before any layout; a face found
// stays found.
void requireFaces()
{
    // Relaxed order is enough, since the flag guards no other data: two threads arriving together
    // at worst both do the check.
    static std::atomic<bool> found{false};
    if (found.load(std::memory_order_relaxed))
        return;
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif, QFont::PreferNoShaping);
    // With no font file at all Qt hands out a face of boxes, which has no family.
    const QString family = QFontInfo(f).family();
    const QRawFont raw = family.isEmpty() ? QRawFont() : QRawFont::fromFont(f);
    // Holds capitals, small letters, an accent, digits and punctuation. Each character is a single
    // UTF-16 unit, so a usable face gives exactly one glyph index per unit.
    const QString sample = QStringLiteral("Página 1 de 7, Emitido em 18/12/2026");
    const QList<quint32> glyphs = raw.isValid() ? raw.glyphIndexesForString(sample) : QList<quint32>();
    // Glyph index 0 is the font's "missing" glyph. An invalid raw font leaves the list empty,
    // which the size comparison catches.
    if (glyphs.size() != sample.size() || std::any_of(glyphs.cbegin(), glyphs.cend(), [](quint32 g) { return g == 0; })) {
        qCWarning(lcReports) << "no usable face for the reports: asked for" << f.family() << "got"
                             << (family.isEmpty() ? QStringLiteral("none") : family);
        throw Exception(QCoreApplication::translate("kdr::ReportLayout",
                                                    "Não foi possível carregar a fonte dos relatórios (%1) nem outra que "
                                                    "a substitua: o texto sairia como barras pretas, e o relatório não "
                                                    "foi gerado. Instale o pacote de fontes fonts-dejavu-core (ou "
                                                    "verifique a configuração de fontes do sistema, fontconfig) e "
                                                    "repita.")
                            .arg(f.family()));
    }
    // Reached only on success: a failed check has thrown, so the next report looks for a face
    // again.
    found.store(true, std::memory_order_relaxed);
}

// Only exactly one record takes the singular; zero takes the plural like any larger count.
QString countText(qint64 count)
{
    return count == 1 ? QCoreApplication::translate("kdr::ReportLayout", "1 registro")
                      : QCoreApplication::translate("kdr::ReportLayout", "%1 registros").arg(ReportFormat::pageNumber(double(count), 0));
}

} // namespace

// The faces of the device painted on last. They are kept from page to page: sizing them and
// looking up their glyphs again for every page would cost more than the page itself.
struct ReportLayout::Faces
{
    // One face in the forms text() needs: the font for drawText, the metrics for cutting text and
    // finding the baseline, and the glyph table for queued runs.
    struct Face
    {
        QFont font;
        QFontMetricsF metrics;
        ReportGlyphs glyphs;
    };

    // The scale and resolution the list was built for; Painter compares both before reusing it.
    double fontScale = 0;
    int dpi = 0;
    // Indexed by Painter::Style.
    std::vector<Face> list;
};

// Draws one page: converts millimetres to the device's pixels and sizes fonts for the
// device's own resolution, so every device shows the same sheet.
class ReportLayout::Painter
{
public:
    // One scale, taken from the widths, serves both directions, so a target of other proportions
    // than the sheet is not stretched to fit: only its width and top left corner count.
    Painter(const ReportLayout &layout, QPainter &painter, const QRectF &target)
        : m_layout(layout), m_p(painter), m_target(target),
          m_scale(target.width() / layout.m_pageSize.width())
    {
        const int deviceDpi = painter.device() ? painter.device()->logicalDpiY() : 96;
        const int dpi = deviceDpi > 0 ? deviceDpi : 96;
        // A font of p points is p * dpi / 72 pixels high on the device, while the sheet wants p *
        // 25.4 / 72 mm times m_scale. The ratio of the two is this factor: on a 96 dpi device with
        // 96 / 25.4 pixels per millimetre it is 1, and on a target twice as wide it is 2, making
        // the 8 pt body 16 pt.
        const double fontScale = m_scale * 25.4 / dpi;
        std::shared_ptr<Faces> &faces = layout.m_faces.faces;
        // Comparing doubles exactly is fine here: the same target and device give the same number,
        // and a difference costs just a rebuild.
        if (!faces || faces->fontScale != fontScale || faces->dpi != dpi)
            faces = makeFaces(fontScale, dpi, painter.device());
        // Points into the layout's cache without owning it, so this Painter must be finished
        // before another one on the same layout replaces the faces.
        m_faces = &faces->list;
    }

    // Runs once per Painter, as both callers do: m_style remembers a font set after save(), which
    // restore() takes back from the device.
    void paint(const Page &page)
    {
        m_page = &page;
        m_p.save();
        m_p.setRenderHint(QPainter::Antialiasing, true);
        m_p.setRenderHint(QPainter::TextAntialiasing, true);
        paintTitle();
        // The steps of y down to the first line must add up to bodyTop() for this page, from which
        // the Builder counted the room.
        double y = kMarginTop + kTitleHeight;
        if (page.number == 0)
            y = paintFilters(y);
        paintColumnHeads(y);
        y += kColumnHeadHeight;
        for (const Line &line : page.lines) {
            paintLine(line, y);
            y += m_layout.lineHeight(line);
        }
        paintFooter(page.number);
        // The footer's texts may still be queued here. They have to be drawn before restore(),
        // while the render hints set above hold and the pen change can still be undone.
        flushText();
        m_p.restore();
    }

private:
    // Sheet millimetres to device pixels. rule() passes an empty size and uses just the corner, as
    // a point.
    QRectF mm(double x, double y, double w, double h) const
    {
        return QRectF(m_target.left() + x * m_scale, m_target.top() + y * m_scale, w * m_scale,
                      h * m_scale);
    }

    // The values index the list made by makeFaces(), so a new style needs its add() call at the
    // same position.
    enum Style { TitleFace, BodyFace, BoldFace, ItalicFace, GroupFace, SubgroupFace, SmallFace };
    using Face = Faces::Face;

    // Builds every face for one scale and resolution. A null device is accepted: the fonts then
    // stay unresolved.
    static std::shared_ptr<Faces> makeFaces(double fontScale, int dpi, QPaintDevice *device)
    {
        auto faces = std::make_shared<Faces>();
        faces->fontScale = fontScale;
        faces->dpi = dpi;
        const auto add = [&](double pt, bool bold = false, bool italic = false) {
            QFont f(QStringLiteral("DejaVu Sans"));
            // Without shaping there are no ligatures: "fi" stays two letters a PDF reader can find.
            f.setStyleHint(QFont::SansSerif, QFont::PreferNoShaping);
            f.setPointSizeF(pt * fontScale);
            f.setBold(bold);
            f.setItalic(italic);
            // The glyph table requires a font resolved for the device, and the metrics take the
            // same device, so a width means the same in pixels whichever of the two gives it.
            const QFont onDevice = device ? QFont(f, device) : f;
            faces->list.push_back({f, QFontMetricsF(f, device), ReportGlyphs(onDevice)});
        };
        // In the order of Style.
        add(kTitlePt, true);
        add(kBodyPt);
        add(kBodyPt, true);
        add(kBodyPt, false, true);
        add(kGroupPt, true);
        add(kBodyPt + 0.5, true);
        add(kSmallPt);
        return faces;
    }

    // Measures with the glyph table where it accepts the whole text and with the font metrics
    // otherwise. plain reports which it was, and text() draws the same way it measured;
    // right-aligned text would miss its edge if the two differed.
    double textWidth(Face &f, const QString &s, bool *plain) const
    {
        double width = 0;
        *plain = f.glyphs.width(s, &width);
        return *plain ? width : f.metrics.horizontalAdvance(s);
    }

    // Texts of one face and colour wait here and go to the device as one glyph run: a PDF
    // then says "this font, this colour" once for a stretch of cells instead of once a cell.
    // Anything else painted flushes them first, so the painting order stays the page's.
    void queueText(Style style, const QColor &color, const QString &s, QPointF origin)
    {
        // A run has a single raw font and a single pen, so a change of either ends the one being
        // gathered.
        if (m_queuedStyle != style || m_queuedColor != color)
            flushText();
        m_queuedStyle = style;
        m_queuedColor = color;
        (*m_faces)[style].glyphs.append(s, origin, m_queuedGlyphs, m_queuedPositions);
    }

    void flushText()
    {
        // This return also protects the index below: m_queuedStyle is -1 until the first text is
        // queued, and the queue is empty until then.
        if (m_queuedGlyphs.isEmpty())
            return;
        QGlyphRun run;
        run.setRawFont((*m_faces)[m_queuedStyle].glyphs.rawFont());
        run.setGlyphIndexes(m_queuedGlyphs);
        // The positions are already absolute device pixels, which is why the run is drawn at the
        // origin (0, 0). The painter's own font is left alone, so m_style stays true.
        run.setPositions(m_queuedPositions);
        m_p.setPen(m_queuedColor);
        m_p.drawGlyphRun(QPointF(0, 0), run);
        m_queuedGlyphs.clear();
        m_queuedPositions.clear();
    }

    double right() const { return m_layout.m_pageSize.width() - kMarginRight; }
    double contentWidth() const { return right() - kMarginLeft; }

    // One line of text in a cell, cut with "…" when it does not fit. Placed by hand on its
    // baseline: the rectangle form of drawText lays out a paragraph for every cell, which is
    // most of the time a long report takes.
    void text(const QRectF &rectMm, const QString &s, Qt::Alignment align, Style style,
              const QColor &color = Qt::black)
    {
        // The padding comes off both sides; a cell narrower than 2 mm gets a width of zero rather
        // than a negative one.
        const QRectF r = mm(rectMm.x() + kCellPadding, rectMm.y(),
                            std::max(0.0, rectMm.width() - 2 * kCellPadding), rectMm.height());
        Face &f = (*m_faces)[style];
        QString shown = s;
        bool plain = false;
        double width = textWidth(f, shown, &plain);
        // Cutting changes the text, so both its width and the way to draw it are determined again:
        // the cut may have removed the character the glyph table refused.
        if (width > r.width()) {
            shown = f.metrics.elidedText(s, Qt::ElideRight, r.width());
            width = textWidth(f, shown, &plain);
        }
        // Left is the default; right and centred text are placed by the measured width, after any
        // cut.
        double x = r.left();
        if (align & Qt::AlignRight)
            x = r.right() - width;
        else if (align & Qt::AlignHCenter)
            x = r.center().x() - width / 2;
        // Centres the span from ascent to descent in the cell. With ascent 9, descent 3 and the
        // centre at 100, the baseline is 103 and the text reaches from 94 to 106.
        const double baseline = r.center().y() + (f.metrics.ascent() - f.metrics.descent()) / 2;
        // Collecting stops before anything is queued or drawn. The x goes back from pixels to
        // millimetres, y is the top of the cell rather than the baseline, and the text is the one
        // shown, after any cut.
        if (collected) {
            collected->append({QPointF((x - m_target.left()) / m_scale, rectMm.y()), shown});
            return;
        }
        if (plain) {
            queueText(style, color, shown, QPointF(x, baseline));
            return;
        }
        // Queued runs come earlier in the page's order, so they must reach the device before this
        // text.
        flushText();
        // Sets the font only when it differs from the last one set here; queued runs do not touch
        // it.
        if (m_style != style) {
            m_p.setFont(f.font);
            m_style = style;
        }
        m_p.setPen(color);
        m_p.drawText(QPointF(x, baseline), shown);
    }

    // y is the middle of the stroke, and widthMm its thickness on the sheet, scaled to pixels like
    // everything else.
    void rule(double x1, double y, double x2, double widthMm = 0.2)
    {
        flushText();
        m_p.setPen(QPen(kRuleColor, widthMm * m_scale));
        m_p.drawLine(mm(x1, y, 0, 0).topLeft(), mm(x2, y, 0, 0).topLeft());
    }

    void band(double y, double h, const QColor &color, double indent = 0)
    {
        flushText();
        m_p.fillRect(mm(kMarginLeft + indent, y, contentWidth() - indent, h), color);
    }

    void paintTitle()
    {
        // The title takes the left 80 % of the width and the code the rest, so a long title is cut
        // instead of running into the code.
        const double w = contentWidth();
        text(QRectF(kMarginLeft, kMarginTop, w * 0.8, 8), m_layout.m_def.title(), Qt::AlignLeft,
             TitleFace);
        text(QRectF(kMarginLeft + w * 0.8, kMarginTop, w * 0.2, 8), m_layout.m_def.code(),
             Qt::AlignRight, BodyFace, kFaintText);
        // At 8.5 mm of the 10 mm of kTitleHeight, leaving a gap before the filters or column
        // heads.
        rule(kMarginLeft, kMarginTop + 8.5, right(), 0.4);
    }

    double paintFilters(double y)
    {
        // Without filters the gap is left out too, exactly as bodyTop() reckons. Three filters
        // move y by 3 * 4.5 + 2 = 15.5 mm.
        if (m_layout.m_filters.isEmpty())
            return y;
        const QFontMetricsF &metrics = (*m_faces)[BoldFace].metrics;
        // In device pixels while the labels are compared, and in millimetres once divided by
        // m_scale. The cap at half the content width keeps room for the values beside a very long
        // label.
        double labelWidth = 0;
        for (const auto &filter : m_layout.m_filters)
            labelWidth = std::max(labelWidth, metrics.horizontalAdvance(filter.first + QLatin1Char(':')));
        // A little room to spare: measuring and eliding may round differently.
        labelWidth = std::min(labelWidth / m_scale + 2 * kCellPadding + 1, contentWidth() / 2);
        for (const auto &filter : m_layout.m_filters) {
            const QString label = filter.first + QLatin1Char(':');
            text(QRectF(kMarginLeft, y, labelWidth, kFilterLineHeight), label, Qt::AlignLeft, BoldFace);
            text(QRectF(kMarginLeft + labelWidth, y, contentWidth() - labelWidth, kFilterLineHeight),
                 filter.second, Qt::AlignLeft, BodyFace);
            y += kFilterLineHeight;
        }
        return y + kFiltersGap;
    }

    void paintColumnHeads(double y)
    {
        // The band goes first because it would cover the labels.
        band(y, kColumnHeadHeight, kHeadBand);
        const auto &columns = m_layout.m_def.columns();
        for (int i = 0; i < columns.size(); ++i) {
            text(QRectF(m_layout.m_columnX[i], y, m_layout.m_columnWidth[i], kColumnHeadHeight),
                 columns[i].label, columns[i].alignment, BoldFace);
        }
        rule(kMarginLeft, y + kColumnHeadHeight, right());
    }

    void paintLine(const Line &line, double y)
    {
        // line.index points into the page's own groups or rows. The Builder sets it only when it
        // keeps values, so a page built without them cannot be painted.
        switch (line.kind) {
        case LineKind::Row:
            paintRow(line, y);
            break;
        case LineKind::GroupHeader:
            paintGroupHeader(line, y);
            break;
        case LineKind::Subtotal:
            paintTotal(m_page->groups.at(line.index), line.level, y, kSubtotalHeight,
                       m_page->groups.at(line.index).footer, BoldFace);
            break;
        case LineKind::GrandTotal:
            // Level -1 marks the final total for paintTotal(): no indent and a thicker rule.
            paintTotal(m_page->groups.at(line.index), -1, y, kGrandTotalHeight, QCoreApplication::translate("kdr::ReportLayout", "Total geral"), GroupFace);
            break;
        case LineKind::NoRows:
            text(QRectF(kMarginLeft, y, contentWidth(), kRowHeight * 2),
                 QCoreApplication::translate("kdr::ReportLayout", "Nenhum registro encontrado para os filtros informados."),
                 Qt::AlignLeft, ItalicFace, kFaintText);
            break;
        }
    }

    void paintRow(const Line &line, double y)
    {
        if (line.zebra)
            band(y, kRowHeight, kZebra);
        const QVariantList &values = m_page->rows.at(line.index);
        const auto &columns = m_layout.m_def.columns();
        for (int i = 0; i < columns.size(); ++i) {
            // m_columnIndex leads from the report's column to its place in the row, since a query
            // may deliver its fields in another order. value() gives an invalid QVariant for a row
            // that is too short, where at() would fail.
            const QString s = ReportFormat::display(values.value(m_layout.m_columnIndex[i]), columns[i]);
            // Skipping empty cells spares the measuring; nothing would be drawn for them.
            if (!s.isEmpty())
                text(QRectF(m_layout.m_columnX[i], y, m_layout.m_columnWidth[i], kRowHeight), s,
                     columns[i].alignment, BodyFace);
        }
    }

    void paintGroupHeader(const Line &line, double y)
    {
        const double indent = line.level * kGroupIndent;
        const double h = line.level == 0 ? kGroupHeaderHeight : kSubgroupHeaderHeight;
        // Only the outermost level gets a band, which starts 0.5 mm down so that it stands off the
        // line above.
        if (line.level == 0)
            band(y + 0.5, h - 0.5, kGroupBand);
        QString s = m_page->groups.at(line.index).header;
        // Set on headers repeated at the top of a page by Builder::add(), not on the one that
        // opens the group.
        if (line.continued)
            s += QCoreApplication::translate("kdr::ReportLayout", " (continuação)");
        text(QRectF(kMarginLeft + indent, y + 0.5, contentWidth() - indent, h - 0.5), s,
             Qt::AlignLeft, line.level == 0 ? GroupFace : SubgroupFace);
    }

    // level -1 is the final total.
    void paintTotal(const Group &group, int level, double y, double h, QString label, Style style)
    {
        const double indent = level < 0 ? 0 : level * kGroupIndent;
        rule(kMarginLeft + indent, y + 0.4, right(), level < 0 ? 0.4 : 0.2);
        if (m_layout.m_def.showsCount())
            label += QStringLiteral(" (%1)").arg(countText(group.count));
        const auto &columns = m_layout.m_def.columns();
        // The label may run up to the leftmost total. m_totalColumn follows the order of the
        // definition's totals, not of the columns, so the smallest index has to be searched for:
        // with totals in columns 4 and 2 the label ends where column 2 begins.
        const double labelEnd = m_layout.m_totalColumn.isEmpty()
                                    ? right()
                                    : m_layout.m_columnX[*std::min_element(
                                          m_layout.m_totalColumn.cbegin(), m_layout.m_totalColumn.cend())];
        // When the first column is itself totalled no room is left, and the label is dropped
        // rather than printed over the number.
        if (labelEnd > kMarginLeft + indent)
            text(QRectF(kMarginLeft + indent, y, labelEnd - kMarginLeft - indent, h), label,
                 Qt::AlignLeft, style);
        // sums runs parallel to m_totalColumn: t is the position in both, c the column on the
        // sheet.
        for (int t = 0; t < m_layout.m_totalColumn.size(); ++t) {
            const int c = m_layout.m_totalColumn[t];
            text(QRectF(m_layout.m_columnX[c], y, m_layout.m_columnWidth[c], h),
                 ReportFormat::pageNumber(group.sums.value(t), columns[c].decimals),
                 columns[c].alignment, style);
        }
    }

    void paintFooter(int page)
    {
        // Begins 2 mm below bodyBottom(): on portrait A4 the body ends at 279 mm, the rule lies at
        // 281 mm and the texts end at 287 mm, the bottom margin.
        const double y = m_layout.m_pageSize.height() - kMarginBottom - kFooterHeight + 2;
        rule(kMarginLeft, y, right());
        const double w = contentWidth() / 2;
        text(QRectF(kMarginLeft, y + 0.5, w, kFooterHeight - 2.5),
             QCoreApplication::translate("kdr::ReportLayout", "Emitido em %1").arg(ReportFormat::pageDate(m_layout.m_generatedAt, true)),
             Qt::AlignLeft, SmallFace, kFaintText);
        // Page numbers count from 0 inside and from 1 on paper. The page count is known already
        // because the measuring pass ran to its end.
        text(QRectF(kMarginLeft + w, y + 0.5, w, kFooterHeight - 2.5),
             QCoreApplication::translate("kdr::ReportLayout", "Página %1 de %2").arg(page + 1).arg(m_layout.pageCount()),
             Qt::AlignRight, SmallFace, kFaintText);
    }

    const ReportLayout &m_layout;
    const Page *m_page = nullptr;
    QPainter &m_p;
    QRectF m_target;
    double m_scale;     // device pixels per millimetre
    std::vector<Face> *m_faces = nullptr;
    // -1 means none yet, so the first drawText sets its font.
    int m_style = -1;   // the face the painter holds now
    int m_queuedStyle = -1;
    QColor m_queuedColor;
    QVector<quint32> m_queuedGlyphs;
    QVector<QPointF> m_queuedPositions;

public:
    // Texts go here, in millimetres, instead of to the device.
    QVector<PlacedText> *collected = nullptr;
};

// Lays the rows out into pages one row at a time, keeping only the page being filled, the
// groups still open and the running measures.
class ReportLayout::Builder
{
public:
    // maxPages: the pages measured, when laying out again; a page beyond them means the rows
    // changed.
    Builder(const ReportLayout &layout, bool keepValues, const std::function<void(Page &&page)> &onPage,
            int maxPages = std::numeric_limits<int>::max())
        : m_l(layout), m_keep(keepValues), m_onPage(onPage), m_maxPages(maxPages), m_levels(int(layout.m_def.groups().size())),
          m_open(m_levels), m_isOpen(m_levels, false), m_shownHeader(m_levels), m_headerShown(m_levels, false),
          m_hasTotalLine(!layout.m_totalColumn.isEmpty() || layout.m_def.showsCount())
    {
        const qsizetype columns = m_l.m_def.columns().size();
        const qsizetype totals = m_l.m_totalColumn.size();
        // Each low starts at the largest double and each high at the lowest, so the first number
        // replaces both. A column that gets no number keeps low > high, which neededWidths() takes
        // as "nothing to fit".
        m_m.low = QVector<double>(columns, std::numeric_limits<double>::max());
        m_m.high = QVector<double>(columns, std::numeric_limits<double>::lowest());
        m_m.totalLow = QVector<double>(totals, std::numeric_limits<double>::max());
        m_m.totalHigh = QVector<double>(totals, std::numeric_limits<double>::lowest());
        m_m.grand.sums = QVector<double>(totals, 0.0);
        // Depends on the number of printed filters, as the sums above depend on m_totalColumn:
        // resolveFields() must have run before a Builder is made.
        m_y = m_l.bodyTop(0);
    }

    void row(const QVariantList &values)
    {
        // The outermost level whose fields differ from the previous row's. Every level inside it
        // starts anew too, even if its own fields are equal. m_levels means no change, and the
        // loops below then do nothing.
        int changed = m_levels;
        for (int level = 0; level < m_levels; ++level) {
            // The first row has no previous one to compare with, so the row count is tested before
            // sameGroup().
            if (m_m.rows == 0 || !sameGroup(level, values)) {
                changed = level;
                break;
            }
        }
        // Comes before the new groups are opened, which overwrite m_open: the old sums must be
        // printed and measured first.
        closeGroups(changed);
        // A group header must not end a page: it goes with the headers under it and the row.
        double run = kRowHeight;
        // With two levels opening, the first header asks for 4.6 + 6.5 + 5.5 = 16.6 mm, the second
        // for 10.1 mm and the row for 4.6 mm. If the first one fits, the others follow on the same
        // page.
        for (int level = changed; level < m_levels; ++level)
            run += headerHeight(level);
        for (int level = changed; level < m_levels; ++level) {
            // Header and footer texts are taken from the first row of the group and kept until it
            // closes.
            const QString header = m_l.groupHeader(level, values);
            m_open[level] = Group{header, m_l.groupFooter(level, values, header),
                                  QVector<double>(m_l.m_totalColumn.size(), 0.0), 0};
            m_isOpen[level] = true;
            add({LineKind::GroupHeader, level}, run, &m_open[level]);
            run -= headerHeight(level);
        }
        // The shading alternates over the whole report, not per page or group, since it follows
        // the running row count.
        add({LineKind::Row, 0, 0, false, m_m.rows % 2 == 1}, kRowHeight, nullptr, &values);
        // After the groups are opened, so that the row counts in the new ones and not in those
        // just closed.
        measure(values);
        m_previous = values;
        ++m_m.rows;
    }

    Measures finish()
    {
        closeGroups(0);
        // A report without rows prints the "no records" line and no final total, even if it has
        // totals.
        if (m_m.rows == 0)
            add({LineKind::NoRows}, kRowHeight * 2);
        else if (m_hasTotalLine)
            add({LineKind::GrandTotal}, kGrandTotalHeight, &m_m.grand);
        // Read before the page is moved away. add() hands on a page only when a further line
        // breaks it, so the last page leaves from here.
        m_m.pages = m_page.number + 1;
        if (m_onPage)
            m_onPage(std::move(m_page));
        return m_m;
    }

private:
    // Must agree with lineHeight() for group headers: the room asked for in row() is reckoned with
    // this one, the room used with the other.
    static double headerHeight(int level) { return level == 0 ? kGroupHeaderHeight : kSubgroupHeaderHeight; }

    bool sameGroup(int level, const QVariantList &values) const
    {
        // A level may group by several fields; one that differs is enough to start a new group.
        for (int index : m_l.m_groupIndex.at(level)) {
            if (m_previous.at(index) != values.at(index))
                return false;
        }
        return true;
    }

    void closeGroups(int fromLevel)
    {
        // Innermost first, so the subtotals are printed in the reverse order of the headers.
        for (int level = m_levels - 1; level >= fromLevel; --level) {
            if (!m_isOpen[level])
                continue;
            const Group &group = m_open[level];
            // The range of the subtotals is kept apart from that of the values because they are
            // printed in the bold face and may be far larger than any single value.
            for (int t = 0; t < group.sums.size(); ++t) {
                m_m.totalLow[t] = std::min(m_m.totalLow[t], group.sums[t]);
                m_m.totalHigh[t] = std::max(m_m.totalHigh[t], group.sums[t]);
            }
            // Without totals and counts a subtotal line would be empty, so groups then close
            // without one.
            if (m_hasTotalLine)
                add({LineKind::Subtotal, level}, kSubtotalHeight, &group);
            m_isOpen[level] = false;
        }
    }

    void measure(const QVariantList &values)
    {
        const auto &columns = m_l.m_def.columns();
        for (int i = 0; i < columns.size(); ++i) {
            double d = 0;
            // Empty or non-numeric values leave the range alone, and the columns of other formats
            // are left out.
            if (columns[i].format == ReportColumn::Format::Number
                && ReportFormat::toNumber(values.value(m_l.m_columnIndex[i]), &d)) {
                m_m.low[i] = std::min(m_m.low[i], d);
                m_m.high[i] = std::max(m_m.high[i], d);
            }
        }
        // The row is counted even when none of its values is a number; a value that is not one
        // adds nothing to the sum.
        const auto addTo = [&](Group &group) {
            ++group.count;
            for (int t = 0; t < m_l.m_totalColumn.size(); ++t) {
                double d = 0;
                if (ReportFormat::toNumber(values.value(m_l.m_columnIndex[m_l.m_totalColumn[t]]), &d))
                    group.sums[t] += d;
            }
        };
        // One row belongs to a group on each open level, so it goes into all of them and into the
        // final total.
        for (int level = 0; level < m_levels; ++level) {
            if (m_isOpen[level])
                addTo(m_open[level]);
        }
        addTo(m_m.grand);
    }

    // needed: the room the line takes with whatever must stay on its page with it.
    void add(Line line, double needed, const Group *group = nullptr, const QVariantList *values = nullptr)
    {
        // Portrait A4 without filters has 253 mm of body, exactly 55 rows of 4.6 mm. Adding 4.6
        // again and again may end a hair above 279, and the tolerance keeps the 55th row on its
        // page. A line on an empty page is taken however high it is, as a new page would offer no
        // more room.
        if (m_y + needed > m_l.bodyBottom() + 1e-6 && !m_page.lines.isEmpty()) {
            const int number = m_page.number + 1;
            // Numbers count from 0: when three pages were measured, 0 to 2 are accepted and 3
            // throws. While measuring, the limit is the largest int.
            if (number >= m_maxPages)
                m_l.failChanged();
            if (m_onPage)
                m_onPage(std::move(m_page));
            m_page = Page{};
            m_page.number = number;
            m_y = m_l.bodyTop(number);
            // Whoever reads a page on its own still sees which group its lines belong to.
            int repeatUpTo = m_levels;
            // A header repeats only the levels outside its own, a subtotal also its own, a row all
            // of them. At level 1 that is level 0 for a header and levels 0 and 1 for a subtotal.
            // The final total and the "no records" line belong to no group.
            if (line.kind == LineKind::GroupHeader)
                repeatUpTo = line.level;
            else if (line.kind == LineKind::Subtotal)
                repeatUpTo = line.level + 1;
            else if (line.kind != LineKind::Row)
                repeatUpTo = 0;
            for (int level = 0; level < repeatUpTo; ++level) {
                if (!m_headerShown[level])
                    continue;
                Line repeated{LineKind::GroupHeader, level, 0, true};
                // Each page carries its own copies of the texts it paints, so it can be handed on
                // and painted alone. Sums are left empty because a header prints none.
                if (m_keep) {
                    repeated.index = int(m_page.groups.size());
                    m_page.groups.append(Group{m_shownHeader[level], {}, {}, 0});
                }
                m_page.lines.append(repeated);
                // m_y moves the same way whether values are kept or not; otherwise the second pass
                // would break pages elsewhere than the measuring one.
                m_y += m_l.lineHeight(repeated);
            }
        }
        if (m_keep && values) {
            line.index = int(m_page.rows.size());
            m_page.rows.append(*values);
        } else if (m_keep && group) {
            // A copy, because m_open is reused for the next group while the page still waits to be
            // painted. A subtotal takes the sums along; a header needs only its text.
            line.index = int(m_page.groups.size());
            m_page.groups.append(line.kind == LineKind::GroupHeader ? Group{group->header, {}, {}, 0} : *group);
        }
        m_page.lines.append(line);
        m_y += m_l.lineHeight(line);
        // Opening or closing a group ends what the page showed at that level and the ones inside
        // it; a header then marks its own level as shown again, ready to be repeated on the next
        // page.
        if (line.kind == LineKind::GroupHeader || line.kind == LineKind::Subtotal) {
            for (int level = line.level; level < m_levels; ++level)
                m_headerShown[level] = false;
            if (line.kind == LineKind::GroupHeader) {
                m_shownHeader[line.level] = group->header;
                m_headerShown[line.level] = true;
            }
        }
    }

    const ReportLayout &m_l;
    const bool m_keep;
    // Held by reference, so the caller's function object must outlive the Builder.
    const std::function<void(Page &&page)> &m_onPage;
    const int m_maxPages;
    const int m_levels;
    QVector<Group> m_open;        // per level: the group being read
    QVector<bool> m_isOpen;
    QStringList m_shownHeader;    // per level: the header whose lines the page shows
    QVector<bool> m_headerShown;
    const bool m_hasTotalLine;
    QVariantList m_previous;
    Page m_page;
    // Where the next line starts, in millimetres from the top of the sheet.
    double m_y = 0;
    Measures m_m;
};

// Keeps all pages in memory, ready for paintPage() by number and pageTexts().
ReportLayout::ReportLayout(const ReportDefinition &def, const ReportData &data,
                           const QList<QPair<QString, QString>> &filters,
                           const QSizeF &pageSizeMm, const QDateTime &generatedAt)
    : m_def(def), m_filters(filters), m_pageSize(pageSizeMm), m_generatedAt(generatedAt)
{
    measure(feedOf(data), true);
}

// The feed holds data by reference and must not be used after it is gone. It begins with the
// column names, as each feed has to, and then gives the rows in order.
ReportLayout::RowFeed ReportLayout::feedOf(const ReportData &data)
{
    return [&data](ReportRowSink &sink) {
        sink.begin(data.columnNames);
        for (const QVariantList &values : data.rows)
            sink.row(values);
    };
}

// Reads the feed once for the measures and stores no page. The feed has to be repeatable, as
// layOut() needs the same rows again.
ReportLayout::ReportLayout(const ReportDefinition &def, const RowFeed &feed,
                           const QList<QPair<QString, QString>> &filters, const QSizeF &pageSizeMm,
                           const QDateTime &generatedAt)
    : m_def(def), m_filters(filters), m_pageSize(pageSizeMm), m_generatedAt(generatedAt)
{
    measure(feed, false);
}

// Checks the faces first, so that a missing font fails before any row is read.
void ReportLayout::measure(const RowFeed &feed, bool keepPages)
{
    requireFaces();
    const std::function<void(Page &&)> keep = [this](Page &&page) { m_pages.append(std::move(page)); };
    class Sink : public ReportRowSink
    {
    public:
        Sink(ReportLayout &layout, bool keepPages, const std::function<void(Page &&)> &onPage)
            : m_layout(layout), m_keepPages(keepPages), m_onPage(onPage)
        {
        }
        void begin(const QStringList &columnNames) override
        {
            m_layout.m_columns.columnNames = columnNames;
            // Has to precede the Builder, whose constructor reads the total columns and the
            // filters settled here.
            m_layout.resolveFields();
            builder.emplace(m_layout, m_keepPages, m_onPage);
        }
        // The builder exists only from begin() on, so a feed must call that before its first row.
        void row(const QVariantList &values) override { builder->row(values); }
        std::optional<Builder> builder;

    private:
        ReportLayout &m_layout;
        bool m_keepPages;
        const std::function<void(Page &&)> &m_onPage;
    };
    // An empty function tests false, so the Builder measures without handing pages on.
    const std::function<void(Page &&)> none;
    // keep and none are both const objects of one type, so the conditional yields one of them and
    // not a temporary copy. That matters because Sink and Builder keep a reference to it.
    Sink sink(*this, keepPages, keepPages ? keep : none);
    feed(sink);
    // A feed that never called begin() still needs a Builder for finish(); it is made here with no
    // column names.
    if (!sink.builder)
        sink.begin({});
    m_measures = sink.builder->finish();
    m_pageCount = m_measures.pages;
    // Last, because the widths depend on the ranges just stored. Page breaks do not depend on
    // widths: a cell is a single line, cut if too long.
    computeColumns();
}

QSizeF ReportLayout::a4Millimetres(ReportDefinition::Orientation orientation)
{
    return orientation == ReportDefinition::Orientation::Landscape ? QSizeF(297, 210)
                                                                   : QSizeF(210, 297);
}

// The width left for a filter's value, reckoned like the label column in Painter::paintFilters().
// On portrait A4 the content is 186 mm; labels 30 mm wide take 33 mm with padding and spare, which
// leaves 186 - 33 - 2 = 151 mm.
double ReportLayout::filterValueRoomMm(const ReportDefinition &def, const QStringList &labels)
{
    QList<QPair<QString, QString>> filters;
    for (const QString &label : labels)
        filters.append({label, {}});
    // The labels are painted in the bold body face.
    const SheetMeasure bold(kBodyPt, true);
    const double content = a4Millimetres(def.orientation()).width() - kMarginLeft - kMarginRight;
    double labelWidth = 0;
    for (const auto &filter : ReportFormat::printedFilters(def, filters))
        labelWidth = std::max(labelWidth, bold.widthMm(filter.first + QLatin1Char(':')));
    labelWidth = std::min(labelWidth + 2 * kCellPadding + 1, content / 2);
    return content - labelWidth - 2 * kCellPadding;
}

double ReportLayout::filterValueWidthMm(const QString &value)
{
    // Built on the first call and kept, as setting up the metrics costs far more than measuring
    // one value.
    static const SheetMeasure body(kBodyPt, false);
    return body.widthMm(value);
}

void ReportLayout::paintPage(QPainter &painter, int page, const QRectF &target) const
{
    // A number outside the stored pages paints nothing. A layout made from a feed stores none, so
    // its pages go through the overload that takes a Page.
    if (page < 0 || page >= m_pages.size())
        return;
    paintPage(painter, m_pages.at(page), target);
}

void ReportLayout::paintPage(QPainter &painter, const Page &page, const QRectF &target) const
{
    Painter(*this, painter, target).paint(page);
}

// Runs the normal painting with the texts diverted, so the result holds exactly what would be
// shown, cuts included, in painting order.
QVector<ReportLayout::PlacedText> ReportLayout::pageTexts(int page) const
{
    QVector<PlacedText> texts;
    if (page < 0 || page >= m_pages.size())
        return texts;
    // The texts are measured as on a 96 dpi screen; only rules and bands reach the image.
    QImage scratch(1, 1, QImage::Format_RGB32);
    // 3780 dots per metre are 96 dpi. The sheet below is sized for the same resolution, which
    // makes the font scale 1; portrait A4 becomes about 794 by 1123 pixels.
    scratch.setDotsPerMeterX(3780);
    scratch.setDotsPerMeterY(3780);
    QPainter painter(&scratch);
    const QRectF sheet(0, 0, m_pageSize.width() / 25.4 * 96, m_pageSize.height() / 25.4 * 96);
    Painter p(*this, painter, sheet);
    p.collected = &texts;
    p.paint(m_pages.at(page));
    return texts;
}

// The second pass: builds the pages with their values, using the fields, widths and page count of
// the first. Each page goes to onPage as soon as it is full, so long reports need not fit in
// memory.
void ReportLayout::layOut(const RowFeed &feed, const std::function<void(Page &&page)> &onPage) const
{
    class Sink : public ReportRowSink
    {
    public:
        Sink(const ReportLayout &layout, const std::function<void(Page &&)> &onPage)
            : m_layout(layout), m_onPage(onPage)
        {
        }
        void begin(const QStringList &columnNames) override
        {
            // The column indexes were resolved against the first pass's names; with other names or
            // another order they would pick the wrong values.
            if (columnNames != m_layout.m_columns.columnNames)
                m_layout.failChanged();
            builder.emplace(m_layout, true, m_onPage, m_layout.m_pageCount);
        }
        void row(const QVariantList &values) override { builder->row(values); }
        std::optional<Builder> builder;

    private:
        const ReportLayout &m_layout;
        const std::function<void(Page &&)> &m_onPage;
    };
    Sink sink(*this, onPage);
    feed(sink);
    if (!sink.builder)
        sink.begin(m_columns.columnNames);
    // The rows are compared through their measures, which are complete only at the end. The pages
    // have gone to onPage by then, so on an exception the caller must discard what it made of
    // them.
    if (!(sink.builder->finish() == m_measures))
        failChanged();
}

// Does not return: the callers go on as if the check had passed.
void ReportLayout::failChanged() const
{
    throw Exception(QCoreApplication::translate("kdr::ReportLayout", "Os dados do relatório %1 mudaram enquanto ele era gerado, e as páginas "
                                   "já não correspondem a eles. Gere o relatório novamente.")
                        .arg(m_def.code()));
}

void ReportLayout::resolveFields()
{
    // Comes first, because the lookups below use each index without testing it.
    ReportRunner::checkFields(m_def, m_columns);
    m_columnIndex.clear();
    m_groupIndex.clear();
    m_totalColumn.clear();
    // From here on m_filters holds the filters as printed, and bodyTop() and paintFilters() both
    // count these.
    m_filters = ReportFormat::printedFilters(m_def, m_filters);
    for (const ReportColumn &column : m_def.columns())
        m_columnIndex.append(m_columns.columnIndex(column.field));
    for (const ReportGroup &group : m_def.groups()) {
        QVector<int> indexes;
        for (const QString &field : group.fields)
            indexes.append(m_columns.columnIndex(field));
        m_groupIndex.append(indexes);
    }
    // Field names are matched without regard to case. A field shown in two columns is totalled in
    // both, and a total whose field is in no column adds nothing.
    for (const QString &total : m_def.totals()) {
        for (int i = 0; i < m_def.columns().size(); ++i) {
            if (m_def.columns()[i].field.compare(total, Qt::CaseInsensitive) == 0)
                m_totalColumn.append(i);
        }
    }
}

// Widths keep their proportions and fill the width between the margins, except that a
// number or date column is never narrower than its widest value or total: the room it needs
// comes out of the text columns, whose texts may be cut.
void ReportLayout::computeColumns()
{
    // Example on portrait A4, 186 mm between the margins: a text column of 60 mm and a number
    // column of 33 mm are doubled to 120 and 66. If the number needs 76, 10 mm are missing; the
    // text column gives them and ends at 110, and the sum is 186 again.
    const auto &columns = m_def.columns();
    QVector<double> width;
    double sum = 0;
    for (const ReportColumn &column : columns) {
        const double w = column.unit == ReportColumn::Unit::Millimetres ? column.width
                                                                        : column.width * kCharWidth;
        width.append(w);
        sum += w;
    }
    const double available = m_pageSize.width() - kMarginLeft - kMarginRight;
    // Columns that all have zero width keep it, avoiding a division by zero.
    const double factor = sum > 0 ? available / sum : 1;
    for (double &w : width)
        w *= factor;

    const QVector<double> needed = neededWidths();
    double missing = 0;
    for (int i = 0; i < width.size(); ++i) {
        if (needed[i] > width[i]) {
            missing += needed[i] - width[i];
            width[i] = needed[i];
        }
    }
    // Text columns give room first, down to a few letters; then columns wider than their
    // values need.
    for (const bool texts : {true, false}) {
        // The first round takes from text columns alone; the second runs only if that was not
        // enough.
        if (missing <= 0)
            break;
        QVector<double> spare(width.size(), 0.0);
        double totalSpare = 0;
        for (int i = 0; i < width.size(); ++i) {
            const bool isText = columns[i].format == ReportColumn::Format::Text;
            // What a column can give: a text column all above 7.4 mm, another column all above its
            // own need. One already below 7.4 mm gives nothing.
            if (isText == texts)
                spare[i] = std::max(0.0, width[i] - (isText ? std::min(width[i], kMinTextWidth) : needed[i]));
            totalSpare += spare[i];
        }
        if (totalSpare <= 0)
            continue;
        // Never more than there is to spare, so no column falls below its floor. The share is
        // proportional: with spares of 30 and 10 and 8 mm missing, the columns give 6 and 2.
        const double taken = std::min(missing, totalSpare);
        for (int i = 0; i < width.size(); ++i)
            width[i] -= spare[i] * taken / totalSpare;
        missing -= taken;
    }
    // Only a sheet too narrow for its numbers themselves gets here.
    if (missing > 1e-9) {
        // The widths now add up to available + missing. With 186 mm available and 14 missing, each
        // column is scaled by 186 / 200 = 0.93.
        const double shrink = available / (available + missing);
        for (double &w : width)
            w *= shrink;
    }

    // The positions are appended to the members without clearing them, so this must run once per
    // layout, as it does from the constructors.
    double x = kMarginLeft;
    for (double w : std::as_const(width)) {
        m_columnX.append(x);
        m_columnWidth.append(w);
        x += w;
    }
}

// The width each number and date column needs for its widest text: values in the body
// face, group totals in the bold face, the final total in the group face. Digits are all
// as wide as one another, so the largest and the most negative value are the widest.
QVector<double> ReportLayout::neededWidths() const
{
    const auto &columns = m_def.columns();
    QVector<double> needed(columns.size(), 0.0);
    const SheetMeasure body(kBodyPt, false);
    const SheetMeasure bold(kBodyPt, true);
    const SheetMeasure grand(kGroupPt, true);
    const auto need = [&](int column, const SheetMeasure &face, const QString &text) {
        needed[column] = std::max(needed[column], face.widthMm(text) + 2 * kCellPadding);
    };
    const auto needRange = [&](int column, const SheetMeasure &face, double low, double high) {
        // No number was seen for this column, and the starting values must not be printed as if
        // they were data.
        if (low > high)
            return;
        // Both ends are measured because a small negative number can be wider than a larger
        // positive one: the minus sign takes room too.
        need(column, face, ReportFormat::pageNumber(high, columns[column].decimals));
        need(column, face, ReportFormat::pageNumber(low, columns[column].decimals));
    };
    for (int i = 0; i < columns.size(); ++i) {
        switch (columns[i].format) {
        case ReportColumn::Format::Text:
            break;
        case ReportColumn::Format::Date:
            // Sample dates stand in for the real ones, since equally wide digits make all dates of
            // this form the same width. Without rows no date is printed and no room is claimed.
            if (m_measures.rows > 0)
                need(i, body, QStringLiteral("28/08/2888"));
            break;
        case ReportColumn::Format::DateTime:
            if (m_measures.rows > 0)
                need(i, body, QStringLiteral("28/08/2888 88:88"));
            break;
        case ReportColumn::Format::Number:
            needRange(i, body, m_measures.low[i], m_measures.high[i]);
            break;
        }
    }
    // Totals claim room on top of the values, and need() keeps the widest of all.
    for (int t = 0; t < m_totalColumn.size(); ++t) {
        const int c = m_totalColumn[t];
        needRange(c, bold, m_measures.totalLow[t], m_measures.totalHigh[t]);
        // Only with rows, as finish() prints no final total without them. Low and high are the
        // same here, there being a single final total.
        if (m_measures.rows > 0)
            needRange(c, grand, m_measures.grand.sums.value(t), m_measures.grand.sums.value(t));
    }
    return needed;
}

QString ReportLayout::groupHeader(int level, const QVariantList &values) const
{
    return ReportFormat::groupHeader(m_def, level, m_columns, values);
}

QString ReportLayout::groupFooter(int level, const QVariantList &values, const QString &header) const
{
    return ReportFormat::groupFooter(m_def, level, m_columns, values, header);
}

// The height a line takes on the page, used by the Builder to fill pages and by the Painter to
// step down them.
double ReportLayout::lineHeight(const Line &line) const
{
    switch (line.kind) {
    case LineKind::Row:
        return kRowHeight;
    case LineKind::GroupHeader:
        return line.level == 0 ? kGroupHeaderHeight : kSubgroupHeaderHeight;
    case LineKind::Subtotal:
        return kSubtotalHeight;
    case LineKind::GrandTotal:
        return kGrandTotalHeight;
    case LineKind::NoRows:
        return kRowHeight * 2;
    }
    return kRowHeight;
}

// Where the first line of a page starts. Filters are printed on page 0 only: with two of them it
// starts at 26 + 2 * 4.5 + 2 = 37 mm, and on later pages at 26 mm.
double ReportLayout::bodyTop(int page) const
{
    double top = kMarginTop + kTitleHeight + kColumnHeadHeight;
    if (page == 0 && !m_filters.isEmpty())
        top += m_filters.size() * kFilterLineHeight + kFiltersGap;
    return top;
}

// The lowest point a line may reach: 279 mm on portrait A4, 192 mm on landscape.
double ReportLayout::bodyBottom() const
{
    return m_pageSize.height() - kMarginBottom - kFooterHeight;
}

} // namespace kdr
