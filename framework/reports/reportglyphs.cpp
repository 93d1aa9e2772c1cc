/*
 * Turns text into glyph numbers and positions through a table that remembers what the font gave
 * for each character. Measuring and placing both go through glyph(), which finds the character's
 * slot and has lookUp() fill it on first use. Call width() before append(): the latter takes for
 * granted that no character of the text is refused.
 */
#include "reports/reportglyphs.h"

#include <QFont>

namespace kdr {

namespace {

// Characters drawText would not simply place side by side: controls, the soft hyphen,
// zero-width and direction marks, line and paragraph separators.
bool placedAsIs(char16_t c)
{
    if (c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0xad)
        return false;
    if ((c >= 0x200b && c <= 0x200f) || (c >= 0x2028 && c <= 0x202e) || (c >= 0x2060 && c <= 0x206f))
        return false;
    return true;
}

} // namespace

ReportGlyphs::ReportGlyphs(const QFont &font) : m_rawFont(QRawFont::fromFont(font)) {}

void ReportGlyphs::lookUp(char16_t c, Glyph &g) const
{
    // Set before the tests below, so a character that fails them keeps index 0 and is not looked
    // up again.
    g.known = true;
    if (!placedAsIs(c) || !m_rawFont.isValid())
        return;
    const QChar ch(c);
    quint32 index = 0;
    int count = 1;
    if (!m_rawFont.glyphIndexesForChars(&ch, 1, &index, &count) || count != 1 || index == 0)
        return;
    QPointF advance;
    if (!m_rawFont.advancesForGlyphIndexes(&index, &advance, 1))
        return;
    g.index = index;
    g.advance = advance.x();
}

const ReportGlyphs::Glyph *ReportGlyphs::glyph(char16_t c)
{
    // The two ranges share one table: U+0020 takes slot 0 and U+2010 takes slot kLatinSize, which
    // is 560.
    std::size_t slot = 0;
    if (c >= kLatinFirst && c <= kLatinLast)
        slot = c - kLatinFirst;
    else if (c >= kPunctFirst && c <= kPunctLast)
        slot = kLatinSize + (c - kPunctFirst);
    else
        return nullptr;
    Glyph &g = m_table[slot];
    if (!g.known)
        lookUp(c, g);
    return g.index != 0 ? &g : nullptr;
}

bool ReportGlyphs::width(QStringView text, double *width)
{
    double w = 0;
    for (const QChar ch : text) {
        const Glyph *g = glyph(ch.unicode());
        if (!g)
            return false;
        w += g->advance;
    }
    *width = w;
    // The result is written on success alone; a refused text leaves the caller's number as it was.
    return true;
}

void ReportGlyphs::append(QStringView text, QPointF origin, QVector<quint32> &glyphs,
                          QVector<QPointF> &positions)
{
    double x = origin.x();
    for (const QChar ch : text) {
        const Glyph *g = glyph(ch.unicode());
        Q_ASSERT(g);
        glyphs.append(g->index);
        positions.append(QPointF(x, origin.y()));
        x += g->advance;
    }
}

} // namespace kdr
