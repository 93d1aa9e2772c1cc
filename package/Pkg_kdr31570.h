#pragma once

// The package unit of the services-schedule module: the entry points the host's package
// loader calls, the unit initialisation table and the library entry.

extern "C" {

// One entry of the unit initialisation table.
struct PackageUnitEntry
{
    const char *unit;
    void (*initialization)();
    void (*finalization)();
};

struct PackageInfoTable
{
    int unitCount;
    const PackageUnitEntry *units;
};

void IniProc();
void Initialize();
void Finalize();
const PackageInfoTable *GetPackageInfoTable();
int IsScreenOpen();
// A report run without a window (kdr-host --report): 0 written, 1 failed, 2 a filter refused;
// the message, cut to size bytes, says why.
int RunHeadlessReport(const char *code, const char *filtersPath, const char *outPath, char *message, int size);

} // extern "C"

namespace Pkg_kdr31570 {

// Runs the table's initialisations first to last, and its finalisations last to first.
void PackageLoad(const PackageInfoTable *table);
void PackageUnload(const PackageInfoTable *table);

// The localising resource module loaded by the library entry, or empty.
const char *resourceModulePath();

} // namespace Pkg_kdr31570
