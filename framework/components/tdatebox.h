#pragma once

#include "core/export.h"
#include "vcl/stdctrls.h"

#include <QColor>
#include <QDate>
#include <QImage>

class QLabel;
class QToolButton;

namespace kdr {

// A date edit: the text is a date in the host's short date format, Date is its value (0 when
// the text holds no valid date), a calendar button picks one. A date set by code, a key or
// the calendar keeps its value while its text is shown unchanged, so a short year never moves
// it to another century.
class KDR_EXPORT TDateBox : public TEdit
{
    Q_OBJECT
    Q_PROPERTY(double Date READ Date WRITE setDate)
    Q_PROPERTY(QColor ValidDateColor READ ValidDateColor WRITE setValidDateColor)
    Q_PROPERTY(QStringList NomeSemana MEMBER m_nomeSemana)
    Q_PROPERTY(bool SaveTime MEMBER m_saveTime)
    Q_PROPERTY(QImage ButtonBitmap READ ButtonBitmap WRITE setButtonBitmap)
public:
    explicit TDateBox(QWidget *parent = nullptr);

    double Date() const;
    void setDate(double value);
    // The date held, as a day: the one set while its text stands, else the text read; also
    // 30/12/1899, whose Date is 0. setDay shows a day as if typed (an invalid one clears).
    QDate day() const;
    void setDay(const QDate &day);
    QColor ValidDateColor() const { return m_validColor; }
    void setValidDateColor(const QColor &c);
    QStringList NomeSemana() const { return m_nomeSemana; }
    QImage ButtonBitmap() const { return m_buttonBitmap; }
    void setButtonBitmap(const QImage &img);

    // Completes a partly typed date (day, day/month, two-digit year) and writes it in the
    // short date format; leaves text that holds no date as it is.
    void CheckDate();
    // The weekday name of the date shown, from NomeSemana; empty when there is no date.
    QString weekdayName() const;
    QToolButton *calendarButton() const { return m_button; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void showCalendar();
    void updateLook();
    void stepDays(int days);

    QColor m_validColor = Qt::blue;
    QStringList m_nomeSemana;
    bool m_saveTime = false;
    QDate m_day;
    QString m_dayText; // what setDay showed; null when the text was typed
    QImage m_buttonBitmap;
    QToolButton *m_button;
};

} // namespace kdr
