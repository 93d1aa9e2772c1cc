/*
 * Edits a date as text in the host's short format and turns it into a day, or into a number where
 * 0 means no date. Typing, the shortcut keys, the calendar and code all end in the text, and each
 * text change runs updateLook, which sets colour, tooltip and accessible description. Days set by
 * code, key or calendar pass through setDay, which stores the day beside the text it showed. As
 * long as the text still equals that copy, day() returns the stored day instead of reading the
 * text again.
 */
#include "components/tdatebox.h"

#include "core/automationdate.h"
#include "services/services.h"
#include "vcl/accessibility.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QWidgetAction>
#include <QCoreApplication>

#include <algorithm>

namespace kdr {

namespace {

QDate parse(const QString &text)
{
    return HostDateFormat().read(text);
}

QString shown(const QDate &date)
{
    return HostDateFormat().toText(date);
}

} // namespace

TDateBox::TDateBox(QWidget *parent) : TEdit(parent), m_button(new QToolButton(this))
{
    // Digits and separators only; what a user types can never be more than a date.
    const QString sep = QRegularExpression::escape(QString(HostDateFormat().separator()));
    // The separator is escaped because it lands inside a character class, where some characters
    // have a meaning of their own.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9%1]{0,10}").arg(sep)), this));
    setMaxLength(10);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::ArrowCursor);
    m_button->setText(QStringLiteral("…"));
    m_button->setToolTip(QCoreApplication::translate("kdr::TDateBox", "Calendário (Alt+Seta para baixo)"));
    m_button->setAccessibleName(QCoreApplication::translate("kdr::TDateBox", "Calendário"));
    connect(m_button, &QToolButton::clicked, this, &TDateBox::showCalendar);
    connect(this, &QLineEdit::textChanged, this, &TDateBox::updateLook);
    // Keeps the text from running under the button, which lies on the right edge inside the edit.
    setTextMargins(0, 0, 20, 0);
}

double TDateBox::Date() const
{
    const QDate d = day();
    return d.isValid() ? AutomationDate::fromDate(d) : 0.0;
}

void TDateBox::setDate(double value)
{
    // 0 is the value of "no date", so it clears the box instead of showing 30/12/1899.
    setDay(value == 0.0 ? QDate() : AutomationDate::toDate(value));
}

QDate TDateBox::day() const
{
    // With a two-digit year, 15/03/1925 shows as "15/03/25", which could be read back as 2025. The
    // match returns the stored 1925; one edited character ends it and the text is read.
    if (!m_dayText.isNull() && text() == m_dayText)
        return m_day;
    return parse(text());
}

void TDateBox::setDay(const QDate &day)
{
    const QString t = shown(day);
    // The day and its text are stored before setText, because textChanged runs updateLook at once
    // and that asks day(). A day without text leaves m_dayText null, so day() goes back to
    // reading.
    m_day = t.isEmpty() ? QDate() : day;
    m_dayText = t.isEmpty() ? QString() : t;
    setText(t);
}

void TDateBox::setValidDateColor(const QColor &c)
{
    m_validColor = c;
    updateLook();
}

void TDateBox::setButtonBitmap(const QImage &img)
{
    m_buttonBitmap = img;
    m_button->setIcon(QIcon(QPixmap::fromImage(img)));
    // The accessible name from the constructor still names the button once its text is gone.
    m_button->setText(QString());
}

void TDateBox::CheckDate()
{
    // Text shown by setDay is complete already; completing it again could move a short year to
    // another century.
    if (!m_dayText.isNull() && text() == m_dayText)
        return;
    const QDate d = HostDateFormat().complete(text());
    if (d.isValid())
        setDay(d);
}

QString TDateBox::weekdayName() const
{
    const QDate d = day();
    if (!d.isValid() || m_nomeSemana.size() != 7)
        return {};
    // Qt counts Monday as 1 and Sunday as 7, so Wednesday gives index 3 and Sunday 7 % 7 = 0.
    return m_nomeSemana.at(d.dayOfWeek() % 7); // Sunday first
}

void TDateBox::updateLook()
{
    QPalette p = palette();
    const bool valid = Date() != 0.0;
    // The plain colour comes from WindowText because the Text role holds whatever colour the last
    // call put there.
    p.setColor(QPalette::Text, valid ? m_validColor : palette().color(QPalette::WindowText));
    setPalette(p);
    const QString name = weekdayName();
    setToolTip(name);
    setAccessibleDescription(name);
}

void TDateBox::resizeEvent(QResizeEvent *e)
{
    TEdit::resizeEvent(e);
    const int s = height() - 4;
    // A square with 2 pixels free above, below and to the right: in a box of 120 by 24 it is 20
    // wide and starts at 98.
    m_button->setGeometry(width() - s - 2, 2, s, s);
}

void TDateBox::stepDays(int days)
{
    // Stops at the ends of what a date box holds, where the next day has no text.
    const QDate d = day();
    // Without a date, a step in either direction gives today itself, not the day after or before.
    setDay(d.isValid() ? std::clamp(d.addDays(days), DateFormat::first(), DateFormat::last()) : QDate::currentDate());
}

void TDateBox::keyPressEvent(QKeyEvent *e)
{
    // Shortcuts a user of date boxes looks for: today, a day forward and back, the calendar.
    if ((e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier)) || e->key() == Qt::Key_F4) {
        showCalendar();
        return;
    }
    const QString t = e->text();
    // The format's separator is typed, never a shortcut (the minus in a format with dashes).
    if (t == QString(HostDateFormat().separator())) {
        TEdit::keyPressEvent(e);
        return;
    }
    if (t == QLatin1String("h") || t == QLatin1String("H") || t == QLatin1String("t") || t == QLatin1String("T")) {
        setDay(QDate::currentDate());
        Accessibility::announce(this, text()); // a reader says nothing of a text set by code
        return;
    }
    if (t == QLatin1String("+") || (e->key() == Qt::Key_Up && e->modifiers() == Qt::NoModifier)) {
        stepDays(1);
        Accessibility::announce(this, text());
        return;
    }
    if (t == QLatin1String("-") || (e->key() == Qt::Key_Down && e->modifiers() == Qt::NoModifier)) {
        stepDays(-1);
        Accessibility::announce(this, text());
        return;
    }
    TEdit::keyPressEvent(e);
}

void TDateBox::showCalendar()
{
    // The menu lives on the stack and owns the calendar, so both go when exec returns. The lambdas
    // may hold a reference to it because it is also the context of their connections.
    QMenu menu(this);
    auto *cal = new QCalendarWidget(&menu);
    const QDate d = day();
    cal->setDateRange(DateFormat::first(), DateFormat::last());
    cal->setSelectedDate(d.isValid() ? d : QDate::currentDate());
    auto *action = new QWidgetAction(&menu);
    action->setDefaultWidget(cal);
    menu.addAction(action);
    connect(cal, &QCalendarWidget::activated, &menu, [this, &menu](const QDate &picked) {
        setDay(picked);
        menu.close();
    });
    connect(cal, &QCalendarWidget::clicked, &menu, [this, &menu](const QDate &picked) {
        setDay(picked);
        menu.close();
    });
    menu.exec(mapToGlobal(QPoint(0, height())));
}

} // namespace kdr
