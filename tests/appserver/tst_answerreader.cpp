// The answer reader takes a line in whatever pieces the socket gives and must end with what
// Qt's own reader and DataPacket::fromJson make of the whole line.
#include "core/datapacket.h"
#include "net/answerreader.h"

#include <QJsonDocument>
#include <QTest>

using namespace kdr;

namespace {

// failed covers three cases: the reader refused the line, it never finished, or it took bytes of
// the next line. The packet is kept apart from answer, so both ways of reading it meet the same
// expectation.
struct Read
{
    bool failed = false;
    QJsonObject answer;
    DataPacket packet;
};

// Feeds the line in chunks of at most piece bytes, moving on by what feed says it took. A second
// line follows the first, to catch a reader that runs past its own newline.
Read readInPieces(const QByteArray &line, qsizetype piece)
{
    DataPacket::Builder builder;
    AnswerReader reader(&builder);
    const QByteArray bytes = line + "\n" + "{\"next\":1}\n";
    qsizetype at = 0;
    while (!reader.done() && at < bytes.size())
        at += reader.feed(bytes.constData() + at, qMin(piece, bytes.size() - at));
    Read read;
    read.failed = reader.failed() || !reader.done();
    if (read.failed)
        return read;
    // Nothing of the next line may be taken.
    if (bytes.mid(at) != "{\"next\":1}\n")
        read.failed = true;
    read.answer = reader.answer();
    // A diverted packet went to the builder while the line was read. Otherwise it is still inside
    // the answer and is taken out here, so both routes end in the same form. The objects read from
    // the JSON are copies, so each changed level has to be put back into its parent.
    if (reader.packetDiverted()) {
        read.packet = builder.finish();
    } else if (read.answer.contains("result")) {
        QJsonObject result = read.answer.value("result").toObject();
        QJsonObject serverReturn = result.value("return").toObject();
        read.packet = DataPacket::fromJson(serverReturn.take("packet").toObject());
        result.insert("return", serverReturn);
        read.answer.insert("result", result);
    }
    return read;
}

// Gives one text per packet, such as 0001|Centro/0002|<null>. The mark for null keeps it apart
// from an empty text, which toString alone would not.
QString rowsText(const DataPacket &packet)
{
    QStringList rows;
    for (qsizetype r = 0; r < packet.rowCount(); ++r) {
        QStringList values;
        for (int c = 0; c < packet.columns().size(); ++c)
            values << (packet.isNull(r, c) ? QStringLiteral("<null>") : packet.value(r, c).toString());
        rows << values.join('|');
    }
    return rows.join('/');
}

} // namespace

class TestAnswerReader : public QObject
{
    Q_OBJECT

private slots:
    void matchesWholeLine_data();
    void matchesWholeLine();
};

// valid says whether Qt reads the line as one JSON object, not whether its packet is good: the
// line with a five-character text for a column of size 4 is valid, and there the errors of the two
// packets are compared.
void TestAnswerReader::matchesWholeLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");

    const QByteArray fields =
        R"("fields":[{"name":"A","type":"string","size":4,"fixed":true},{"name":"B","type":"string","size":6}])";
    QTest::newRow("packet") << QByteArray(R"({"jsonrpc":"2.0","id":2,"result":{"return":{"ok":true,"packet":{)" + fields
                                          + R"(,"rows":[["0001","Centro"],["0002",null]]},"byref":{"4":"_P_"}}}})")
                            << true;
    QTest::newRow("escapes, accents and a pair of surrogates")
        << QByteArray(R"({"id":3,"result":{"return":{"ok":true,"packet":{)" + fields
                      + R"(,"rows":[["a\"b\\","S\u00e3o"],["\ud83d\ude00","ção\/\n"]]}}}})")
        << true;
    QTest::newRow("blanks everywhere")
        << QByteArray(R"( { "id" : 4 , "result" : { "return" : { "ok" : true , "packet" : { )" + fields
                      + R"( , "rows" : [ [ "x" , "y" ] , [ ] ] } } } }  )")
        << true;
    // Here the values come before the columns that give them their types.
    QTest::newRow("rows before fields") << QByteArray(R"({"id":5,"result":{"return":{"ok":true,"packet":{"rows":[["1","2"]],)"
                                                      + fields + "}}}}")
                                        << true;
    QTest::newRow("numbers, booleans, nested values")
        << QByteArray(R"({"id":6,"result":{"return":{"ok":true,"packet":{"fields":[{"name":"N","type":"float"},)"
                      R"({"name":"I","type":"integer"},{"name":"L","type":"boolean"}],)"
                      R"("rows":[[1.5e3,-7,true],[0,12345678901,false],[[1],{"a":null},null]]}},"x":[1,{"y":[]}]}})")
        << true;
    QTest::newRow("row too long for its text column")
        << QByteArray(R"({"id":7,"result":{"return":{"ok":true,"packet":{)" + fields + R"(,"rows":[["00001","x"]]}}}})")
        << true;
    QTest::newRow("ok false") << QByteArray(R"({"id":8,"result":{"return":{"ok":false,"message":"Falhou"}}})") << true;
    QTest::newRow("error") << QByteArray(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"x"}})")
                           << true;
    QTest::newRow("cut short") << QByteArray(R"({"id":9,"result":{"return":{"ok":true,"packet":{)" + fields
                                             + R"(,"rows":[["0001","Centro"])")
                               << false;
    QTest::newRow("missing comma") << QByteArray(R"({"id":10 "result":{}})") << false;
    QTest::newRow("unknown word") << QByteArray(R"({"id":nope})") << false;
    QTest::newRow("not an object") << QByteArray(R"([1,2])") << false;
    QTest::newRow("a text, not an object") << QByteArray(R"("abc")") << false;
    QTest::newRow("text not ended") << QByteArray(R"({"id":"abc})") << false;
    QTest::newRow("two values") << QByteArray(R"({"id":1}{"id":2})") << false;
}

void TestAnswerReader::matchesWholeLine()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);

    QJsonParseError error;
    // Qt's verdict is checked against the table first, so a wrong valid flag shows up as such and
    // not as a fault of the reader.
    const QJsonDocument whole = QJsonDocument::fromJson(line, &error);
    QCOMPARE(error.error == QJsonParseError::NoError && whole.isObject(), valid);

    // The last size exceeds the line plus the 12 bytes readInPieces adds, so everything is offered
    // in one feed, with the next line already in view.
    for (qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(7), qsizetype(64), line.size() + 20}) {
        const Read read = readInPieces(line, piece);
        QCOMPARE(read.failed, !valid);
        if (!valid)
            continue;
        QJsonObject expected = whole.object();
        // The packet is taken out of the expected answer in the same way, since Read holds the two
        // apart.
        QJsonObject result = expected.value("result").toObject();
        QJsonObject serverReturn = result.value("return").toObject();
        const DataPacket packet = expected.contains("result")
                                      ? DataPacket::fromJson(serverReturn.take("packet").toObject())
                                      : DataPacket();
        if (expected.contains("result")) {
            result.insert("return", serverReturn);
            expected.insert("result", result);
        }
        QCOMPARE(read.answer, expected);
        // An error in the packet is no failed read; both sides must carry the same one.
        QCOMPARE(read.packet.error(), packet.error());
        QCOMPARE(read.packet.rowCount(), packet.rowCount());
        QCOMPARE(rowsText(read.packet), rowsText(packet));
        QCOMPARE(read.packet.toJson(), packet.toJson());
    }
}

QTEST_GUILESS_MAIN(TestAnswerReader)
#include "tst_answerreader.moc"
