/*
 * Checks a substring search that ignores case and accents, one table row per case. Each row holds
 * a text, what was typed and whether it should be found. The typed side is folded before the call,
 * while the text goes in as stored, so contains() has to cope with raw text itself.
 */
#include "pickers/searchtext.h"

#include <QTest>

using namespace kdr;

class TestSearchText : public QObject
{
    Q_OBJECT

private slots:
    void contains_data();
    void contains();
};

void TestSearchText::contains_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("found");

    QTest::newRow("plain typed finds accented") << QString::fromUtf8("Manutenção") << "manutencao" << true;
    QTest::newRow("accented typed finds plain") << "MANUTENCAO" << QString::fromUtf8("ção") << true;
    // U+0303 is a combining tilde: the text spells the letter as two code points and must still
    // match.
    QTest::newRow("text stored decomposed") << QString::fromUtf8("Sa\u0303o Paulo") << QString::fromUtf8("são p") << true;
    QTest::newRow("typed decomposed") << QString::fromUtf8("São Paulo") << QString::fromUtf8("SA\u0303O") << true;
    QTest::newRow("letter beyond Latin with accent") << QString::fromUtf8("Ἀθῆναι") << QString::fromUtf8("αθη") << true;
    QTest::newRow("other scripts fold case") << QString::fromUtf8("МОСКВА") << QString::fromUtf8("моск") << true;
    // Without its accent "Pão" reads "pao", which does not contain "pai".
    QTest::newRow("accent is not a wildcard") << QString::fromUtf8("Pão") << "pai" << false;
    QTest::newRow("typed longer than text") << "Sé" << "sede" << false;
    QTest::newRow("nothing typed matches all") << "Recife" << "" << true;
    QTest::newRow("empty text matches only nothing typed") << "" << "a" << false;
    QTest::newRow("digits and punctuation as typed") << "OS 0000001234/A" << "01234/a" << true;
}

void TestSearchText::contains()
{
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(bool, found);

    QCOMPARE(SearchText::contains(text, SearchText::fold(typed)), found);
}

QTEST_GUILESS_MAIN(TestSearchText)
#include "tst_searchtext.moc"
