#pragma once

#include "services/packageinfo.h"

#include <QLibrary>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace kdr {

// One module library through its life: load -> initialised -> running -> finalised -> unloaded.
// Each step throws kdr::Exception naming the module and the step when it fails, and the module
// stays at the stage it had reached. No code of the module runs before its package
// information has been read from the file and accepted.
class PackageLoader
{
public:
    enum class Stage { NotLoaded, Loaded, Initialised, Running, Finalised, Unloaded };
    // What the module says about its screens; Unknown when it names no way to ask.
    enum class ScreenState { Closed, Open, Unknown };

    explicit PackageLoader(QString libraryPath, QStringList available = availablePackages());

    // Reads and checks the package information, then loads the library (its entry runs).
    void load();
    // Calls the module's Initialize.
    void initialize();
    // Calls the module's IniProc: opens (or brings up) its screen.
    void run();
    // Calls the module's Finalize.
    void finalize();
    // Unloads the library, only when the module says none of its screens is open; returns
    // whether it was unloaded.
    bool unload();
    // At exit: nothing while the module reports an open screen; otherwise finalize when needed,
    // then unload if allowed. Returns whether it was unloaded.
    bool shutdown();

    ScreenState screenState();
    // Another exported routine of the loaded module, or null.
    QFunctionPointer resolve(const char *symbol);

    Stage stage() const { return m_stage; }
    const PackageInfo &info() const { return m_info; }
    QString libraryPath() const { return m_path; }
    // The module's name once its information is read, else the file name.
    QString displayName() const;

    // The step that leads to stage, as the messages name it.
    static QString stepName(Stage stage);

private:
    void checkPackageInfo() const;
    void requireStage(Stage target, std::initializer_list<Stage> allowed) const;
    void call(Stage target, const char *symbol);
    [[noreturn]] void fail(Stage target, const QString &reason) const;

    QString m_path;
    QStringList m_available;
    PackageInfo m_info;
    QLibrary m_library;
    Stage m_stage = Stage::NotLoaded;
};

// Loads and initialises the modules of a list, each once however often and under whichever
// name it is listed: two names of one file (relative, through a link) are one module, so it
// runs one Initialize and, at exit, one Finalize. A step that fails goes to `report`; a
// module that got past the load is kept at the stage it reached.
std::vector<std::unique_ptr<PackageLoader>> loadModuleList(const QStringList &paths,
                                                           const std::function<void(const QString &)> &report,
                                                           const QStringList &available = availablePackages());

} // namespace kdr
