// A stand-in module: every routine the host calls appends its name to the file named by
// KDR_TESTMODULE_LOG, so a test sees what ran and in which order. KDR_TESTMODULE_FAIL names a
// routine that throws; KDR_TESTMODULE_SCREEN_OPEN=1 makes the module report an open screen.
// TESTMODULE_FRAMEWORK stands for the framework version of another build.
#include "services/packageinfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

void record(const char *what)
{
    if (const char *path = std::getenv("KDR_TESTMODULE_LOG")) {
        if (FILE *f = std::fopen(path, "a")) {
            std::fprintf(f, "%s\n", what);
            std::fclose(f);
        }
    }
}

void step(const char *name)
{
    record(name);
    const char *fail = std::getenv("KDR_TESTMODULE_FAIL");
    if (fail && std::strcmp(fail, name) == 0)
        throw std::runtime_error(std::string("falha simulada em ") + name);
}

// The library's entry and exit: they run at load and unload.
struct Lifetime
{
    Lifetime() { record("load"); }
    ~Lifetime() { record("unload"); }
} lifetime;

} // namespace

#ifndef TESTMODULE_FRAMEWORK
#define TESTMODULE_FRAMEWORK KDR_FRAMEWORK_VERSION
#endif

#ifdef TESTMODULE_BARE
// Names no screen-open query and exports no IniProc.
KDR_PACKAGE_INFO(R"({"name": "kdrtestbare", "caption": "Módulo mínimo", "runtimeOnly": true,
"framework": ")" TESTMODULE_FRAMEWORK R"(",
"screens": [{"code": "KDRBARE", "caption": "Tela mínima"}], "requires": ["Qt6Core"],
"units": [{"name": "Pkg_kdrtestbare", "main": true}]})");

KDR_MODULE_EXPORT void Initialize() { step("Initialize"); }
KDR_MODULE_EXPORT void Finalize() { step("Finalize"); }
#else
KDR_PACKAGE_INFO(R"({"name": "kdrtest", "caption": "Módulo de teste", "version": "7.3.1",
"screens": [{"code": "KDRTEST", "caption": "Tela de teste"}],
"runtimeOnly": true, "screenOpenFunction": "IsScreenOpen", "framework": ")" TESTMODULE_FRAMEWORK R"(",
"requires": ["Qt6Core", "Qt6Widgets", "kdr.framework.vcl", "kdr.absent"],
"units": [{"name": "Pkg_kdrtest", "main": true}, {"name": "Cli_kdrtest"}, {"name": "SysInit"}]})");

KDR_MODULE_EXPORT void Initialize() { step("Initialize"); }
KDR_MODULE_EXPORT void Finalize() { step("Finalize"); }
KDR_MODULE_EXPORT void IniProc() { step("IniProc"); }
KDR_MODULE_EXPORT int IsScreenOpen()
{
    const char *open = std::getenv("KDR_TESTMODULE_SCREEN_OPEN");
    return open && std::strcmp(open, "1") == 0;
}
KDR_MODULE_EXPORT const char *GetPackageInfoTable() { return kdrPackageInfo; }

// The unit-qualified names: the same routines under a second name.
KDR_MODULE_EXPORT __attribute__((alias("Initialize"))) void Pkg_kdrtest_PackageLoad();
KDR_MODULE_EXPORT __attribute__((alias("Finalize"))) void Pkg_kdrtest_PackageUnload();
KDR_MODULE_EXPORT __attribute__((alias("GetPackageInfoTable"))) const char *Pkg_kdrtest_GetPackageInfoTable();
#endif
