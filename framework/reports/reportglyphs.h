#pragma once

#include <QPointF>
#include <QRawFont>
#include <QStringView>
#include <QVector>

#include <array>

class QFont;

namespace kdr {

// The glyphs of one face for the characters a report prints, looked up once each. Report
// faces never shape (no ligatures, no kerning), so a line of text is its characters' glyphs
// side by side: exactly where QPainter::drawText would put them, without laying out every
// cell again. Characters outside the table (other scripts, controls, marks the font lacks)
// are refused, and the caller draws that text the ordinary way.
class ReportGlyphs
{
public:
    // font must already be resolved for the device (QFont(font, device)).
    explicit ReportGlyphs(const QFont &font);

    const QRawFont &rawFont() const { return m_rawFont; }

    // The advance of text along the baseline in device pixels; false when it holds a
    // character the table does not take.
    bool width(QStringView text, double *width);

    // Adds the glyphs of text starting at origin (on the baseline). Only for text width()
    // accepted.
    void append(QStringView text, QPointF origin, QVector<quint32> &glyphs, QVector<QPointF> &positions);

private:
    struct Glyph
    {
        quint32 index = 0;
        double advance = 0;
        bool known = false; // looked up already (index 0 then means "not in the table")
    };

    // First and last character of the two ranges taken: Latin (with its accents) and the
    // general punctuation block ("…", dashes, quotes).
    static constexpr char16_t kLatinFirst = 0x20, kLatinLast = 0x24f;
    static constexpr char16_t kPunctFirst = 0x2010, kPunctLast = 0x205e;
    static constexpr std::size_t kLatinSize = kLatinLast - kLatinFirst + 1;

    const Glyph *glyph(char16_t c);
    void lookUp(char16_t c, Glyph &g) const;

    QRawFont m_rawFont;
    std::array<Glyph, kLatinSize + (kPunctLast - kPunctFirst + 1)> m_table{};
};

} // namespace kdr
