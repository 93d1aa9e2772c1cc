// Period rules on fixed days: each rule's first and last day, across month, year and leap-year
// ends and a week that spans two months.
#include "core/periodrule.h"

#include <QTest>

using kdr::PeriodRule;

class TestPeriodRule : public QObject
{
    Q_OBJECT
private slots:
    void resolve_data();
    void resolve();
    void refused_data();
    void refused();
    void offeredRoundTrip();
};

void TestPeriodRule::resolve_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");

    const QDate fri(2027, 1, 29); // a Friday, in the week 25-31 January
    // Both ends of a period are inclusive, so a one-day rule gives the same date as first and
    // last.
    QTest::newRow("hoje") << "hoje" << fri << fri << fri;
    QTest::newRow("amanha on a year end") << "amanha" << QDate(2026, 12, 31) << QDate(2027, 1, 1) << QDate(2027, 1, 1);
    QTest::newRow("ontem on a year start") << "ontem" << QDate(2027, 1, 1) << QDate(2026, 12, 31) << QDate(2026, 12, 31);
    QTest::newRow("ontem after a leap day") << "ontem" << QDate(2028, 3, 1) << QDate(2028, 2, 29) << QDate(2028, 2, 29);
    // Weeks run from Monday to Sunday. The same week is asked for from its Friday, its Monday and
    // its Sunday, and the answer is 25 to 31 January each time.
    QTest::newRow("esta-semana on a Friday") << "esta-semana" << fri << QDate(2027, 1, 25) << QDate(2027, 1, 31);
    QTest::newRow("esta-semana on a Monday") << "esta-semana" << QDate(2027, 1, 25) << QDate(2027, 1, 25) << QDate(2027, 1, 31);
    QTest::newRow("esta-semana on a Sunday") << "esta-semana" << QDate(2027, 1, 31) << QDate(2027, 1, 25) << QDate(2027, 1, 31);
    QTest::newRow("esta-semana across two months") << "esta-semana" << QDate(2027, 3, 31) << QDate(2027, 3, 29) << QDate(2027, 4, 4);
    QTest::newRow("proxima-semana across two months") << "proxima-semana" << fri << QDate(2027, 2, 1) << QDate(2027, 2, 7);
    // 6 January 2027 is a Wednesday in the week starting on the 4th, so the week before it starts
    // on 28 December and ends on 3 January.
    QTest::newRow("semana-passada across a year end") << "semana-passada" << QDate(2027, 1, 6) << QDate(2026, 12, 28) << QDate(2027, 1, 3);
    QTest::newRow("este-mes in February of a leap year") << "este-mes" << QDate(2028, 2, 10) << QDate(2028, 2, 1) << QDate(2028, 2, 29);
    QTest::newRow("este-mes in February") << "este-mes" << QDate(2027, 2, 28) << QDate(2027, 2, 1) << QDate(2027, 2, 28);
    // The result is the whole of the following month, whatever day today is: from 31 January,
    // which has no counterpart in February, it is still 1 to 28 February.
    QTest::newRow("proximo-mes from a month end") << "proximo-mes" << QDate(2027, 1, 31) << QDate(2027, 2, 1) << QDate(2027, 2, 28);
    QTest::newRow("proximo-mes across a year end") << "proximo-mes" << QDate(2026, 12, 15) << QDate(2027, 1, 1) << QDate(2027, 1, 31);
    QTest::newRow("proximo-mes into a leap February") << "proximo-mes" << QDate(2028, 1, 31) << QDate(2028, 2, 1) << QDate(2028, 2, 29);
    QTest::newRow("mes-passado across a year start") << "mes-passado" << QDate(2027, 1, 1) << QDate(2026, 12, 1) << QDate(2026, 12, 31);
    QTest::newRow("mes-passado from March 31") << "mes-passado" << QDate(2027, 3, 31) << QDate(2027, 2, 1) << QDate(2027, 2, 28);
    QTest::newRow("proximos-1-dias is today") << "proximos-1-dias" << fri << fri << fri;
    // The count includes today: seven days from 29 January end six days later, on 4 February.
    QTest::newRow("proximos-7-dias across a month end") << "proximos-7-dias" << fri << fri << QDate(2027, 2, 4);
    QTest::newRow("proximos-366-dias over a leap year") << "proximos-366-dias" << QDate(2028, 1, 1) << QDate(2028, 1, 1) << QDate(2028, 12, 31);
    // Counting back also includes today, so the first day is 29 days before 10 March: ten days
    // lead to 29 February and nineteen more to 10 February.
    QTest::newRow("ultimos-30-dias over a leap day") << "ultimos-30-dias" << QDate(2028, 3, 10) << QDate(2028, 2, 10) << QDate(2028, 3, 10);
    QTest::newRow("ultimos-1-dias is today") << "ultimos-1-dias" << fri << fri << fri;
}

void TestPeriodRule::resolve()
{
    QFETCH(QString, rule);
    QFETCH(QDate, today);
    const auto parsed = PeriodRule::parse(rule);
    // Stops the row when the text is refused, before the empty optional would be dereferenced.
    QVERIFY(parsed);
    QCOMPARE(parsed->text(), rule);
    const auto [first, last] = parsed->resolve(today);
    // QTEST compares the value with the column of that name in the current row, so first and last
    // need no QFETCH.
    QTEST(first, "first");
    QTEST(last, "last");
}

void TestPeriodRule::refused_data()
{
    QTest::addColumn<QString>("text");
    // Together with the accepted counts 1 and 366 in resolve_data(), this row and the next fix the
    // range of the day count from both sides.
    QTest::newRow("no count") << "proximos-0-dias";
    QTest::newRow("past the bound") << "ultimos-367-dias";
    // Each rule has one spelling: zero padding, capitals, accents and surrounding blanks are
    // refused rather than normalised, which keeps text() equal to what was parsed.
    QTest::newRow("leading zero") << "proximos-07-dias";
    QTest::newRow("capitals") << "Proximo-Mes";
    QTest::newRow("accented") << "próximo-mês";
    QTest::newRow("blank around") << " hoje";
    QTest::newRow("a date") << "2027-01-01";
    QTest::newRow("empty") << "";
}

void TestPeriodRule::refused()
{
    QFETCH(QString, text);
    QVERIFY(!PeriodRule::parse(text));
}

// What a date box offers is what a file may name, under the same spelling.
void TestPeriodRule::offeredRoundTrip()
{
    for (const PeriodRule &rule : PeriodRule::offered()) {
        // parse() returns an optional, so the expected rule is wrapped in one too: QCOMPARE wants
        // the same type on both sides, and an empty result then fails the comparison instead of
        // being dereferenced.
        QCOMPARE(PeriodRule::parse(rule.text()), std::optional<PeriodRule>(rule));
        QVERIFY(!rule.label().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestPeriodRule)
#include "tst_periodrule.moc"
