/*
 * Checks hand-written JSON by parsing it again with Qt's QJsonDocument, so the writer is judged by
 * an independent reader and not by fixed strings. Each test appends to a QByteArray through a
 * kdr::JsonWriter, closes what it opened, and then parses the buffer. The two text tests take
 * their rows from the matching _data slots: one feeds QString values, the other raw UTF-8 cells.
 * The last test mixes arrays, objects and plain values to prove the commas and the nesting.
 */
#include "jsonwriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// The server writes its answers by hand; a reader must get back exactly what went in.
class TestJsonWriter : public QObject
{
    Q_OBJECT

private slots:
    void textsSurviveTheRoundTrip_data();
    void textsSurviveTheRoundTrip();
    void utf8RowsAsTheDecoderReadsThem_data();
    void utf8RowsAsTheDecoderReadsThem();
    void nestingAndSeparators();
};

void TestJsonWriter::textsSurviveTheRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("plain") << "TRANS";
    QTest::newRow("quote and backslash") << R"(a "b" \c\)";
    QTest::newRow("newline, return and tab") << "linha 1\nlinha 2\r\tfim";
    // JSON forbids raw characters below 0x20 inside a string, so 0x01 and 0x1f have to come out
    // escaped; 0x7f may stand as it is.
    QTest::newRow("other control characters") << QString::fromUtf8("\x01\x1f\x7f");
    QTest::newRow("accented") << "Manutenção Ribeirão";
    QTest::newRow("outside the basic plane") << QString::fromUtf8("\xF0\x9F\x9A\x9A caminhão");
    QTest::newRow("slash and braces") << "a/b {c} [d]";
}

void TestJsonWriter::textsSurviveTheRoundTrip()
{
    QFETCH(QString, text);
    QByteArray json;
    kdr::JsonWriter writer(&json);
    writer.beginArray();
    writer.value(text);
    writer.endArray();
    // A line break in the text must leave as an escape, and the writer must add none of its own
    // between tokens.
    QVERIFY(!json.contains('\n'));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(doc.array().at(0).toString(), text);
}

// Rows straight from the engine's UTF-8: valid text comes back as it went in, anything else
// as QString::fromUtf8 reads it, and the answer stays JSON.
void TestJsonWriter::utf8RowsAsTheDecoderReadsThem_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain") << QByteArray("TRANS");
    QTest::newRow("escapes") << QByteArray("a \"b\" \\c\n\r\t\x01\x1f\x7f/");
    QTest::newRow("accented") << QString::fromUtf8("Manutenção Ribeirão").toUtf8();
    QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x9A\x9A caminh\xC3\xA3o");
    // The literal is split because \x80b would be read as one hex escape.
    QTest::newRow("lone continuation") << QByteArray("a\x80" "b");
    QTest::newRow("truncated at the end") << QByteArray("ab\xC3");
    // C0 AF and E0 80 AF both spell the slash, 0x2F, in more bytes than it needs, which UTF-8 does
    // not allow.
    QTest::newRow("overlong") << QByteArray("\xC0\xAF\xE0\x80\xAF");
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80x");
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80");
    QTest::newRow("Latin-1 stored as bytes") << QByteArray("S\xE3o Paulo");
}

void TestJsonWriter::utf8RowsAsTheDecoderReadsThem()
{
    QFETCH(QByteArray, bytes);
    QByteArray json;
    kdr::JsonWriter writer(&json);
    writer.beginArray();
    // A null view must become JSON null, while an empty view with a real pointer must become an
    // empty string. The bytes come again at the end to show that the separators still hold after
    // both.
    const QByteArrayView row[] = {QByteArrayView(bytes), QByteArrayView(), QByteArrayView("", 0), bytes};
    writer.utf8Row(row, 4);
    writer.endArray();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray values = doc.array().at(0).toArray();
    QCOMPARE(values.size(), 4);
    QCOMPARE(values.at(0).toString(), QString::fromUtf8(bytes));
    QVERIFY(values.at(1).isNull());
    QVERIFY(values.at(2).isString() && values.at(2).toString().isEmpty());
    QCOMPARE(values.at(3).toString(), QString::fromUtf8(bytes));
}

void TestJsonWriter::nestingAndSeparators()
{
    QByteArray json;
    kdr::JsonWriter writer(&json);
    writer.beginObject();
    writer.key(u"rows");
    writer.beginArray();
    for (int row = 0; row < 2; ++row) {
        writer.beginArray();
        writer.value(row);
        writer.null();
        writer.endArray();
    }
    writer.beginArray();
    writer.endArray();
    writer.endArray();
    writer.key(u"given");
    writer.value(QJsonValue(QJsonObject{{"n", 1.5}, {"list", QJsonArray{1, "x"}}}));
    writer.key(u"big");
    // Beyond 32 bits but below 2^53, so a double holds it exactly and the comparison can be
    // strict.
    writer.value(QJsonValue(4.0e15));
    writer.key(u"ok");
    writer.value(false);
    writer.endObject();

    const QJsonObject expected{{"rows", QJsonArray{QJsonArray{0, QJsonValue()}, QJsonArray{1, QJsonValue()}, QJsonArray{}}},
                               {"given", QJsonObject{{"n", 1.5}, {"list", QJsonArray{1, "x"}}}},
                               {"big", 4.0e15},
                               {"ok", false}};
    // Malformed output would parse to a null document with an empty object, so this comparison
    // catches broken syntax too.
    QCOMPARE(QJsonDocument::fromJson(json).object(), expected);
}

QTEST_GUILESS_MAIN(TestJsonWriter)
#include "tst_jsonwriter.moc"
