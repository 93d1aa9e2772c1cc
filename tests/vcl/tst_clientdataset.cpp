// A client data set takes a packet only when it fits its persistent fields; a refused
// packet leaves what the data set held.
#include "core/exception.h"
#include "vcl/dataset.h"
#include "vcl/tclientdataset.h"
#include "vcl/tdatasource.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace kdr;

namespace {

// Checks how a client data set accepts or refuses JSON packets when it has declared fields, and
// what it does without them. The table-driven test loads the same two-row packet, moves to the
// second row, then offers another packet. An accepted packet must replace the contents whole,
// while a refused one must throw and leave data, current row and field values as they were. The
// helper here turns a literal into an object and returns an empty one when the text does not
// parse, so a typing slip in a packet does not stop at this point.
QJsonObject packet(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Branch code (4) and name (30), the shape the screens declare.
const char kGood[] = R"({"fields": [{"name": "CDFILIAL", "type": "string", "size": 4},
                                     {"name": "NMFILIAL", "type": "string", "size": 30}],
                         "rows": [["0001", "Filial São Paulo Centro"], ["SP01", "Filial Guarulhos"]]})";

// The data set is declared before the fields attached to it, so it is constructed first and
// destroyed last. Moving it below them would leave the fields pointing at a destroyed data set
// during teardown.
struct Fixture
{
    TClientDataSet cds;
    TStringField code, name;

    Fixture()
    {
        cds.setObjectName(QStringLiteral("cdsFiliais"));
        code.setFieldName(QStringLiteral("CDFILIAL"));
        code.setSize(4);
        name.setFieldName(QStringLiteral("NMFILIAL"));
        name.setSize(30);
        // Name and size are set before attaching, so each field is complete when the data set
        // receives it. The attach order also matters: the view test expects CDFILIAL as column 0.
        code.setDataSet(&cds);
        name.setDataSet(&cds);
    }
};

} // namespace

// Qt Test calls setData once for each row that setData_data adds, pairing the two by name. The
// other two slots have no table and run once.
class TestClientDataSet : public QObject
{
    Q_OBJECT

private slots:
    void setData_data();
    void setData();
    void persistentFieldsShapeTheView();
    void noPersistentFieldsTakesAnyPacket();
};

void TestClientDataSet::setData_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error"); // part of the message; empty when the packet is taken
    // Record count after the call: the incoming packet's own when it is taken, or the 2 rows of
    // kGood when it is refused.
    QTest::addColumn<int>("rows");

    QTest::newRow("packet that fits") << QByteArray(kGood) << QString() << 2;
    QTest::newRow("column name in other case")
        << QByteArray(R"({"fields": [{"name": "cdfilial", "type": "string", "size": 4},
                                     {"name": "NmFilial", "type": "string", "size": 30}], "rows": [["0002", "Campinas"]]})")
        << QString() << 1;
    // A 20-character column fits a field of 30, and CIDADE matches no field, which is no reason to
    // refuse. The empty rows list is valid too, so the count drops from 2 to 0.
    QTest::newRow("smaller column and an extra one")
        << QByteArray(R"({"fields": [{"name": "CDFILIAL", "type": "string", "size": 4},
                                     {"name": "NMFILIAL", "type": "string", "size": 20},
                                     {"name": "CIDADE", "type": "string", "size": 40}], "rows": []})")
        << QString() << 0;
    // The row holds one value for its one column, so it is consistent in itself and only the
    // absent NMFILIAL can cause the refusal.
    QTest::newRow("column missing")
        << QByteArray(R"({"fields": [{"name": "CDFILIAL", "type": "string", "size": 4}], "rows": [["0001"]]})")
        << "NMFILIAL" << 2;
    QTest::newRow("column of another type")
        << QByteArray(R"({"fields": [{"name": "CDFILIAL", "type": "integer"},
                                     {"name": "NMFILIAL", "type": "string", "size": 30}], "rows": [[1, "Matriz"]]})")
        << "CDFILIAL" << 2;
    // With no rows present, the declared 60 against the field's 30 is enough for a refusal.
    QTest::newRow("column larger than the field")
        << QByteArray(R"({"fields": [{"name": "CDFILIAL", "type": "string", "size": 4},
                                     {"name": "NMFILIAL", "type": "string", "size": 60}], "rows": []})")
        << "NMFILIAL" << 2;
    // "00001" has five characters in a column of 4.
    QTest::newRow("row text longer than its column")
        << QByteArray(R"({"fields": [{"name": "CDFILIAL", "type": "string", "size": 4},
                                     {"name": "NMFILIAL", "type": "string", "size": 30}], "rows": [["00001", "Matriz"]]})")
        << "CDFILIAL" << 2;
    QTest::newRow("column without a size, text within the field")
        << QByteArray(R"({"fields": [{"name": "CDFILIAL", "type": "string"},
                                     {"name": "NMFILIAL", "type": "string"}], "rows": [["0001", "Matriz"]]})")
        << QString() << 1;
    // Without a declared size the text itself is measured: 47 characters against a field of 30.
    QTest::newRow("column without a size, text longer than the field")
        << QByteArray(R"({"fields": [{"name": "CDFILIAL", "type": "string", "size": 4},
                                     {"name": "NMFILIAL", "type": "string"}],
                          "rows": [["0001", "Filial com um nome mais longo que trinta letras"]]})")
        << "NMFILIAL" << 2;
    // The message counts rows from 1, so the row at index 0 is "linha 1".
    QTest::newRow("row with a value too few")
        << QByteArray(R"({"fields": [{"name": "CDFILIAL", "type": "string", "size": 4},
                                     {"name": "NMFILIAL", "type": "string", "size": 30}], "rows": [["0001"]]})")
        << "linha 1" << 2;
    QTest::newRow("number in a text column")
        << QByteArray(R"({"fields": [{"name": "CDFILIAL", "type": "string", "size": 4},
                                     {"name": "NMFILIAL", "type": "string", "size": 30}], "rows": [["0001", 7]]})")
        << "NMFILIAL" << 2;
    // NMFILIAL is absent as well, yet the message has to mention the unknown type.
    QTest::newRow("unknown column type")
        << QByteArray(R"({"fields": [{"name": "CDFILIAL", "type": "texto", "size": 4}], "rows": []})")
        << "tipo desconhecido" << 2;
    // A missing list is refused, unlike the empty list accepted above.
    QTest::newRow("no rows list")
        << QByteArray(R"({"fields": [{"name": "CDFILIAL", "type": "string", "size": 4},
                                     {"name": "NMFILIAL", "type": "string", "size": 30}]})")
        << "rows" << 2;
    QTest::newRow("no fields list") << QByteArray(R"({"rows": []})") << "fields" << 2;
}

void TestClientDataSet::setData()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    QFETCH(int, rows);

    Fixture f;
    f.cds.setData(packet(kGood));
    // Leaves the first row, so that a refused packet which resets the position to 0 is noticed.
    f.cds.setRecNo(1);
    const QJsonObject before = f.cds.Data();
    const QJsonObject incoming = packet(json.constData());
    // Guards the table itself: a packet with broken JSON would parse to an empty object and could
    // be refused for the wrong reason.
    QVERIFY(!incoming.isEmpty());

    QString message;
    // The message stays empty when nothing is thrown, which is how the accepted cases are
    // recognised below.
    try {
        f.cds.setData(incoming);
    } catch (const Exception &e) {
        message = e.message();
    }
    if (error.isEmpty()) {
        QCOMPARE(message, QString());
        // The packet must come back unchanged, including columns without a field and names in
        // another case.
        QCOMPARE(f.cds.Data(), incoming);
    } else {
        QVERIFY2(message.contains(error), qPrintable(message));
        QVERIFY2(message.startsWith(QStringLiteral("Pacote de dados inválido")), qPrintable(message));
        // Kept as it was: rows, values and the current row.
        QCOMPARE(f.cds.Data(), before);
        QCOMPARE(f.cds.RecNo(), 1);
        QCOMPARE(f.code.AsString(), QStringLiteral("SP01"));
        QCOMPARE(f.name.AsString(), QStringLiteral("Filial Guarulhos"));
    }
    QCOMPARE(f.cds.RecordCount(), rows);
}

void TestClientDataSet::persistentFieldsShapeTheView()
{
    // A source shows the fields in their declared order, whatever the packet's column order.
    Fixture f;
    f.cds.setData(packet(R"({"fields": [{"name": "CIDADE", "type": "string", "size": 20},
                                        {"name": "NMFILIAL", "type": "string", "size": 30},
                                        {"name": "CDFILIAL", "type": "string", "size": 4}],
                            "rows": [["Santos", "Filial Santos Porto", "0003"]]})"));
    TDataSource source;
    source.setDataSet(&f.cds);
    // CIDADE has no field, so three packet columns give two in the view. View column 0 therefore
    // reads packet column 2.
    QCOMPARE(source.columnCount(), 2);
    QCOMPARE(source.columnOf(QStringLiteral("CDFILIAL")), 0);
    QCOMPARE(source.data(source.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("0003"));
    QCOMPARE(source.data(source.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("Filial Santos Porto"));
    // No setRecNo call is made: loading alone puts the fields on the first row.
    QCOMPARE(f.code.AsString(), QStringLiteral("0003"));
}

void TestClientDataSet::noPersistentFieldsTakesAnyPacket()
{
    TClientDataSet cds;
    cds.setData(packet(R"({"fields": [{"name": "QTHORAS", "type": "float"}, {"name": "NMCLIENTE", "type": "string"}],
                          "rows": [[1.5, "Cliente A"], [null, null]]})"));
    QCOMPARE(cds.RecordCount(), 2);
    QCOMPARE(cds.value(0, 0).toDouble(), 1.5);
    // A null in the packet is accepted and stays null rather than becoming an empty text.
    QVERIFY(cds.value(1, 1).isNull());
    // The packet's columns can be read by index, but they do not create field objects to look up
    // by name.
    QVERIFY_THROWS_EXCEPTION(Exception, cds.FieldByName(QStringLiteral("QTHORAS")));
}

QTEST_MAIN(TestClientDataSet)
#include "tst_clientdataset.moc"
