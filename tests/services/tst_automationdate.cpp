// The automation date read as a day and a time of day, for negative values too, across the
// whole calendar of years 1 to 9999, and written back as the same number.
#include "core/automationdate.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace kdr;

namespace {

// 23:59:59.999 as a fraction of a day, which has 86,400,000 milliseconds.
const double lastMillisecond = 86399999.0 / 86400000.0;

} // namespace

// Checks reading and writing against tables of known pairs, then both together over a spread of
// days and times.
class TestAutomationDate : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void write_data();
    void write();
    void roundTrip();
};

// The whole part counts days from the epoch and the fraction is the time of day, whatever the
// sign. So -1.25 is one day back at 06:00, not a day and a quarter back.
void TestAutomationDate::read_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QDate>("date"); // invalid: out of range
    QTest::addColumn<QTime>("time");

    const QDate epoch(1899, 12, 30);
    const double first = -693593; // 01/01/0001
    const double last = 2958465; // 31/12/9999
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("zero: the epoch at midnight") << 0.0 << epoch << QTime(0, 0);
    QTest::newRow("noon of the epoch") << 0.5 << epoch << QTime(12, 0);
    // The whole part is zero either way, so 0.5 and -0.5 name the same moment.
    QTest::newRow("half a day below zero: noon of the epoch too") << -0.5 << epoch << QTime(12, 0);
    QTest::newRow("the day before the epoch") << -1.0 << QDate(1899, 12, 29) << QTime(0, 0);
    QTest::newRow("the day before at 06:00") << -1.25 << QDate(1899, 12, 29) << QTime(6, 0);
    QTest::newRow("the day before at 18:00") << -1.75 << QDate(1899, 12, 29) << QTime(18, 0);
    QTest::newRow("two days before at noon") << -2.5 << QDate(1899, 12, 28) << QTime(12, 0);
    QTest::newRow("a working day at 18:00") << 46086.75 << QDate(2026, 3, 5) << QTime(18, 0);
    // A tenth of a day is 144 minutes. 46086.1 has no exact binary form, yet the time must come
    // out as 02:24 to the millisecond.
    QTest::newRow("a working day at a tenth of the day") << 46086.1 << QDate(2026, 3, 5) << QTime(2, 24);
    QTest::newRow("first day of year 1") << first << QDate(1, 1, 1) << QTime(0, 0);
    // Below zero a later hour makes the value smaller, so noon of the first day lies under its
    // midnight.
    QTest::newRow("first day of year 1 at noon") << first - 0.5 << QDate(1, 1, 1) << QTime(12, 0);
    QTest::newRow("last millisecond of year 1's first day")
        << first - lastMillisecond << QDate(1, 1, 1) << QTime(23, 59, 59, 999);
    QTest::newRow("last day of 9999") << last << QDate(9999, 12, 31) << QTime(0, 0);
    QTest::newRow("last millisecond of 9999") << last + lastMillisecond << QDate(9999, 12, 31)
                                              << QTime(23, 59, 59, 999);
    // The nearest double below 2958466 is about 0.04 ms short of midnight. Rounded to a whole
    // millisecond it would reach the next day, outside the calendar, so the time has to stop at
    // 23:59:59.999.
    QTest::newRow("a hair under the end of 9999 stays in its day")
        << std::nextafter(last + 1, 0.0) << QDate(9999, 12, 31) << QTime(23, 59, 59, 999);
    QTest::newRow("a hair under the end of the day before the epoch stays in its day")
        << std::nextafter(-2.0, 0.0) << QDate(1899, 12, 29) << QTime(23, 59, 59, 999);
    QTest::newRow("the day before year 1") << first - 1 << QDate() << QTime();
    // The lower bound is -693594, itself excluded: -693593.999 is still the first day of year 1,
    // while -693594.5 is out.
    QTest::newRow("noon of the day before year 1") << first - 1.5 << QDate() << QTime();
    QTest::newRow("first day of 10000") << last + 1 << QDate() << QTime();
    // Too large for any integer type, so the range has to be checked before the value is
    // converted.
    QTest::newRow("far beyond any calendar") << 1.0e300 << QDate() << QTime();
    // Every ordered comparison with NaN is false, so a test for "too low or too high" alone would
    // let it through.
    QTest::newRow("not a number") << nan << QDate() << QTime();
    QTest::newRow("infinity") << inf << QDate() << QTime();
    QTest::newRow("minus infinity") << -inf << QDate() << QTime();
}

void TestAutomationDate::read()
{
    QFETCH(double, value);
    QFETCH(QDate, date);
    QFETCH(QTime, time);

    QCOMPARE(AutomationDate::toDate(value), date);
    const QDateTime dt = AutomationDate::toDateTime(value);
    QCOMPARE(dt.isValid(), date.isValid());
    // An out-of-range value has no date or time to compare; the invalid result is all that is
    // expected.
    if (date.isValid()) {
        QCOMPARE(dt.date(), date);
        QCOMPARE(dt.time(), time);
    }
}

void TestAutomationDate::write_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<double>("value");

    QTest::newRow("the epoch at midnight") << QDate(1899, 12, 30) << QTime(0, 0) << 0.0;
    // Written as 0.5; the equivalent -0.5 is only ever read.
    QTest::newRow("noon of the epoch") << QDate(1899, 12, 30) << QTime(12, 0) << 0.5;
    QTest::newRow("the day before at 06:00") << QDate(1899, 12, 29) << QTime(6, 0) << -1.25;
    QTest::newRow("two days before at noon") << QDate(1899, 12, 28) << QTime(12, 0) << -2.5;
    QTest::newRow("a working day at 18:00") << QDate(2026, 3, 5) << QTime(18, 0) << 46086.75;
    QTest::newRow("first day of year 1 at noon") << QDate(1, 1, 1) << QTime(12, 0) << -693593.5;
    QTest::newRow("last millisecond of 9999") << QDate(9999, 12, 31) << QTime(23, 59, 59, 999)
                                              << 2958465 + lastMillisecond;
}

void TestAutomationDate::write()
{
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(double, value);

    // QCOMPARE allows doubles a relative difference of about 1e-12. It is roundTrip that holds the
    // written number to the millisecond.
    QCOMPARE(AutomationDate::fromDateTime(QDateTime(date, time)), value);
    // trunc cuts towards zero, as the format needs: -1.25 gives -1, the 29th, where floor would
    // give -2, the 28th.
    QCOMPARE(AutomationDate::fromDate(date), std::trunc(value));
    const QDateTime back = AutomationDate::toDateTime(value);
    QCOMPARE(back.date(), date);
    QCOMPARE(back.time(), time);
}

// Every millisecond of a day reads back as the value it was written as, on days on both sides
// of the epoch and at the ends of the calendar.
void TestAutomationDate::roundTrip()
{
    const QDate epoch(1899, 12, 30);
    for (const QDate &date : {QDate(1, 1, 1), QDate(1, 1, 2), QDate(1899, 12, 28), QDate(1899, 12, 29), epoch,
                              QDate(1899, 12, 31), QDate(2026, 3, 5), QDate(9999, 12, 30), QDate(9999, 12, 31)}) {
        // The step is 84376 ms, which gives 1024 times a day. Without the added 1 it would be
        // 84375 ms, exactly 1/1024 of a day, and each fraction would be exact in binary and test
        // no rounding.
        for (int ms = 0; ms < 86400000; ms += 86400000 / 1024 + 1) {
            // The mirrored time covers the end of the day as well: the first pass takes
            // 00:00:00.000 and 23:59:59.999.
            for (const int at : {ms, 86399999 - ms}) {
                const QDateTime dt(date, QTime::fromMSecsSinceStartOfDay(at));
                const double value = AutomationDate::fromDateTime(dt);
                const QDateTime back = AutomationDate::toDateTime(value);
                // Compared by hand so that the failure can show the moment, the number and what
                // came back. Twelve decimals are enough, as one millisecond is about 0.0000000116
                // of a day.
                if (back.date() != date || back.time() != dt.time() || AutomationDate::toDate(value) != date)
                    QFAIL(qPrintable(QStringLiteral("%1 was written as %2 and read back as %3")
                                         .arg(dt.toString(Qt::ISODateWithMs))
                                         .arg(value, 0, 'f', 12)
                                         .arg(back.toString(Qt::ISODateWithMs))));
            }
        }
    }
}

// The class is declared in a source file, so its moc output has to be included after it.
QTEST_MAIN(TestAutomationDate)
#include "tst_automationdate.moc"
