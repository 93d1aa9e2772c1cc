/*
 * Ties the module's life to its host's. Loading the library runs libraryEntry, which registers the
 * form definition, an overlay for the host's language when there is one, and the module itself;
 * libraryExit takes these back. In between, Initialize walks the unit table forwards, IniProc
 * opens the screen and Finalize walks the table backwards. g_resourceModule links entry and exit:
 * it is non-empty only while a localising resource is registered.
 */
#include "Pkg_kdr31570.h"

#include "Cli_kdr31570.h"
#include "headlessreport.h"
#include "forms/formreader.h"
#include "services/hostcontext.h"
#include "services/modulelist.h"
#include "services/packageinfo.h"

#include <QFileInfo>
#include <QResource>

#include <dlfcn.h>

// The raw string is interrupted to splice in the two version macros, so both must be string
// literals. The routine named under screenOpenFunction has to match the exported IsScreenOpen
// below.
KDR_PACKAGE_INFO(R"({
  "name": "kdr31570",
  "caption": "Programação de Serviços",
  "captions": {"en": "Services Schedule"},
  "version": ")" KDR31570_VERSION R"(",
  "screens": [{"code": "KDR31570", "caption": "Programação de Serviços", "captions": {"en": "Services Schedule"}}],
  "runtimeOnly": true,
  "framework": ")" KDR_FRAMEWORK_VERSION R"(",
  "requires": ["Qt6Core", "Qt6Widgets", "Qt6Sql", "kdr.reports",
               "kdr.framework.vcl", "kdr.framework.forms", "kdr.framework.services", "kdr.framework.components"],
  "units": [{"name": "Pkg_kdr31570", "main": true}, {"name": "Cli_kdr31570"}, {"name": "SysInit"}],
  "screenOpenFunction": "IsScreenOpen"
})");

namespace {

// Units with no start-up code of their own only move their use counter.
template<int N>
struct CountedUnit
{
    // Each N has a counter of its own, so two table rows must not share a number. The counter goes
    // from 0 to -1 on init and back to 0 on fini.
    static inline int counter = 0;
    static void init() { --counter; }
    static void fini() { ++counter; }
};

// Order matters: the screen's unit comes last, so it starts after the units it builds on and is
// finalised before them.
const PackageUnitEntry kUnits[] = {
    {"System", CountedUnit<0>::init, CountedUnit<0>::fini},
    {"SysInit", CountedUnit<1>::init, CountedUnit<1>::fini},
    {"Qt6Core", CountedUnit<2>::init, CountedUnit<2>::fini},
    {"Qt6Widgets", CountedUnit<3>::init, CountedUnit<3>::fini},
    {"Qt6Sql", CountedUnit<4>::init, CountedUnit<4>::fini},
    {"kdr.framework.vcl", CountedUnit<5>::init, CountedUnit<5>::fini},
    {"kdr.framework.forms", CountedUnit<6>::init, CountedUnit<6>::fini},
    {"kdr.framework.services", CountedUnit<7>::init, CountedUnit<7>::fini},
    {"kdr.framework.components", CountedUnit<8>::init, CountedUnit<8>::fini},
    {"kdr.reports", CountedUnit<9>::init, CountedUnit<9>::fini},
    {"Pkg_kdr31570", CountedUnit<10>::init, CountedUnit<10>::fini},
    {"Cli_kdr31570", Cli_kdr31570_Initialization, Cli_kdr31570_Finalization},
};

const PackageInfoTable kTable = {int(sizeof(kUnits) / sizeof(kUnits[0])), kUnits};

// The library entry may run before this file's other globals are constructed: it uses
// literals and a plain buffer only.
constexpr char kModuleName[] = "kdr31570";
constexpr char kOwnDefinition[] = ":/kdr31570/TfrmProgrServ.json";
// The prefix must equal the root that loadResourceModule registers the file under.
constexpr char kOverlay[] = ":/kdr31570_l10n/TfrmProgrServ.overlay.json";
// Zero-filled before any code runs, so an empty text can stand for "no resource module" even in
// the library entry.
char g_resourceModule[4096];

QString moduleFilePath()
{
    // dladdr maps the address of a routine in this library to the file it was loaded from; when
    // that fails the path is empty.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&Initialize), &info) && info.dli_fname)
        return QString::fromLocal8Bit(info.dli_fname);
    return {};
}

// A resource module beside the library localises it for the host's language
// (libkdr31570.so -> kdr31570_en.rcc): its overlay changes the texts of the module's own
// definition, which stays the one read. Where there is none, the own resources serve.
void loadResourceModule(const QString &libraryPath)
{
    // Only the part before the underscore counts: "en_US" gives "en". For "pt" or an empty
    // language the module's own texts serve.
    const QString lang = kdr::HostContext::current().language.section(QLatin1Char('_'), 0, 0);
    if (lang.isEmpty() || lang == QLatin1String("pt"))
        return;
    const QString rcc = QFileInfo(libraryPath).absolutePath() + QStringLiteral("/kdr31570_%1.rcc").arg(lang);
    const QByteArray local = rcc.toLocal8Bit();
    // The length is checked before registering, because a path that did not fit the buffer could
    // not be given back to unregisterResource at exit.
    if (local.size() < int(sizeof(g_resourceModule)) && QFileInfo::exists(rcc)
        && QResource::registerResource(rcc, QStringLiteral("/kdr31570_l10n")))
        qstrncpy(g_resourceModule, local.constData(), sizeof(g_resourceModule));
}

__attribute__((constructor)) void libraryEntry()
{
    const QString path = moduleFilePath();
    loadResourceModule(path);
    kdr::FormReader::registerDefinition(QStringLiteral("TfrmProgrServ"), QString::fromLatin1(kOwnDefinition));
    if (g_resourceModule[0])
        kdr::FormReader::registerOverlay(QStringLiteral("TfrmProgrServ"), QString::fromLatin1(kOverlay));
    kdr::ModuleList::registerModule(QString::fromLatin1(kModuleName), path);
}

__attribute__((destructor)) void libraryExit()
{
    kdr::ModuleList::unregisterModule(QString::fromLatin1(kModuleName));
    if (g_resourceModule[0]) {
        // The overlay's path is replaced by an empty one before the resource it points into goes
        // away. QResource needs the same file and root as at registration.
        kdr::FormReader::registerOverlay(QStringLiteral("TfrmProgrServ"), QString());
        QResource::unregisterResource(QString::fromLocal8Bit(g_resourceModule), QStringLiteral("/kdr31570_l10n"));
    }
    g_resourceModule[0] = 0;
}

} // namespace

namespace Pkg_kdr31570 {

void PackageLoad(const PackageInfoTable *table)
{
    for (int i = 0; i < table->unitCount; ++i)
        table->units[i].initialization();
}

void PackageUnload(const PackageInfoTable *table)
{
    // Backwards, so a unit is finalised while those listed before it are still up.
    for (int i = table->unitCount - 1; i >= 0; --i)
        table->units[i].finalization();
}

const char *resourceModulePath()
{
    return g_resourceModule;
}

} // namespace Pkg_kdr31570

extern "C" {

__attribute__((visibility("default"))) void IniProc()
{
    CriaProgrServ();
}

__attribute__((visibility("default"))) void Initialize()
{
    Pkg_kdr31570::PackageLoad(&kTable);
}

__attribute__((visibility("default"))) void Finalize()
{
    Pkg_kdr31570::PackageUnload(&kTable);
}

__attribute__((visibility("default"))) const PackageInfoTable *GetPackageInfoTable()
{
    return &kTable;
}

__attribute__((visibility("default"))) int IsScreenOpen()
{
    // Answers from the flag that CriaProgrServ sets and FormClose clears, not from the form
    // pointer.
    return boIdCriado ? 1 : 0;
}

__attribute__((visibility("default"))) int RunHeadlessReport(const char *code, const char *filtersPath,
                                                             const char *outPath, char *message, int size)
{
    QString text;
    const int rc = HeadlessReport::run(QString::fromUtf8(code), QString::fromUtf8(filtersPath),
                                       QString::fromUtf8(outPath), &text);
    // qstrncpy ends the text with a zero inside the buffer, so at most size - 1 bytes of it
    // arrive. With no buffer the return code alone tells the result.
    if (message && size > 0)
        qstrncpy(message, text.toUtf8().constData(), size_t(size));
    return rc;
}

// The unit-qualified names of the entry pairs: the same routines under a second name.
__attribute__((visibility("default"), alias("Initialize"))) void Pkg_kdr31570_PackageLoad();
// An alias needs its target defined in this same source under its unmangled name, which extern "C"
// provides.
__attribute__((visibility("default"), alias("Finalize"))) void Pkg_kdr31570_PackageUnload();
__attribute__((visibility("default"), alias("GetPackageInfoTable"))) const PackageInfoTable *
Pkg_kdr31570_GetPackageInfoTable();

} // extern "C"
