#pragma once

#include "core/export.h"
#include "vcl/events.h"

#include <QFrame>

class QPainter;

namespace kdr {

// The classic etched rectangle over area: a line in first, and a line in second one pixel
// further in and down. Bevels and group boxes draw their frames with it.
void drawEtchedRect(QPainter &p, const QRect &area, const QColor &first, const QColor &second);

// A line or box drawn on the form, as separators are.
class KDR_EXPORT TBevel : public QWidget, public EventHost
{
    Q_OBJECT
    Q_PROPERTY(TBevelShape Shape READ Shape WRITE setShape)
    Q_PROPERTY(TBevelStyle Style MEMBER m_style)
public:
    enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
    Q_ENUM(TBevelShape)
    enum TBevelStyle { bsLowered, bsRaised };
    Q_ENUM(TBevelStyle)

    explicit TBevel(QWidget *parent = nullptr);
    TBevelShape Shape() const { return m_shape; }
    void setShape(TBevelShape s);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    TBevelShape m_shape = bsBox;
    TBevelStyle m_style = bsLowered;
};

class KDR_EXPORT TPanel : public QFrame, public EventHost
{
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER m_caption)
    Q_PROPERTY(QString BevelOuter MEMBER m_bevelOuter)
public:
    explicit TPanel(QWidget *parent = nullptr);

private:
    QString m_caption;
    QString m_bevelOuter = QStringLiteral("bvRaised");
};

} // namespace kdr
