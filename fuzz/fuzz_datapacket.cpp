// A data packet into the services-schedule list's client data set, with the four persistent
// string fields the screen declares. A refused packet leaves the data set as it was; an
// accepted one shows every row through the fields.
#include "fuzzsupport.h"

#include "core/exception.h"
#include "vcl/tclientdataset.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

struct ScheduleList
{
    kdr::TClientDataSet cds;
    std::unique_ptr<kdr::TStringField> fields[4];

    ScheduleList()
    {
        const struct
        {
            const char *name;
            int size;
        } declared[] = {{"IDMARCADO", 1}, {"NRPROGSERV", 10}, {"SGCIA", 5}, {"P.NRPROGSERV||P.CDCIA", 14}};
        for (int i = 0; i < 4; ++i) {
            fields[i] = std::make_unique<kdr::TStringField>();
            fields[i]->setFieldName(QString::fromLatin1(declared[i].name));
            fields[i]->setSize(declared[i].size);
            fields[i]->setDataSet(&cds);
        }
    }
};

// A packet the list always takes, so every run starts from the same state.
QJsonObject knownPacket()
{
    return QJsonDocument::fromJson(R"({"fields": [{"name": "IDMARCADO", "type": "string", "size": 1},
        {"name": "NRPROGSERV", "type": "string", "size": 10}, {"name": "SGCIA", "type": "string", "size": 5},
        {"name": "P.NRPROGSERV||P.CDCIA", "type": "string", "size": 14}],
        "rows": [["", "0000000001", "ABC", "00000000010001"]]})")
        .object();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kdr::fuzz::startApplication(kdr::fuzz::App::Core);
    static ScheduleList list;
    list.cds.setData(knownPacket());
    const QJsonDocument doc = QJsonDocument::fromJson(kdr::fuzz::bytes(data, size));
    if (!doc.isObject())
        return 0;
    try {
        list.cds.setData(doc.object());
    } catch (const kdr::Exception &) {
        if (list.cds.RecordCount() != 1 || list.cds.value(0, 1).toString() != QLatin1String("0000000001"))
            kdr::fuzz::broken("a refused packet changed the data set");
        return 0;
    }
    const int rows = list.cds.RecordCount();
    if (rows != doc.object().value(QStringLiteral("rows")).toArray().size())
        kdr::fuzz::broken("the data set lost or invented rows");
    for (int r = 0; r < rows; ++r) {
        list.cds.setRecNo(r);
        for (int c = 0; c < list.cds.viewColumnCount(); ++c) {
            const QString shown = list.cds.viewValue(r, c).toString();
            if (shown.size() > list.fields[c]->Size())
                kdr::fuzz::broken("a value is wider than its field");
        }
        for (const auto &field : list.fields)
            (void)field->AsString();
    }
    return 0;
}
