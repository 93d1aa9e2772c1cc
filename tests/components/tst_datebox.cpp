// The date box: its value, completion of a partly typed date, the weekday name and the
// keyboard shortcuts.
#include "components/tdatebox.h"
#include "core/automationdate.h"
#include "services/hostcontext.h"
#include "support/dateformats.h"
#include "vcl/accessibility.h"

#include <QApplication>
#include <QTest>

using namespace kdr;

namespace {

// Sunday comes first, as the weekday rows expect. Qt counts differently, with Monday as 1 and
// Sunday as 7.
const QStringList kWeekdays = {"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"};

// Writes a date in the format that cleanup restores, so it suits only tests that leave the host
// format alone.
QString shown(const QDate &d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

class TestDateBox : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void date_data();
    void date();
    void setDate_data();
    void setDate();
    void checkDate_data();
    void checkDate();
    void typedInHostFormat_data();
    void typedInHostFormat();
    void everyHostFormat_data();
    void everyHostFormat();
    void weekday_data();
    void weekday();
    void shortcuts_data();
    void shortcuts();
    void shortcutsSayTheDate_data();
    void shortcutsSayTheDate();
};

// QTest runs this after every data row. The host context is shared by the whole process, so
// without the reset a row with dots or month first would change what the following tests read and
// show.
void TestDateBox::cleanup()
{
    HostContext::current().shortDateFormat = QStringLiteral("dd/MM/yyyy");
}

void TestDateBox::date_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    // 0.0 stands for no date, and a text that cannot be read gives the same value instead of an
    // error.
    QTest::newRow("empty") << "dd/MM/yyyy" << "" << 0.0;
    QTest::newRow("blanks") << "dd/MM/yyyy" << "   " << 0.0;
    QTest::newRow("day that does not exist") << "dd/MM/yyyy" << "31/02/2026" << 0.0;
    QTest::newRow("month 13") << "dd/MM/yyyy" << "01/13/2026" << 0.0;
    QTest::newRow("letters") << "dd/MM/yyyy" << "amanhã" << 0.0;
    // Reading the value does not complete the text; that is left to CheckDate, which turns the
    // same "5/3" into a full date.
    QTest::newRow("partly typed") << "dd/MM/yyyy" << "5/3" << 0.0;
    // Day 1 is 31/12/1899, so day 0 is 30/12/1899 and shares its number with "no date".
    QTest::newRow("day after the epoch") << "dd/MM/yyyy" << "31/12/1899" << 1.0;
    // 1 January 2026 is day 46023; adding 31 for January, 28 for February and 4 more days gives
    // 46086.
    QTest::newRow("a working date") << "dd/MM/yyyy" << "05/03/2026" << 46086.0;
    QTest::newRow("without leading zeros") << "dd/MM/yyyy" << "5/3/2026" << 46086.0;
    QTest::newRow("leap day") << "dd/MM/yyyy" << "29/02/2024" << 45351.0;
    QTest::newRow("host format with dots") << "dd.MM.yyyy" << "05.03.2026" << 46086.0;
    QTest::newRow("host format with dots, no leading zeros") << "dd.MM.yyyy" << "5.3.2026" << 46086.0;
    QTest::newRow("slashes under a format with dots") << "dd.MM.yyyy" << "05/03/2026" << 0.0;
    // Day and month are both valid either way round, so reading 12/01 in the wrong order would
    // give 12 January and a different number.
    const double december = AutomationDate::fromDate(QDate(2026, 12, 1));
    QTest::newRow("month first") << "MM/dd/yyyy" << "12/01/2026" << december;
    QTest::newRow("year first") << "yyyy-MM-dd" << "2026-12-01" << december;
    QTest::newRow("two-digit year format, nearest today") << "dd.MM.yy" << "01.12.26" << december;
    QTest::newRow("two-digit year in a four-digit format") << "dd/MM/yyyy" << "01/12/26" << december;
}

void TestDateBox::date()
{
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(double, value);

    HostContext::current().shortDateFormat = format;
    TDateBox box;
    box.setText(text);
    QCOMPARE(box.Date(), value);
    // The Qt property must agree with the method, for code that reaches the box by property name.
    QCOMPARE(box.property("Date").toDouble(), value);
}

void TestDateBox::setDate_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("no date empties the box") << 0.0 << "";
    QTest::newRow("day after the epoch") << 1.0 << "31/12/1899";
    QTest::newRow("a working date") << 46086.0 << "05/03/2026";
    // The fraction is the time of day, .75 being 18:00; the box drops it, and Date() then gives
    // 46086.
    QTest::newRow("time of day not shown") << 46086.75 << "05/03/2026";
}

void TestDateBox::setDate()
{
    QFETCH(double, value);
    QFETCH(QString, text);

    TDateBox box;
    // Starts from another date, so the row with 0.0 proves that setDate empties the box and does
    // not merely leave it empty.
    box.setText(QStringLiteral("01/01/2000"));
    box.setDate(value);
    QCOMPARE(box.text(), text);
    QCOMPARE(box.Date(), std::trunc(value)); // the whole part is the day, whatever the sign
}

void TestDateBox::checkDate_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");

    // Missing parts are filled from the current date, so the expected texts are worked out from it
    // as well.
    const QDate today = QDate::currentDate();
    QTest::newRow("day alone: this month and year") << "5" << shown(QDate(today.year(), today.month(), 5));
    QTest::newRow("day and month: this year") << "5/3" << shown(QDate(today.year(), 3, 5));
    QTest::newRow("two-digit year") << "5/3/26" << "05/03/2026";
    QTest::newRow("four-digit year") << "5/3/1999" << "05/03/1999";
    // The empty part after the last separator counts as a year left out, not as a fault.
    QTest::newRow("trailing separator") << "5/3/" << shown(QDate(today.year(), 3, 5));
    QTest::newRow("complete date kept") << "05/03/2026" << "05/03/2026";
    QTest::newRow("empty kept") << "" << "";
    // A text that makes no date stays exactly as typed, without padding or correction, so the user
    // can mend it.
    QTest::newRow("day that does not exist kept") << "31/2/2026" << "31/2/2026";
    QTest::newRow("day 0 kept") << "0/3/2026" << "0/3/2026";
    QTest::newRow("too many parts kept") << "1/2/3/4" << "1/2/3/4";
}

void TestDateBox::checkDate()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);

    TDateBox box;
    box.setText(typed);
    box.CheckDate();
    QCOMPARE(box.text(), text);
}

void TestDateBox::typedInHostFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text"); // after CheckDate
    QTest::addColumn<QDate>("date");

    const int year = QDate::currentDate().year();
    const QDate march(2026, 3, 5);
    QTest::newRow("slashes") << "dd/MM/yyyy" << "5/3/26" << "05/03/2026" << march;
    QTest::newRow("dots") << "dd.MM.yyyy" << "5.3.26" << "05.03.2026" << march;
    QTest::newRow("dashes, year left out") << "dd-MM-yyyy" << "5-3" << QStringLiteral("05-03-%1").arg(year)
                                           << QDate(year, 3, 5);
    // The keys a and b are dropped one by one, which leaves 5/3/26 for CheckDate to complete.
    QTest::newRow("letters refused") << "dd/MM/yyyy" << "5a/3b/26" << "05/03/2026" << march;
    // The dot is not taken under a format with slashes, so "53" remains. That is no date,
    // CheckDate leaves it, and the empty QDate stands for a value of 0.0.
    QTest::newRow("another format's separator refused") << "dd/MM/yyyy" << "5.3" << "53" << QDate();
    // The eleventh character finds no room after a complete dd/MM/yyyy date and is dropped.
    QTest::newRow("never more than a date") << "dd/MM/yyyy" << "05/03/20261" << "05/03/2026" << march;
    QTest::newRow("month first") << "MM/dd/yyyy" << "12/01/2026" << "12/01/2026" << QDate(2026, 12, 1);
    QTest::newRow("month first, year left out") << "MM/dd/yyyy" << "12/31" << QStringLiteral("12/31/%1").arg(year)
                                                << QDate(year, 12, 31);
    QTest::newRow("month first, no 31 November") << "MM/dd/yyyy" << "11/31/2026" << "11/31/2026" << QDate();
    QTest::newRow("year first, leap day") << "yyyy-MM-dd" << "2024-2-29" << "2024-02-29" << QDate(2024, 2, 29);
    QTest::newRow("two-digit year format") << "dd.MM.yy" << "1.12.26" << "01.12.26" << QDate(2026, 12, 1);
    // The year is shortened to the host format because "26" reads back as 2026, so nothing is
    // lost.
    QTest::newRow("two-digit year format, four typed") << "dd.MM.yy" << "31.12.2026" << "31.12.26"
                                                       << QDate(2026, 12, 31);
    // The four digits stay because "60" would be read as the nearer 2060; shortening the text
    // would change the date.
    QTest::newRow("two-digit year format, another century typed") << "dd.MM.yy" << "01.06.1960" << "01.06.1960"
                                                                  << QDate(1960, 6, 1);
    // The value of this date is 0.0, the same as for no date, so here it is the text that shows
    // the date was kept.
    QTest::newRow("two-digit year format, the epoch typed") << "dd.MM.yy" << "30.12.1899" << "30.12.1899"
                                                            << QDate(1899, 12, 30);
    // The format has single d and M, so completion removes the typed zero: 02 becomes 2, and 27
    // becomes 2027.
    QTest::newRow("blank as separator") << "d M yyyy" << "28 02 27" << "28 2 2027" << QDate(2027, 2, 28);
}

void TestDateBox::typedInHostFormat()
{
    QFETCH(QString, format);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QDate, date);

    // Set before the box is created, so the box lives under this format from the start.
    HostContext::current().shortDateFormat = format;
    QWidget window;
    // The window owns the box and deletes it when it goes out of scope.
    auto *box = new TDateBox(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    box->setFocus();
    // Key by key, unlike setText in the date test, so that each character passes through the box's
    // own key handling and can be refused.
    QTest::keyClicks(box, typed);
    box->CheckDate();
    QCOMPARE(box->text(), text);
    QCOMPARE(box->Date(), date.isValid() ? AutomationDate::fromDate(date) : 0.0);
}

// The rows come from the shared list of accepted formats, so a format added there is tested here
// without further change.
void TestDateBox::everyHostFormat_data()
{
    QTest::addColumn<QString>("format");
    for (const QString &format : kdr::test::acceptedDateFormats())
        QTest::newRow(qPrintable(QStringLiteral("\"%1\"").arg(format))) << format;
}

// Typed through the box's mask without leading zeros, then shown; set, then read back. Qt's
// own writer is the witness of what the box must show.
void TestDateBox::everyHostFormat()
{
    QFETCH(QString, format);
    QString typedFormat = format;
    // Turns dd/MM/yyyy into d/M/yyyy, so 1 March 2025 is typed as 1/3/2025 and CheckDate has to
    // put the zeros back.
    typedFormat.replace(QLatin1String("dd"), QLatin1String("d")).replace(QLatin1String("MM"), QLatin1String("M"));

    HostContext::current().shortDateFormat = format;
    QWidget window;
    auto *box = new TDateBox(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    box->setFocus();
    // A leap day, a date with two digits in both day and month, and one with a single digit in
    // each.
    for (const QDate &date : {QDate(2024, 2, 29), QDate(2026, 12, 31), QDate(2025, 3, 1)}) {
        const double value = AutomationDate::fromDate(date);
        box->clear();
        QTest::keyClicks(box, date.toString(typedFormat));
        box->CheckDate();
        QCOMPARE(box->text(), date.toString(format));
        QCOMPARE(box->Date(), value);
        // Emptied first, so that the checks below see what setDate wrote and not what was typed.
        box->clear();
        box->setDate(value);
        QCOMPARE(box->text(), date.toString(format));
        QCOMPARE(box->Date(), value);
    }
    // Set by code, a date keeps its value whatever the text can say, also through the exit
    // check's completion; and the text alone reads back as the same date.
    for (const QDate &date : {QDate(1, 1, 1), QDate(1899, 12, 30), QDate(1899, 12, 31), QDate(1926, 6, 1),
                              QDate(1960, 6, 1), QDate(2060, 6, 1), QDate(9999, 12, 31)}) {
        box->setDay(date);
        box->CheckDate();
        // 30/12/1899 has the value 0.0, so day() and the text checked below are what tell it from
        // an empty box.
        QCOMPARE(box->day(), date);
        QCOMPARE(box->Date(), AutomationDate::fromDate(date));
        QVERIFY(!box->text().trimmed().isEmpty());
        const QString text = box->text();
        box->clear();
        // The text shown is typed again into an emptied box, so only what it says can bring the
        // date back, not a value remembered from setDay.
        QTest::keyClicks(box, text);
        box->CheckDate();
        QCOMPARE(box->text(), text);
        QCOMPARE(box->day(), date);
    }
}

void TestDateBox::weekday_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("weekday");

    QTest::newRow("friday") << "18/12/2026" << kWeekdays << "Sexta";
    QTest::newRow("saturday is the last name") << "19/12/2026" << kWeekdays << "Sábado";
    QTest::newRow("sunday is the first name") << "20/12/2026" << kWeekdays << "Domingo";
    QTest::newRow("monday") << "21/12/2026" << kWeekdays << "Segunda";
    QTest::newRow("no date, no name") << "" << kWeekdays << "";
    QTest::newRow("invalid date, no name") << "31/02/2026" << kWeekdays << "";
    // With an empty list there is nothing to pick from, so a valid date must still give an empty
    // name.
    QTest::newRow("no names given") << "18/12/2026" << QStringList{} << "";
}

void TestDateBox::weekday()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QFETCH(QString, weekday);

    TDateBox box;
    // Set by property name. If the class did not declare it, Qt would only store a dynamic
    // property, and the rows that expect a name would fail.
    box.setProperty("NomeSemana", names);
    box.setText(text);
    QCOMPARE(box.weekdayName(), weekday);
    QCOMPARE(box.toolTip(), weekday); // what the user sees over the box
}

void TestDateBox::shortcuts_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("keyText");
    QTest::addColumn<QString>("after");

    const QString today = shown(QDate::currentDate());
    QTest::newRow("h is today") << "05/03/2026" << int(Qt::Key_H) << "h" << today;
    // Both cases arrive as the same key code and differ only in their text.
    QTest::newRow("H is today") << "" << int(Qt::Key_H) << "H" << today;
    QTest::newRow("t is today") << "05/03/2026" << int(Qt::Key_T) << "t" << today;
    // Steps follow the calendar and not just the day field: here into a new year, below back to
    // the 28th in 2026 and on to the 29th in the leap year 2024.
    QTest::newRow("plus is the next day") << "31/12/2026" << int(Qt::Key_Plus) << "+" << "01/01/2027";
    QTest::newRow("minus is the day before") << "01/03/2026" << int(Qt::Key_Minus) << "-" << "28/02/2026";
    QTest::newRow("up is the next day") << "28/02/2024" << int(Qt::Key_Up) << "" << "29/02/2024";
    QTest::newRow("down is the day before") << "01/01/2027" << int(Qt::Key_Down) << "" << "31/12/2026";
    // At either end of the range the key leaves the date as it is, and the test below then expects
    // no change event.
    QTest::newRow("plus stops at the last day") << "31/12/9999" << int(Qt::Key_Plus) << "+" << "31/12/9999";
    QTest::newRow("minus stops at the first day") << "01/01/0001" << int(Qt::Key_Minus) << "-" << "01/01/0001";
    QTest::newRow("down stops at the first day") << "01/01/0001" << int(Qt::Key_Down) << "" << "01/01/0001";
    QTest::newRow("plus on an empty box is today") << "" << int(Qt::Key_Plus) << "+" << today;
    // A digit is ordinary input and no shortcut: typed after the "1" it gives "15", with no
    // completion yet.
    QTest::newRow("digits are typed") << "1" << int(Qt::Key_5) << "5" << "15";
    QTest::newRow("other letters are not taken") << "1" << int(Qt::Key_X) << "x" << "1";
}

void TestDateBox::shortcuts()
{
    QFETCH(QString, before);
    QFETCH(int, key);
    QFETCH(QString, keyText);
    QFETCH(QString, after);

    QWidget window;
    auto *box = new TDateBox(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    box->setFocus();
    box->setText(before);
    // Puts the cursor at the end with nothing selected, so that a typed 5 follows the "1" and does
    // not replace it.
    box->end(false);
    int changes = 0;
    // Attached after setText, so only changes made by the key are counted.
    box->OnChange.set([&](QObject *) { ++changes; });

    // Built by hand because the rows give key code and text separately; the arrow keys have a code
    // but no text.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, keyText);
    QApplication::sendEvent(box, &press);
    QCOMPARE(box->text(), after);
    // A key that alters the text must report it exactly once, and one that leaves it alone not at
    // all.
    QCOMPARE(changes, after == before ? 0 : 1);
}

// A reader says nothing of a text set by code: a key that changed the date says the new one,
// a typed digit (which the reader echoes itself) says nothing.
void TestDateBox::shortcutsSayTheDate_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("keyText");
    QTest::addColumn<QString>("said");

    QTest::newRow("h") << int(Qt::Key_H) << "h" << shown(QDate::currentDate());
    QTest::newRow("plus") << int(Qt::Key_Plus) << "+" << "01/01/2027";
    QTest::newRow("down") << int(Qt::Key_Down) << "" << "30/12/2026";
    QTest::newRow("a digit typed") << int(Qt::Key_5) << "5" << "";
}

void TestDateBox::shortcutsSayTheDate()
{
    QFETCH(int, key);
    QFETCH(QString, keyText);
    QFETCH(QString, said);

    QWidget window;
    auto *box = new TDateBox(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    box->setFocus();
    // A fixed start makes the spoken dates predictable: plus gives 01/01/2027 and down gives
    // 30/12/2026.
    box->setText(QStringLiteral("31/12/2026"));
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, keyText);
    QApplication::sendEvent(box, &press);
    QWidget *note = Accessibility::announcement(&window);
    // No announcement widget means that nothing was said, which counts as the empty text expected
    // for a typed digit.
    QCOMPARE(note ? note->accessibleName() : QString(), said);
}

// The tests create widgets, so they need the full QApplication that this macro sets up.
QTEST_MAIN(TestDateBox)
#include "tst_datebox.moc"
