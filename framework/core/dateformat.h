#pragma once

#include "core/export.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace kdr {

// A short date format made of day (d, dd), month (M, MM) and year (yy, yyyy), each once, in
// any order, between two of one separator: "dd/MM/yyyy", "MM/dd/yyyy", "yyyy-MM-dd",
// "dd.MM.yy". It is the one reader and writer of dates as a person types and sees them, so
// what is written is read back as the same date. A one- or two-digit year is read in the
// century that puts the date nearest today; a date a short year would move to another
// century is written with four.
class KDR_EXPORT DateFormat
{
public:
    explicit DateFormat(const QString &pattern);

    // False for a format that cannot be read both ways; error() then says why and what to use.
    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QChar separator() const { return m_separator; }
    QString pattern() const { return m_pattern; }

    // The date in this format; empty for an invalid date or format, or one outside
    // first()..last(). With yy, the year in four digits where two would be read back in
    // another century.
    QString toText(const QDate &date, const QDate &today = QDate::currentDate()) const;
    // A whole date in this format (day and month with or without a leading zero, the year in
    // one, two or four digits); an invalid QDate for anything else.
    QDate read(const QString &text, const QDate &today = QDate::currentDate()) const;
    // As read(), and also a partly typed date: one number is the day of this month, two are
    // day and month in this format's order, of this year. A trailing separator is ignored.
    QDate complete(const QString &text, const QDate &today = QDate::currentDate()) const;

    // The dates a format writes and reads: 01/01/0001 to 31/12/9999.
    static QDate first() { return QDate(1, 1, 1); }
    static QDate last() { return QDate(9999, 12, 31); }

    // The year of yy (0 to 99) that puts day/month nearest today; ties go to the past.
    static int nearestYear(int yy, int month, int day, const QDate &today);

private:
    enum class Field { Day, Month, Year };
    struct Part
    {
        Field field;
        int width; // 1 or 2 for day and month, 2 or 4 for the year
    };

    // Why the runs of letters and of other characters do not make a format; empty when they do.
    QString parsePattern(const QStringList &tokens);
    QDate fromParts(const QStringList &parts, const QList<Field> &order, const QDate &today) const;

    QString m_pattern;
    QString m_error;
    QChar m_separator;
    QList<Part> m_parts;
};

} // namespace kdr
