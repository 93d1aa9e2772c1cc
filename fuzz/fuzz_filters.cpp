// The filters file of a headless report run, read as the run reads it. A malformed file is
// refused with a message naming it; an accepted one holds only the known keys.
#include "fuzzsupport.h"

#include "headlessreport.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kdr::fuzz::startApplication(kdr::fuzz::App::Core);
    static const QString path = QStringLiteral("filtros.json");
    static const QSet<QString> known = {QStringLiteral("filial"), QStringLiteral("de"), QStringLiteral("ate"), QStringLiteral("periodo"),
                                        QStringLiteral("companhias"), QStringLiteral("situacoes"),
                                        QStringLiteral("programacoes")};
    QJsonObject filters;
    QString message;
    if (!HeadlessReport::parseFilters(kdr::fuzz::bytes(data, size), path, &filters, &message)) {
        if (!message.contains(path))
            kdr::fuzz::broken("a refusal does not name the file");
        return 0;
    }
    for (const QString &key : filters.keys())
        if (!known.contains(key))
            kdr::fuzz::broken("an unknown key was accepted");
    return 0;
}
