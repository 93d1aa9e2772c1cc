// The screen's filters file as a saved set: saved and opened again the same, a refused value
// told as typing it would be while the rest is kept, a period rule kept as a rule, the
// defaults back, and the filters last used when the user keeps them.
#include "screenfixture.h"

#include "components/filterset.h"
#include "components/periodboxes.h"
#include "components/tdatebox.h"
#include "core/automationdate.h"
#include "core/selectiontext.h"
#include "vcl/stdctrls.h"
#include "vcl/tmaskedit.h"

#include <QFile>
#include <QMenu>

using kdr::FilterFiles::rememberedPath;

// Drives the filter set through small JSON files written to a temporary folder, opened into a live
// screen and read back as file bytes, as the JSON object that `current` gives, or from the
// screen's own boxes. The usual path is `write`, then `set().open`, then a comparison, with the
// fixture opening the screen first. Part of a selection lives outside the form, in globals such as
// stComp, so the screen has to be closed between tests for the next one to start from the
// defaults. The `_data` functions supply the rows for the test of the same name.
class TestFilterSet : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after each test and each data row, also when a check failed and the test
    // returned early, so the steps here need no copy in the tests.
    void cleanup()
    {
        // The close comes before the removal below: with remembering on, closing is what writes
        // the remembered file, and the other order would leave one behind for the next test.
        m_screen.close();
        kdr::FilterFiles::setRemembering(false);
        // With no such file, remove just returns false, which is ignored.
        QFile::remove(rememberedPath(QStringLiteral("KDR31570")));
    }
    void savedAndReopened_data();
    void savedAndReopened();
    void refusedValueKeepsTheRest();
    void keysLeftOutAtDefaults();
    void unreadableFileChangesNothing();
    void ruleKeptNotDates();
    void restoreDefaults();
    void remembered_data();
    void remembered();

private:
    QString write(const QString &name, const QByteArray &text);
    static QByteArray read(const QString &path);
    static const kdr::FilterSet &set() { return ProgrServFilters(); }

    // Built once for the whole program, after the application object exists. Its constructor sets
    // the host's branch to 0001, which is where the default "filial" in these tests comes from.
    ScreenFixture m_screen;
    QTemporaryDir m_dir;
};

// Failure ends the program through qFatal: QVERIFY returns from the function it stands in, so here
// it could not stop the calling test. A name used again overwrites the earlier file.
QString TestFilterSet::write(const QString &name, const QByteArray &text)
{
    const QString path = m_dir.filePath(name);
    // The file object goes out of scope on return, which closes it and flushes its buffer before
    // the caller hands the path on.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A file that can't be opened reads as empty, so the caller's comparison fails instead of the
// helper.
QByteArray TestFilterSet::read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each file is as the screen writes it: opened, it is saved back byte for byte, also from a
// new screen.
void TestFilterSet::savedAndReopened_data()
{
    // The comparison is on raw bytes, so key order, the four-space indent, the lists on one line
    // and the final newline are all part of what these rows fix.
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("dates and picked companies")
        << QByteArray("{\n"
                      "    \"filial\": \"0002\",\n"
                      "    \"de\": \"2026-11-01\",\n"
                      "    \"ate\": \"2026-12-31\",\n"
                      "    \"situacoes\": [\"Pendente\",\"Cancelado\"],\n"
                      "    \"companhias\": [\"0001\",\"0002\"],\n"
                      "    \"programacoes\": \"todas\"\n"
                      "}\n");
    // The rule takes the place of both "de" and "ate"; none of the days it stands for may turn up
    // in the saved file.
    QTest::newRow("a period rule")
        << QByteArray("{\n"
                      "    \"filial\": \"0001\",\n"
                      "    \"periodo\": \"proximos-30-dias\",\n"
                      "    \"situacoes\": [\"Mapa Gerado\"],\n"
                      "    \"companhias\": \"todas\",\n"
                      "    \"programacoes\": \"todas\"\n"
                      "}\n");
    // An absent "de" has to stay absent and an empty list has to stay a list, not fall back to the
    // default situation. 2028 is a leap year, so the 29th of February is a real day.
    QTest::newRow("one date, no situation")
        << QByteArray("{\n"
                      "    \"filial\": \"0001\",\n"
                      "    \"ate\": \"2028-02-29\",\n"
                      "    \"situacoes\": [],\n"
                      "    \"companhias\": \"todas\",\n"
                      "    \"programacoes\": \"todas\"\n"
                      "}\n");
}

void TestFilterSet::savedAndReopened()
{
    QFETCH(QByteArray, file);
    const QString opened = write(QStringLiteral("aberto.json"), file);
    const QString saved = m_dir.filePath(QStringLiteral("salvo.json"));
    const QString again = m_dir.filePath(QStringLiteral("de-novo.json"));

    TfrmProgrServ *s = m_screen.open();
    QVERIFY(set().open(s, opened));
    set().save(s, saved);
    QCOMPARE(read(saved), file);

    // Closing also clears the company and schedule lists, so what the second screen saves can only
    // have come from the first saved file.
    m_screen.close();
    s = m_screen.open();
    QVERIFY(set().open(s, saved));
    set().save(s, again);
    QCOMPARE(read(again), file);
}

void TestFilterSet::refusedValueKeepsTheRest()
{
    TfrmProgrServ *s = m_screen.open();
    // The scripted user belongs to the fixture and outlives a single test, so it is reset before
    // the errors are compared as a whole list.
    m_screen.user.reset();
    // Two values here are well formed but refused: branch 9999 is not registered and company ZZ is
    // not on the list. The rest must get through.
    const QString path = write(QStringLiteral("recusa.json"), R"({"filial": "9999", "de": "2026-11-01",
        "ate": "2026-12-31", "situacoes": ["Cancelado"], "companhias": ["0001", "ZZ"]})");
    // Refused values do not make `open` fail; it returns false for a file it can't take as a set,
    // as unreadableFileChangesNothing checks.
    QVERIFY(set().open(s, path));
    QCOMPARE(m_screen.user.errorTexts(),
             (QStringList{"Filial não cadastrada.", "Companhia 'ZZ' não está entre as oferecidas pela lista."}));
    // The refused branch stays in its box, while the refused company is dropped from its list: of
    // 0001 and ZZ, 0001 remains and picking by list stays on.
    QCOMPARE(s->edtCodFilial->text(), QStringLiteral("9999"));
    QCOMPARE(kdr::AutomationDate::toDate(s->dteDe->Date()), QDate(2026, 11, 1));
    QCOMPARE(kdr::AutomationDate::toDate(s->dteAte->Date()), QDate(2026, 12, 31));
    QVERIFY(s->chkCancelado->isChecked());
    QVERIFY(!s->chkPendente->isChecked());
    QVERIFY(s->rdbLComp->isChecked());
    QCOMPARE(kdr::SelectionText::decode(stComp), QStringList{"0001"});
}

// A set opened over another: what it leaves out is at the default, as a run without a window has it.
void TestFilterSet::keysLeftOutAtDefaults()
{
    TfrmProgrServ *s = m_screen.open();
    // The first set moves branch, dates, situation and companies off their defaults, so anything
    // the second one fails to reset will show.
    QVERIFY(set().open(s, write(QStringLiteral("tudo.json"), R"({"filial": "0002", "de": "2026-11-01",
        "ate": "2026-12-31", "situacoes": ["Cancelado"], "companhias": ["0002"]})")));
    QVERIFY(set().open(s, write(QStringLiteral("pouco.json"), R"({"ate": "2027-01-31", "situacoes": ["Mapa Gerado"]})")));
    // "filial" is back at the host's 0001 and the 2026-11-01 of the first set is gone, not carried
    // over as the start of the new period.
    QCOMPARE(set().current(s), (QJsonObject{{"filial", "0001"}, {"ate", "2027-01-31"}, {"situacoes", QJsonArray{"Mapa Gerado"}},
                                            {"companhias", "todas"}, {"programacoes", "todas"}}));
}

void TestFilterSet::unreadableFileChangesNothing()
{
    TfrmProgrServ *s = m_screen.open();
    m_screen.user.reset();
    const QJsonObject before = set().current(s);
    // A valid "situacoes" stands beside an unknown rule. Were values applied before the whole file
    // was checked, Cancelado would be ticked and the last comparison would fail.
    const QString path = write(QStringLiteral("quebrado.json"), R"({"situacoes": ["Cancelado"], "periodo": "amanhã"})");
    QVERIFY(!set().open(s, path));
    QCOMPARE(m_screen.user.errorTexts().size(), 1);
    QVERIFY2(m_screen.user.lastError().contains(QStringLiteral("\"periodo\" deve ser uma regra de período")),
             qPrintable(m_screen.user.lastError()));
    QCOMPARE(set().current(s), before);
}

// A rule chosen in a date box (F3 in the to-box) is saved as the rule; a date typed afterwards
// replaces it.
void TestFilterSet::ruleKeptNotDates()
{
    TfrmProgrServ *s = m_screen.open();
    QVERIFY(kdr::PeriodBoxes::of(s->dteDe));
    bool chosen = false;
    // The menu holds control inside keyClick until it closes, so the choice is queued beforehand
    // and runs from the menu's own event loop.
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Entries are matched by the rule's key in their data, so the visible label can change
        // without breaking the test.
        for (QAction *a : menu->actions())
            if (a->data().toString() == QLatin1String("proximo-mes")) {
                a->trigger();
                chosen = true;
            }
        // Closes the menu even when no entry matched; otherwise keyClick would not come back and
        // the test would hang instead of failing.
        menu->close();
    });
    QTest::keyClick(s->dteAte, Qt::Key_F3);
    QVERIFY(chosen);
    const auto [first, last] = kdr::PeriodRule::parse(QStringLiteral("proximo-mes"))->resolve(QDate::currentDate());
    // The key was pressed in the to-box, yet the rule has to fill both boxes.
    QCOMPARE(kdr::AutomationDate::toDate(s->dteDe->Date()), first);
    QCOMPARE(kdr::AutomationDate::toDate(s->dteAte->Date()), last);
    QJsonObject o = set().current(s);
    QCOMPARE(o.value(QStringLiteral("periodo")).toString(), QStringLiteral("proximo-mes"));
    QVERIFY(!o.contains(QStringLiteral("de")) && !o.contains(QStringLiteral("ate")));
    QCOMPARE(set().periodLabel(s), QStringLiteral("Próximo mês"));

    // Changing one end drops the rule but not the other end: "de" keeps the first day the rule
    // gave, now as a fixed date.
    s->dteAte->setDate(kdr::AutomationDate::fromDate(QDate(2030, 1, 1)));
    o = set().current(s);
    QVERIFY(!o.contains(QStringLiteral("periodo")));
    QCOMPARE(o.value(QStringLiteral("de")).toString(), first.toString(Qt::ISODate));
    QCOMPARE(o.value(QStringLiteral("ate")).toString(), QStringLiteral("2030-01-01"));
    QCOMPARE(set().periodLabel(s), QString());

    // A count the menu does not offer, from a file, is in it while in force.
    QVERIFY(set().open(s, write(QStringLiteral("dias.json"), R"({"periodo": "ultimos-15-dias"})")));
    // The rules are added as a submenu of this throwaway menu. Gathering every ticked entry also
    // proves that no second rule is ticked.
    QMenu menu;
    QStringList ticked;
    for (QAction *a : kdr::PeriodBoxes::of(s->dteDe)->addRulesMenu(&menu)->actions())
        if (a->isChecked())
            ticked << a->text();
    QCOMPARE(ticked, QStringList{"Últimos 15 dias"});
}

void TestFilterSet::restoreDefaults()
{
    TfrmProgrServ *s = m_screen.open();
    // Taken from a fresh screen to show that restoring equals opening; the literal object further
    // down then pins the values themselves, which two equally wrong states would pass.
    const QJsonObject defaults = set().current(s);
    const QString path = write(QStringLiteral("outros.json"), R"({"filial": "0002", "periodo": "este-mes",
        "situacoes": ["Cancelado"], "companhias": ["0002"]})");
    QVERIFY(set().open(s, path));
    QVERIFY(set().current(s) != defaults);
    set().restoreDefaults(s);
    QCOMPARE(set().current(s), defaults);
    QCOMPARE(set().current(s), (QJsonObject{{"filial", "0001"}, {"situacoes", QJsonArray{"Pendente"}},
                                            {"companhias", "todas"}, {"programacoes", "todas"}}));
    // The date value 0 is an empty box, which is why `current` has no "de" here.
    QCOMPARE(s->dteDe->Date(), 0.0);
    QVERIFY(stComp.isEmpty());
}

void TestFilterSet::remembered_data()
{
    QTest::addColumn<bool>("on");
    QTest::newRow("kept") << true;
    QTest::newRow("not kept, the default") << false;
}

// The screen used and closed; the next one starts from its filters only when the user asked.
void TestFilterSet::remembered()
{
    QFETCH(bool, on);
    // Set before the screen opens, and it holds for both screens of the row.
    kdr::FilterFiles::setRemembering(on);
    TfrmProgrServ *s = m_screen.open();
    const QJsonObject defaults = set().current(s);
    kdr::FilterFiles::startScreen(s);
    const QString path = write(QStringLiteral("usado.json"), R"({"filial": "0002", "de": "2026-11-01",
        "situacoes": ["Pendente", "Mapa Gerado"], "companhias": ["0001"]})");
    QVERIFY(set().open(s, path));
    const QJsonObject used = set().current(s);
    m_screen.close();
    QCOMPARE(QFile::exists(rememberedPath(QStringLiteral("KDR31570"))), on);

    s = m_screen.open();
    kdr::FilterFiles::startScreen(s);
    // Lets work that startScreen left in the event queue finish before the filters are read.
    QCoreApplication::processEvents();
    QCOMPARE(set().current(s), on ? used : defaults);
}

QTEST_MAIN(TestFilterSet)
#include "tst_filterset.moc"
