/*
 * Draws etched separators and frames as two one-pixel lines in contrasting palette colours, offset
 * by one pixel so that they look sunken or raised.
 */
#include "vcl/extctrls.h"

#include <QPainter>

namespace kdr {

void drawEtchedRect(QPainter &p, const QRect &area, const QColor &first, const QColor &second)
{
    // drawRect with a one-pixel pen covers one pixel more than the size given, so the - 2 leaves
    // room for the shifted second rectangle: at width 10 they span 0 to 8 and 1 to 9.
    p.setPen(first);
    p.drawRect(area.x(), area.y(), area.width() - 2, area.height() - 2);
    p.setPen(second);
    p.drawRect(area.x() + 1, area.y() + 1, area.width() - 2, area.height() - 2);
}

TBevel::TBevel(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::setShape(TBevelShape s)
{
    m_shape = s;
    update();
}

void TBevel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    const QColor first = m_style == bsLowered ? dark : light;
    const QColor second = m_style == bsLowered ? light : dark;
    const int w = width(), h = height();
    auto hline = [&](int y) {
        p.setPen(first);
        p.drawLine(0, y, w - 1, y);
        p.setPen(second);
        p.drawLine(0, y + 1, w - 1, y + 1);
    };
    auto vline = [&](int x) {
        p.setPen(first);
        p.drawLine(x, 0, x, h - 1);
        p.setPen(second);
        p.drawLine(x + 1, 0, x + 1, h - 1);
    };
    switch (m_shape) {
    case bsTopLine: hline(0); break;
    // Starts at h - 2 because the pair needs two rows: at height 10, rows 8 and 9.
    case bsBottomLine: hline(h - 2); break;
    case bsLeftLine: vline(0); break;
    case bsRightLine: vline(w - 2); break;
    case bsBox:
    case bsFrame:
        drawEtchedRect(p, rect(), first, second);
        break;
    case bsSpacer: break;
    }
}

TPanel::TPanel(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
}

} // namespace kdr
