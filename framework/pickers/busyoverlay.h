#pragma once

#include <QWidget>

class QVariantAnimation;

namespace kdr {

// A see-through layer over a widget with a spinning arc and "Aguarde...". It is a child
// of the widget it covers, so it follows that widget's size and dies with it.
class BusyOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit BusyOverlay(QWidget *covered);

    qreal angle() const { return m_angle; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void paintSpinner(QPainter &painter, const QRect &box);

    QVariantAnimation *m_spin = nullptr;
    qreal m_angle = 0;
};

} // namespace kdr
