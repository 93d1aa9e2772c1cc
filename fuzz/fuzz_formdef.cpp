// Form definitions: bytes parsed as JSON and applied to a report form by the form reader.
// A definition error is an Exception; anything else (a crash, a hang, a sanitizer report)
// is a fault. Whatever was applied reads back.
#include "fuzzsupport.h"

#include "components/tfrmreportbase.h"
#include "core/exception.h"
#include "forms/formreader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>

#include <memory>

namespace {

// A server connection set Connected would reach out to whatever address the input names;
// fuzzing stays on this machine, so such definitions are left out.
bool reachesOut(const QByteArray &bytes)
{
    return bytes.contains("TServerConnection") || bytes.contains("Connected");
}

void readBack(const kdr::TForm &form)
{
    for (const QObject *component : form.findChildren<QObject *>()) {
        const QMetaObject *mo = component->metaObject();
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i)
            (void)kdr::FormReader::readProperty(component, QString::fromLatin1(mo->property(i).name()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kdr::fuzz::startApplication(kdr::fuzz::App::Widgets);
    const QByteArray bytes = kdr::fuzz::bytes(data, size);
    if (reachesOut(bytes))
        return 0;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return 0;
    auto form = std::make_unique<kdr::TfrmReportBase>();
    try {
        kdr::FormReader::applyDocument(form.get(), doc.object(), QStringLiteral("fuzz"));
    } catch (const kdr::Exception &) {
        return 0;
    }
    readBack(*form);
    return 0;
}
