/*
 * Loads module libraries and takes each through its stages: load, initialise, run, finalise,
 * unload. Each of these steps first checks m_stage through requireStage() and moves it on only
 * after succeeding, so a failed step leaves the module in its former stage. fail() turns errors
 * into exceptions that name the step and the module. shutdown() picks the steps still needed from
 * the current stage, and screenState() can hold it back while a screen may be in use.
 * loadModuleList() loads and initialises a whole list, reporting failures one by one.
 */
#include "packageloader.h"

#include "core/exception.h"
#include "core/version.h"
#include "hostlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <dlfcn.h>
#include <QCoreApplication>

namespace kdr {

namespace {
bool stillMapped(const QString &path)
{
    // RTLD_NOLOAD maps nothing: it yields a handle only if the library is already in the process.
    // That handle counts as a reference, so it must be closed again or the check itself would keep
    // the library mapped.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}
} // namespace

PackageLoader::PackageLoader(QString libraryPath, QStringList available)
    : m_path(QFileInfo(libraryPath).absoluteFilePath()), m_available(std::move(available))
{
}

QString PackageLoader::displayName() const
{
    // m_info has no name until load() has read the package information; failures before that show
    // the file name.
    return m_info.name.isEmpty() ? QFileInfo(m_path).fileName() : m_info.name;
}

QString PackageLoader::stepName(Stage stage)
{
    switch (stage) {
    // NotLoaded needs a name too, because requireStage() also names the stage the module is in,
    // not just the one asked for.
    case Stage::NotLoaded:
    case Stage::Loaded:
        return QCoreApplication::translate("kdr::PackageLoader", "carga");
    case Stage::Initialised:
        return QCoreApplication::translate("kdr::PackageLoader", "inicialização");
    case Stage::Running:
        return QCoreApplication::translate("kdr::PackageLoader", "execução");
    case Stage::Finalised:
        return QCoreApplication::translate("kdr::PackageLoader", "finalização");
    case Stage::Unloaded:
        return QCoreApplication::translate("kdr::PackageLoader", "descarga");
    }
    return {};
}

// Never returns. Callers rely on this: call() uses the resolved pointer right after the check that
// ends here.
void PackageLoader::fail(Stage target, const QString &reason) const
{
    qCWarning(lcHost) << "module" << m_path << "failed at" << stepName(target);
    throw Exception(QCoreApplication::translate("kdr::PackageLoader", "Falha na etapa de %1 do módulo %2 (%3): %4")
                        .arg(stepName(target), displayName(), m_path, reason));
}

void PackageLoader::requireStage(Stage target, std::initializer_list<Stage> allowed) const
{
    for (Stage s : allowed) {
        if (s == m_stage)
            return;
    }
    fail(target, QCoreApplication::translate("kdr::PackageLoader", "o módulo está na etapa de %1, fora de ordem para esta. Reinicie o sistema; se "
                                "o erro continuar, informe o suporte.")
                     .arg(stepName(m_stage)));
}

void PackageLoader::checkPackageInfo() const
{
    // These checks use only the information read from the file, and load() makes them before
    // opening the library, so a module refused here has run none of its code.
    if (!m_info.runtimeOnly)
        fail(Stage::Loaded, QCoreApplication::translate("kdr::PackageLoader", "o módulo não está marcado como pacote de execução (runtimeOnly) e não "
                                           "pode ser usado pelo sistema. Use a versão de execução do módulo."));
    // A major version of its own marks a framework that modules built for another cannot use.
    const QString host = frameworkVersion();
    const QString major = host.section(QLatin1Char('.'), 0, 0);
    if (m_info.frameworkVersion.isEmpty())
        fail(Stage::Loaded, QCoreApplication::translate("kdr::PackageLoader", "o módulo não diz para que versão do framework foi feito (campo "
                                           "\"framework\" das informações de pacote), e este sistema tem a versão "
                                           "%1. Use uma versão do módulo feita para a versão %2 do framework.")
                                .arg(host, major));
    // Only the part before the first dot has to match: on a 2.4 host a module for 2.9 passes and
    // one for 3.0 is refused.
    if (m_info.frameworkVersion.section(QLatin1Char('.'), 0, 0) != major)
        fail(Stage::Loaded, QCoreApplication::translate("kdr::PackageLoader", "o módulo foi feito para a versão %1 do framework, e este sistema tem a "
                                           "versão %2, que não é compatível com ela. Use uma versão do módulo feita "
                                           "para a versão %3 do framework.")
                                .arg(m_info.frameworkVersion, host, major));
    // Collects all the missing packages first, so that one message lists them together.
    QStringList missing;
    for (const QString &package : m_info.requiredPackages) {
        if (!m_available.contains(package))
            missing.append(package);
    }
    if (!missing.isEmpty())
        fail(Stage::Loaded, QCoreApplication::translate("kdr::PackageLoader", "o módulo requer pacotes que este sistema não oferece: %1. Atualize o "
                                           "sistema ou use uma versão do módulo feita para ele.")
                                .arg(missing.join(QStringLiteral(", "))));
}

void PackageLoader::load()
{
    // Unloaded is accepted as well, so a module that was released can be loaded again with the
    // same loader.
    requireStage(Stage::Loaded, {Stage::NotLoaded, Stage::Unloaded});
    try {
        m_info = PackageInfo::readFromFile(m_path);
    } catch (const Exception &e) {
        // Thrown again through fail() so the message also carries the step, the module and its
        // path.
        fail(Stage::Loaded, e.message());
    }
    checkPackageInfo();
    m_library.setFileName(m_path);
    // Every symbol now, so a module built against another framework fails here and not later.
    m_library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!m_library.load())
        fail(Stage::Loaded, QCoreApplication::translate("kdr::PackageLoader", "a biblioteca não pôde ser carregada (%1). Verifique se o módulo foi "
                                           "compilado para esta versão do sistema e se as bibliotecas de que ele "
                                           "depende estão instaladas.")
                                .arg(m_library.errorString()));
    m_stage = Stage::Loaded;
    qCInfo(lcHost) << "module" << m_info.name << "loaded from" << m_path;
}

void PackageLoader::call(Stage target, const char *symbol)
{
    // resolve() returns an untyped function pointer; nothing checks that the exported routine
    // really has the Procedure signature, so both sides must agree on it.
    const auto fn = reinterpret_cast<ModuleEntry::Procedure>(m_library.resolve(symbol));
    if (!fn)
        fail(target, QCoreApplication::translate("kdr::PackageLoader", "o módulo não exporta a rotina %1. Verifique se o arquivo é um módulo do "
                                    "sistema compilado com a versão atual.")
                         .arg(QLatin1String(symbol)));
    try {
        fn();
    } catch (const EAbort &) {
        throw; // the module has told the user already
    } catch (const Exception &e) {
        fail(target, e.message());
    } catch (const std::exception &e) {
        fail(target, QString::fromUtf8(e.what()));
    } catch (...) {
        fail(target, QCoreApplication::translate("kdr::PackageLoader", "erro inesperado na rotina %1 do módulo. Informe o suporte.")
                         .arg(QLatin1String(symbol)));
    }
}

void PackageLoader::initialize()
{
    requireStage(Stage::Initialised, {Stage::Loaded});
    call(Stage::Initialised, ModuleEntry::initialize);
    m_stage = Stage::Initialised;
}

void PackageLoader::run()
{
    // Running is allowed too, so the module's start routine can be called again without
    // initialising it anew.
    requireStage(Stage::Running, {Stage::Initialised, Stage::Running});
    call(Stage::Running, ModuleEntry::iniProc);
    m_stage = Stage::Running;
}

void PackageLoader::finalize()
{
    // A module that was initialised but never run must be finalised as well.
    requireStage(Stage::Finalised, {Stage::Initialised, Stage::Running});
    call(Stage::Finalised, ModuleEntry::finalize);
    m_stage = Stage::Finalised;
}

QFunctionPointer PackageLoader::resolve(const char *symbol)
{
    // QLibrary::resolve() loads a library that is not loaded yet; without this test a lookup could
    // bring the module in past the checks and stages of load().
    return m_library.isLoaded() ? m_library.resolve(symbol) : nullptr;
}

PackageLoader::ScreenState PackageLoader::screenState()
{
    // Unknown means that the module cannot say. unload() then keeps the library, while shutdown()
    // still finalises the module, since only Open stops it.
    if (m_info.screenOpenFunction.isEmpty())
        return ScreenState::Unknown;
    const QByteArray symbol = m_info.screenOpenFunction.toLatin1();
    const auto query = reinterpret_cast<ModuleEntry::ScreenQuery>(m_library.resolve(symbol.constData()));
    if (!query) {
        qCWarning(lcHost) << "module" << m_info.name << "names" << symbol << "but does not export it";
        return ScreenState::Unknown;
    }
    try {
        return query() != 0 ? ScreenState::Open : ScreenState::Closed;
    } catch (...) {
        qCWarning(lcHost) << "module" << m_info.name << "failed to tell whether a screen is open";
        return ScreenState::Unknown;
    }
}

bool PackageLoader::unload()
{
    // An initialised or running module is refused here: its finalise routine has to run while its
    // code is still mapped.
    requireStage(Stage::Unloaded, {Stage::Loaded, Stage::Finalised});
    if (screenState() != ScreenState::Closed) {
        // Its code may still draw and handle a window; unloading would pull that code away.
        qCInfo(lcHost) << "module" << m_info.name << "stays loaded: a screen of it may be open";
        // The stage stays as it was, so a later call can try again once the screen has closed.
        return false;
    }
    if (!m_library.unload())
        fail(Stage::Unloaded, QCoreApplication::translate("kdr::PackageLoader", "a biblioteca não pôde ser descarregada (%1). Feche o sistema e abra-o "
                                             "de novo.")
                                  .arg(m_library.errorString()));
    m_stage = Stage::Unloaded;
    // A successful unload() only gives up this loader's reference, so whether the code has really
    // left the process is checked separately.
    if (stillMapped(m_path))
        qCInfo(lcHost) << "module" << m_info.name
                       << "released, but the system keeps the library mapped (it has unique symbols); its exit "
                          "code runs when the process ends";
    else
        qCInfo(lcHost) << "module" << m_info.name << "unloaded";
    return true;
}

bool PackageLoader::shutdown()
{
    if (m_stage == Stage::Initialised || m_stage == Stage::Running) {
        if (screenState() == ScreenState::Open) {
            // Finalising would take away what the open screen still uses.
            qCInfo(lcHost) << "module" << m_info.name << "has an open screen; left as it is";
            return false;
        }
        // Moves the stage to Finalised, which leads into the unload below; if the module's routine
        // fails, the exception leaves shutdown() and the library stays loaded.
        finalize();
    }
    if (m_stage == Stage::Loaded || m_stage == Stage::Finalised)
        return unload();
    // Only NotLoaded and Unloaded get this far: false for a module that was never loaded, true for
    // one already released, so a second call does no harm.
    return m_stage == Stage::Unloaded;
}

std::vector<std::unique_ptr<PackageLoader>> loadModuleList(const QStringList &paths,
                                                           const std::function<void(const QString &)> &report,
                                                           const QStringList &available)
{
    std::vector<std::unique_ptr<PackageLoader>> modules;
    QSet<QString> seen;
    for (const QString &path : paths) {
        const QFileInfo file(path);
        // A file that does not exist has no canonical path; its load reports it, once.
        const QString identity = file.exists() ? file.canonicalFilePath() : QDir::cleanPath(file.absoluteFilePath());
        if (seen.contains(identity)) {
            qCInfo(lcHost) << "module" << path << "is listed more than once; loaded once";
            continue;
        }
        // Recorded before the attempt, so a file that fails to load is not tried and reported
        // again when listed twice.
        seen.insert(identity);
        auto loader = std::make_unique<PackageLoader>(path, available);
        try {
            loader->load();
            loader->initialize();
        } catch (const Exception &e) {
            // The failure is passed on and the loop continues, so one bad module does not keep the
            // others from loading.
            report(e.message());
        }
        // A module that loaded but failed to initialise is kept, at stage Loaded, because its
        // library is in the process and the caller still has to shut it down. One that failed to
        // load is dropped with its loader.
        if (loader->stage() != PackageLoader::Stage::NotLoaded)
            modules.push_back(std::move(loader));
    }
    return modules;
}

} // namespace kdr
