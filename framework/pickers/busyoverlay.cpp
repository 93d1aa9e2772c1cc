/*
 * Covers a widget with a translucent sheet, a turning arc and a short text. The sheet is a child
 * of the covered widget and follows its size through an event filter. An endless animation stores
 * the current angle and asks for a repaint, which draws the arc from it; this needs the event
 * loop, so while that is blocked the last painted frame stays.
 */
#include "pickers/busyoverlay.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace kdr {

BusyOverlay::BusyOverlay(QWidget *covered)
    : QWidget(covered)
{
    setObjectName(QStringLiteral("kdrBusyOverlay"));
    setAccessibleName(tr("Aguarde, processando"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(covered->rect());
    covered->installEventFilter(this);

    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(900);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
    m_spin->start();
}

bool BusyOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // A child widget does not grow with its parent by itself. The event is only observed, so the
    // covered widget still handles it.
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void BusyOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(255, 255, 255, 170));

    // A sixth of the shorter side, kept within 24 to 64 pixels: 600 x 300 gives 50. The box then
    // sits 12 pixels above the centre to leave room for the text.
    const int side = std::clamp(std::min(width(), height()) / 6, 24, 64);
    const QRect box((width() - side) / 2, (height() - side) / 2 - side / 4, side, side);
    paintSpinner(painter, box);

    const QRect textBox(0, box.bottom() + side / 4, width(), painter.fontMetrics().height() * 2);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop, tr("Aguarde..."));
}

void BusyOverlay::paintSpinner(QPainter &painter, const QRect &box)
{
    const int penWidth = std::max(3, box.width() / 8);
    // A pen paints half its width on either side of the line, so the inset keeps the stroke inside
    // the box: a side of 64 gives a pen of 8 and an inset of 4.
    const QRect arcBox = box.adjusted(penWidth / 2, penWidth / 2, -penWidth / 2, -penWidth / 2);

    QColor track = palette().color(QPalette::Highlight);
    track.setAlpha(60);
    painter.setPen(QPen(track, penWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(arcBox);

    // QPainter angles are in 1/16 degree, counter-clockwise; minus turns it clockwise.
    painter.setPen(QPen(palette().color(QPalette::Highlight), penWidth, Qt::SolidLine, Qt::RoundCap));
    // Adding 90 degrees puts the start at twelve o'clock for angle 0; at 90 the start is 0, three
    // o'clock. The arc spans 100 degrees.
    painter.drawArc(arcBox, int(-m_angle * 16) + 90 * 16, 100 * 16);
}

} // namespace kdr
