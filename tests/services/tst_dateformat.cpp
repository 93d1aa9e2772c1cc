// Every short date format the host accepts writes a date and reads it back as the same date,
// whatever the order of day, month and year, the separator or the width of the year.
#include "core/dateformat.h"
#include "support/dateformats.h"

#include <QTest>

using namespace kdr;

namespace {

// A fixed day, so the expected texts don't depend on when the tests run. Seen from it, a two-digit
// year reaches from 18 December 1976 to 17 December 2076, and several rows below have 2026 or
// December filled in from it.
const QDate kToday(2026, 12, 18);

// Month ends and first days of a leap and a common year, the leap days around today and the
// widest span a two-digit year reaches from kToday.
QList<QDate> dates()
{
    // Returns 54 dates: first and last day of 24 months, plus six extras. All lie inside the
    // two-digit span of kToday, because everyFormat() expects them to be shown exactly as the
    // pattern says, and a date outside it would get a four-digit year.
    QList<QDate> result;
    for (const int year : {2024, 2026}) {
        for (int month = 1; month <= 12; ++month) {
            const QDate first(year, month, 1);
            // The offset is one less than the month's length because the count starts at day 1:
            // February 2024 has 29 days, so 28 days after the 1st is the 29th.
            result << first << first.addDays(first.daysInMonth() - 1);
        }
    }
    result << QDate(2000, 2, 29) << QDate(2028, 2, 29) << QDate(2025, 2, 28) << QDate(2025, 3, 1)
           << QDate(1977, 1, 1) << QDate(2076, 12, 16);
    return result;
}

} // namespace

class TestDateFormat : public QObject
{
    Q_OBJECT

private slots:
    void everyFormat_data();
    void everyFormat();
    void refusedFormat_data();
    void refusedFormat();
    void nearestCentury_data();
    void nearestCentury();
    void notADate_data();
    void notADate();
};

void TestDateFormat::everyFormat_data()
{
    QTest::addColumn<QString>("pattern");
    for (const QString &pattern : kdr::test::acceptedDateFormats())
        QTest::newRow(qPrintable(QStringLiteral("\"%1\"").arg(pattern))) << pattern;
}

// Two passes over one pattern. The first takes dates near kToday through showing, reading and
// completing shortened input; the second takes dates at and past the two-digit span, where the
// year's width depends on the date.
void TestDateFormat::everyFormat()
{
    QFETCH(QString, pattern);
    const DateFormat format(pattern);
    QVERIFY2(format.isValid(), qPrintable(format.error()));
    // What a user types is derived from the pattern itself: "dd/MM/yyyy" gives "d/M/yyyy" here and
    // "d/M/yy" below, so 5 March 2026 is typed as "5/3/2026" and "5/3/26". A pattern that is
    // already short passes through unchanged.
    QString typedPattern = pattern;
    typedPattern.replace(QLatin1String("dd"), QLatin1String("d")).replace(QLatin1String("MM"), QLatin1String("M"));
    QString shortPattern = typedPattern;
    shortPattern.replace(QLatin1String("yyyy"), QLatin1String("yy"));

    // Day and month alone, in the format's order, for a date of this year.
    const QChar separator = format.separator();
    // Splitting and joining keeps the order of the two remaining fields: "yyyy-MM-dd" leaves
    // "M-d", while "MM/dd/yyyy" leaves "M/d".
    QStringList dayMonth = typedPattern.split(separator);
    dayMonth.removeIf([](const QString &field) { return field.startsWith(QLatin1Char('y')); });
    const QString partialPattern = dayMonth.join(separator);

    for (const QDate &date : dates()) {
        const QString at = date.toString(Qt::ISODate);
        // Shown, then read back; Qt's own writer is the witness of what is shown.
        const QString shown = format.toText(date, kToday);
        QCOMPARE(shown, date.toString(pattern));
        QCOMPARE(format.read(shown, kToday), date);
        // Typed without leading zeros, then with a two-digit year, then shown.
        for (const QString &typed : {date.toString(typedPattern), date.toString(shortPattern)}) {
            QVERIFY2(format.complete(typed, kToday) == date, qPrintable(typed + QLatin1String(" ≠ ") + at));
            QCOMPARE(format.read(typed, kToday), date);
            QCOMPARE(format.toText(format.complete(typed, kToday), kToday), shown);
        }
        // A missing year is filled from kToday, so the partial text can stand for the date just
        // when that date is in 2026. A lone day also takes the month, which leaves 1 and 31
        // December 2026 for the check below.
        if (date.year() == kToday.year())
            QCOMPARE(format.complete(date.toString(partialPattern), kToday), date);
        if (date.year() == kToday.year() && date.month() == kToday.month())
            QCOMPARE(format.complete(QString::number(date.day()), kToday), date);
    }
    // Beyond the fifty years a two-digit year covers, the year is written in four digits in
    // every format, so the text still reads back as the same date; within them, yy stays two.
    const QString fullPattern = QString(pattern).replace(QLatin1String("yyyy"), QLatin1String("yy"))
                                    .replace(QLatin1String("yy"), QLatin1String("yyyy"));
    // The pairs around 1976 and 2076 sit on the edges of the span: 18 December 1976 and 17
    // December 2076 still fit two digits, while 17 December 1976 and 18 December 2076 are one day
    // outside and need four.
    for (const QDate &date : {QDate(1, 1, 1), QDate(99, 12, 31), QDate(999, 12, 31), QDate(1600, 2, 29),
                              QDate(1899, 12, 30), QDate(1899, 12, 31), QDate(1900, 2, 28), QDate(1926, 6, 1),
                              QDate(1960, 6, 1), QDate(1976, 12, 17), QDate(1976, 12, 18), QDate(2076, 12, 17),
                              QDate(2076, 12, 18), QDate(2100, 3, 1), QDate(9999, 12, 31)}) {
        // Two digits are expected where the nearest year with those digits is the date's own. For
        // 1 June 1960 the digits 60 lead to 2060, so the year has to be written out; a yyyy
        // pattern has four digits in any case.
        const bool twoDigits = !pattern.contains(QLatin1String("yyyy"))
                               && DateFormat::nearestYear(date.year() % 100, date.month(), date.day(), kToday) == date.year();
        const QString shown = format.toText(date, kToday);
        // fullPattern was built by narrowing yyyy to yy before widening, since replacing yy
        // directly in "yyyy" would double it to eight letters. It therefore holds one four-digit
        // year whichever width the pattern came with.
        QCOMPARE(shown, date.toString(twoDigits ? pattern : fullPattern));
        QCOMPARE(format.read(shown, kToday), date);
        QCOMPARE(format.complete(shown, kToday), date);
    }
    // These are the days just outside the years 1 to 9999; QDate has no year 0, so the day before
    // 1 January of year 1 falls in year -1. Both are valid QDate values, yet toText() answers with
    // an empty string.
    for (const QDate &outside : {QDate(-1, 12, 31), QDate(10000, 1, 1)})
        QCOMPARE(format.toText(outside, kToday), QString());
}

void TestDateFormat::refusedFormat_data()
{
    // The reason column holds a fragment of the message, matched with contains(), so the wording
    // around it may change without touching the rows.
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("reason");

    QTest::newRow("month name") << "dd/MMM/yyyy" << "\"MMM\" não é dia, mês nem ano.";
    QTest::newRow("weekday") << "ddd dd/MM/yyyy" << "\"ddd\" não é dia, mês nem ano.";
    QTest::newRow("one-letter year") << "d/M/y" << "\"y\" não é dia, mês nem ano.";
    QTest::newRow("three-letter year") << "dd/MM/yyy" << "\"yyy\" não é dia, mês nem ano.";
    QTest::newRow("no separator") << "ddMMyyyy" << "\"ddMMyyyy\" não é dia, mês nem ano.";
    QTest::newRow("no year") << "dd/MM" << "Falta o ano.";
    // Day, month and year are all missing here, and the day is the one reported.
    QTest::newRow("empty") << "" << "Falta o dia.";
    QTest::newRow("day twice") << "dd/d/yyyy" << "O dia aparece mais de uma vez.";
    QTest::newRow("time of day") << "dd/MM/yyyy HH:mm" << "\"HH\" não é dia, mês nem ano.";
    QTest::newRow("a fourth field") << "dd/MM/yyyy/dd" << "\"/dd\" sobra.";
    // This row and the next three expect the same complaint, whether the text between the fields
    // differs, is doubled, is quoted or is a digit.
    QTest::newRow("two separators") << "dd/MM-yyyy" << "o mesmo nos dois lugares.";
    QTest::newRow("doubled separator") << "dd//MM//yyyy" << "o mesmo nos dois lugares.";
    QTest::newRow("quoted text") << "dd'/'MM'/'yyyy" << "o mesmo nos dois lugares.";
    QTest::newRow("digit as separator") << "dd0MM0yyyy" << "o mesmo nos dois lugares.";
    QTest::newRow("leading separator") << "/dd/MM/yy" << "começar e terminar por dia, mês ou ano.";
    QTest::newRow("trailing separator") << "yyyy.MM.dd." << "começar e terminar por dia, mês ou ano.";
}

void TestDateFormat::refusedFormat()
{
    QFETCH(QString, pattern);
    QFETCH(QString, reason);
    const DateFormat format(pattern);
    QVERIFY(!format.isValid());
    QVERIFY2(format.error().contains(reason), qPrintable(format.error()));
    QVERIFY2(format.error().contains(QLatin1String("MM/dd/yyyy")), qPrintable(format.error())); // what to use
    // A refused format can still be called: it shows nothing and reads nothing. The text below
    // would be a good date under dd/MM/yyyy, so the null result comes from the format and not from
    // the text.
    QCOMPARE(format.toText(kToday), QString());
    QCOMPARE(format.read(QStringLiteral("18/12/2026"), kToday), QDate());
}

void TestDateFormat::nearestCentury_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("text"); // dd/MM/yy
    QTest::addColumn<QDate>("date");

    QTest::newRow("this year, not 1926") << kToday << "01/12/26" << QDate(2026, 12, 1);
    QTest::newRow("49 years back") << kToday << "01/01/77" << QDate(1977, 1, 1);
    QTest::newRow("49 years ahead") << kToday << "31/12/75" << QDate(2075, 12, 31);
    QTest::newRow("fifty years back, a day nearer") << kToday << "18/12/76" << QDate(1976, 12, 18);
    QTest::newRow("fifty years ahead, a day nearer") << kToday << "17/12/76" << QDate(2076, 12, 17);
    QTest::newRow("forward across the century") << QDate(2098, 6, 1) << "01/01/05" << QDate(2105, 1, 1);
    QTest::newRow("back across the century") << QDate(2001, 1, 5) << "31/12/99" << QDate(1999, 12, 31);
    // On 1 June 2100, 1 June of 2050 and of 2150 are both exactly fifty years away, and the tie
    // goes to the past. In the next row 31 May 2150 is one day short of fifty years while 31 May
    // 2050 is one day over, so the future wins.
    QTest::newRow("as far back as ahead: the past") << QDate(2100, 6, 1) << "01/06/50" << QDate(2050, 6, 1);
    QTest::newRow("a day earlier: the future") << QDate(2100, 6, 1) << "31/05/50" << QDate(2150, 5, 31);
    // The nearer candidate, 2100, is not a leap year and has no 29 February, so the answer is 2000
    // although it lies more than fifty years back.
    QTest::newRow("leap day only in 2000") << QDate(2051, 1, 1) << "29/02/00" << QDate(2000, 2, 29);
    QTest::newRow("one-digit year") << kToday << "5/3/5" << QDate(2005, 3, 5);
    QTest::newRow("four digits stand") << kToday << "01/12/1926" << QDate(1926, 12, 1);
}

void TestDateFormat::nearestCentury()
{
    QFETCH(QDate, today);
    QFETCH(QString, text);
    QFETCH(QDate, date);
    const DateFormat format(QStringLiteral("dd/MM/yy"));
    QCOMPARE(format.read(text, today), date);
    QCOMPARE(format.complete(text, today), date);
}

void TestDateFormat::notADate_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    // Where the two methods part: read() wants a whole date and refuses every text here, while
    // complete() may fill in what is missing at the end from kToday.
    QTest::addColumn<QDate>("completed"); // what complete() makes of it; read() gives no date

    const QDate none;
    QTest::newRow("empty") << "dd/MM/yyyy" << "" << none;
    QTest::newRow("blanks") << "dd/MM/yyyy" << "  " << none;
    // A lone number is the day even in a format that puts the month first: 5 becomes 5 December,
    // not a day in May.
    QTest::newRow("day alone") << "MM/dd/yyyy" << "5" << QDate(2026, 12, 5);
    QTest::newRow("day and month in the format's order") << "MM/dd/yyyy" << "2/29" << none;
    QTest::newRow("month and day of this year") << "yyyy-MM-dd" << "2-28" << QDate(2026, 2, 28);
    // The last separator leaves an empty year, which is filled with 2026. An empty field between
    // two others, as in "5//2026" below, is not filled.
    QTest::newRow("trailing separator") << "dd.MM.yy" << "1.3." << QDate(2026, 3, 1);
    QTest::newRow("31 February") << "dd/MM/yyyy" << "31/02/2026" << none;
    QTest::newRow("29 February of a common year") << "MM/dd/yy" << "02/29/26" << none;
    QTest::newRow("month 13") << "dd/MM/yyyy" << "01/13/2026" << none;
    QTest::newRow("day 0") << "dd/MM/yyyy" << "00/03/2026" << none;
    QTest::newRow("three-digit year") << "dd/MM/yyyy" << "05/03/202" << none;
    QTest::newRow("three-digit day") << "dd/MM/yyyy" << "005/03/2026" << none;
    QTest::newRow("too many parts") << "dd/MM/yyyy" << "1/2/3/4" << none;
    QTest::newRow("empty month") << "dd/MM/yyyy" << "5//2026" << none;
    QTest::newRow("another separator") << "dd.MM.yyyy" << "05/03/2026" << none;
    QTest::newRow("signs") << "dd/MM/yyyy" << "+5/-3/2026" << none;
}

void TestDateFormat::notADate()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(QDate, completed);
    const DateFormat format(pattern);
    QCOMPARE(format.read(text, kToday), QDate());
    QCOMPARE(format.complete(text, kToday), completed);
}

// No widget is used, so the main without a GUI is enough. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDateFormat)
#include "tst_dateformat.moc"
