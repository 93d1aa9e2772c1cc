#pragma once

#include "core/export.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// A module describes itself in one JSON document kept in its read-only data, between two
// marker lines, so the host reads it from the library file before any module code runs.
#define KDR_PACKAGE_INFO_BEGIN "KDR-PACKAGEINFO-BEGIN\n"
#define KDR_PACKAGE_INFO_END "\nKDR-PACKAGEINFO-END"

// Put once in the module's source, with the JSON as a string literal (UTF-8).
#define KDR_PACKAGE_INFO(json)                                                                                      \
    __attribute__((used, section(".kdr_pkginfo"))) static const char kdrPackageInfo[] =                            \
        KDR_PACKAGE_INFO_BEGIN json KDR_PACKAGE_INFO_END

#define KDR_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace kdr {

// The routines a module exports, by their C names.
namespace ModuleEntry {
using Procedure = void (*)();  // Initialize, Finalize, IniProc
using ScreenQuery = int (*)(); // the optional screen-open query: non-zero while a screen is open
inline constexpr char initialize[] = "Initialize";
inline constexpr char finalize[] = "Finalize";
inline constexpr char iniProc[] = "IniProc";
} // namespace ModuleEntry

struct KDR_EXPORT PackageInfo
{
    QString name;
    QString caption;
    // The module's own version ("version" in the document); empty when it names none.
    QString version;
    QList<QPair<QString, QString>> screens; // (code, caption)
    bool runtimeOnly = false;
    // The framework version the module was built against ("framework" in the document).
    QString frameworkVersion;
    QStringList requiredPackages; // "requires" in the document
    QStringList units;
    QString mainUnit;
    // Exported function the host asks before unloading; empty when the module names none.
    QString screenOpenFunction;

    // Throws kdr::Exception naming the file and what is wrong.
    static PackageInfo readFromFile(const QString &libraryPath);
    // Throws kdr::Exception saying what is wrong with the document.
    static PackageInfo fromJson(const QByteArray &json);

    QByteArray toJson() const;
    // The document between its markers, as a module embeds it.
    static QByteArray frame(const QByteArray &json);
};

// The packages this host provides to modules.
KDR_EXPORT QStringList availablePackages();

} // namespace kdr
