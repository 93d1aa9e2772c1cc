// Selection texts carry any key the database can hold and come back the same.
#include "core/exception.h"
#include "core/selectiontext.h"

#include <QTest>

using namespace kdr;

// Checks that SelectionText turns a list of keys into one text and back without loss, and that
// decode() throws on anything it would have to guess at. The text is a JSON array of strings,
// except that an empty list is the empty text. Round trips cover keys holding the characters JSON
// itself uses; malformed rows must raise an Exception whose message mentions the selection.
class TestSelectionText : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void malformed_data();
    void malformed();
};

void TestSelectionText::roundTrip_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("text"); // the exact text, where it is worth pinning down

    QTest::newRow("plain codes") << QStringList{"0001", "0002"} << R"(["0001","0002"])";
    // Not null, so the exact text is compared: no keys must give "" and not "[]".
    QTest::newRow("empty pick") << QStringList{} << "";
    QTest::newRow("one key") << QStringList{"SP01"} << R"(["SP01"])";
    QTest::newRow("separator inside a key") << QStringList{"a,b", "c"} << R"(["a,b","c"])";
    QTest::newRow("quote and backslash") << QStringList{"x\"y", "a\\b"} << R"(["x\"y","a\\b"])";
    QTest::newRow("blanks around a key") << QStringList{" 7 ", "  "} << R"([" 7 ","  "])";
    // One empty key is still a key, so it must stay distinct from an empty pick.
    QTest::newRow("empty key among others") << QStringList{"", "0001"} << R"(["","0001"])";
    QTest::newRow("accents") << QStringList{"São", "AÇÃO"} << QStringLiteral(R"(["São","AÇÃO"])");
    // A null text means that only the round trip is checked for this row.
    QTest::newRow("brackets that look like a selection") << QStringList{"[\"0002\"]", "]"} << QString();
    // The selection is a list, not a set: order and repeats survive.
    QTest::newRow("duplicate keys kept") << QStringList{"0001", "0001"} << QString();
    QTest::newRow("line break in a key") << QStringList{"a\nb"} << R"(["a\nb"])";
}

void TestSelectionText::roundTrip()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, text);

    const QString encoded = SelectionText::encode(keys);
    if (!text.isNull())
        QCOMPARE(encoded, text);
    // Decodes what encode() has just produced, so rows without a pinned text are still held to
    // giving back the same keys.
    QCOMPARE(SelectionText::decode(encoded), keys);
}

void TestSelectionText::malformed_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("a bare code") << "0001";
    // Splitting at commas would be ambiguous, since "a,b" is a legal single key.
    QTest::newRow("comma list") << "0001,0002";
    QTest::newRow("unclosed list") << R"(["0001")";
    // Only strings are keys; turning 1 into "1" would hide that a code such as "0001" had lost its
    // zeros.
    QTest::newRow("numbers for keys") << "[1,2]";
    QTest::newRow("null for a key") << R"(["0001",null])";
    QTest::newRow("object") << R"({"0001":true})";
    QTest::newRow("string, not a list") << R"("0001")";
}

void TestSelectionText::malformed()
{
    QFETCH(QString, text);
    try {
        const QStringList keys = SelectionText::decode(text);
        // Reached only when decode() accepts the text; the count helps to see how it was misread.
        QFAIL(qPrintable(QStringLiteral("decoded to %1 keys").arg(keys.size())));
    } catch (const Exception &e) {
        QVERIFY2(e.message().contains(QStringLiteral("seleção")), qPrintable(e.message()));
    }
}

QTEST_MAIN(TestSelectionText)
#include "tst_selectiontext.moc"
