#include "components/tdatebox.h"
#include "components/tdialectquery.h"
#include "components/tfrmreportbase.h"
#include "components/tlookupbutton.h"
#include "components/tmessagetable.h"
#include "components/treportdialog.h"
#include "components/tserverconnection.h"
#include "components/tshareddb.h"
#include "forms/classregistry.h"
#include "forms/formreader.h"

namespace kdr {

namespace {

// The framework's own component classes and form definitions, known as soon as the library
// is loaded.
const bool g_registered = [] {
    ClassRegistry &r = ClassRegistry::instance();
    r.registerWidget<TLookupButton>(QStringLiteral("TLookupButton"));
    r.registerWidget<TDateBox>(QStringLiteral("TDateBox"));
    r.registerComponent<TDialectQuery>(QStringLiteral("TDialectQuery"));
    r.registerComponent<TDialectStringField>(QStringLiteral("TDialectStringField"));
    r.registerComponent<TServerConnection>(QStringLiteral("TServerConnection"));
    r.registerComponent<TMessageTable>(QStringLiteral("TMessageTable"));
    r.registerComponent<TReportDialog>(QStringLiteral("TReportDialog"));
    TSharedDb::instance(); // definitions refer to it by name
    FormReader::registerDefinition(QStringLiteral("TfrmReportBase"), QStringLiteral(":/kdr/forms/TfrmReportBase.json"));
    return true;
}();

} // namespace
} // namespace kdr
