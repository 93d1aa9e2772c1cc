#include "host.h"

#include "components/tshareddb.h"
#include "core/exception.h"
#include "core/translations.h"
#include "db/sqlitefile.h"
#include "filtersmenu.h"
#include "hostlog.h"
#include "hostversion.h"
#include "hostwindow.h"
#include "packageloader.h"
#include "reports/reportfile.h"
#include "services/hostcontext.h"
#include "vcl/application.h"
#include "vcl/dispatch.h"
#include "vcl/tform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace kdr {

Host::Host(HostSettings settings) : m_settings(std::move(settings)) {}

Host::~Host() = default;

int Host::run()
{
    HostContext::current() = m_settings.toContext();
    // Before any window, message or module: each reads its texts in the host's language.
    Translations::install(m_settings.language);
    if (!m_settings.report.isEmpty())
        return runReport();
    Interaction::install(&m_interaction);
    if (!openDatabase()) {
        Interaction::install(nullptr);
        return 1;
    }
    // The frame is up at once, with the hourglass while the server starts and the modules load.
    createWindow();
    m_window->showInPlace();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    Screen()->setCursor(crHourGlass);
    startServer();
    m_window->setServer(m_serverState);
    loadModules();
    Screen()->setCursor(crDefault);
    openStartScreen();
    if (!m_settings.screenshotPath.isEmpty())
        saveScreenshotLater();
    const int status = QApplication::exec();
    shutdown();
    return status;
}

// No window and no dialog: messages go to standard error through the console interaction,
// and the module's own routine drives its screen.
int Host::runReport()
{
    using RunReport = int (*)(const char *code, const char *filtersPath, const char *outPath, char *message,
                              int size);
    ReportRunInteraction user;
    Interaction::install(&user);
    int status = 1;
    if (openDatabase()) {
        startServer();
        loadModules();
        RunReport runner = nullptr;
        for (const auto &module : m_modules) {
            if (module->stage() == PackageLoader::Stage::Initialised && !runner)
                runner = reinterpret_cast<RunReport>(module->resolve("RunHeadlessReport"));
        }
        if (runner) {
            // SIGINT and SIGTERM stop the report as a cancel would: the older file stays.
            ReportStop::onSignals();
            QByteArray message(4096, '\0');
            status = runner(m_settings.report.toUtf8().constData(), QFile::encodeName(m_settings.filtersPath),
                            QFile::encodeName(m_settings.outPath), message.data(), int(message.size()));
            if (message.at(0))
                user.showError(QString::fromUtf8(message.constData()));
            if (const int signal = ReportStop::requested(); signal != 0 && status != 0) {
                user.showError(QCoreApplication::translate("kdr::Host", "Relatório interrompido pelo sinal %1 (%2); o arquivo %3 "
                                                                        "ficou como estava.")
                                   .arg(signal)
                                   .arg(QString::fromLocal8Bit(strsignal(signal)), m_settings.outPath));
                status = 128 + signal;
            }
            closeTopLevelForms();
        } else {
            Interaction::current().showError(QCoreApplication::translate("kdr::Host",
                "Nenhum módulo carregado gera relatórios sem janela. Verifique a lista de módulos em [modules]."));
        }
    }
    shutdown();
    Interaction::install(nullptr);
    if (status != 0)
        std::fprintf(stderr, "kdr-host: %s\n",
                     user.oneLine(m_settings.verbose ? QString() : HostSettings::reportLogPath()).toLocal8Bit().constData());
    return status;
}

void Host::ReportRunInteraction::showError(const QString &text)
{
    qCWarning(lcHost).noquote() << "report run:" << text;
    m_errors << text;
}

QString Host::ReportRunInteraction::oneLine(const QString &logPath) const
{
    QStringList parts;
    for (const QString &error : m_errors) {
        for (const QString &line : error.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (!line.trimmed().isEmpty())
                parts << line.trimmed();
        }
    }
    parts.removeDuplicates();
    if (parts.isEmpty() && logPath.isEmpty())
        return QCoreApplication::translate("kdr::Host", "o relatório não foi gerado. Veja o registro acima.");
    if (parts.isEmpty())
        return QCoreApplication::translate("kdr::Host", "o relatório não foi gerado. Veja o registro em %1.")
            .arg(logPath);
    return parts.join(QStringLiteral(" / "));
}

// The screen a report run opened is closed as a user would close it, so that its module can
// be finalised and unloaded.
void Host::closeTopLevelForms()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *form = qobject_cast<TForm *>(w))
            form->Close();
    }
}

bool Host::openDatabase()
{
    const DbSettings &db = m_settings.database;
    try {
        // The default file lives in the user's data folder, which a first run has to make.
        if (db.path == HostSettings::defaultDatabasePath())
            SqliteFile::makeFolderFor(db.path);
        TSharedDb::instance().open(db);
        return true;
    } catch (const Exception &e) {
        qCCritical(lcHost).noquote() << "database" << db.path << "cannot be opened:" << e.message();
        Interaction::current().showError(e.message());
        return false;
    }
}

void Host::startServer()
{
    const QString address = m_settings.serverAddress;
    const QString shown = QStringLiteral("%1:%2").arg(address).arg(m_settings.serverPort);
    if (!m_settings.startLocal || !m_settings.serverIsLocal()) {
        qCInfo(lcHost) << "using the application server at" << shown;
        m_serverState = shown;
        return;
    }
    // The server listens on an IP address; "localhost" means the IPv4 loopback here.
    const QString listenAddress =
        address.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ? QStringLiteral("127.0.0.1") : address;
    if (m_settings.serverNamed) {
        // A server the settings name on this machine is used when it is this user's: on a shared
        // machine the port may be held by another user's server, which this host never uses.
        switch (LocalServer::listenerOn(listenAddress, quint16(m_settings.serverPort))) {
        case LocalServer::Listener::ThisUser:
            qCInfo(lcHost) << "a server of this user answers on" << shown << "- using it instead of starting one";
            m_serverState = QCoreApplication::translate("kdr::Host", "%1 (já em execução)").arg(shown);
            return;
        case LocalServer::Listener::OtherUser:
            qCWarning(lcHost) << "the server on" << shown << "belongs to another user; starting this host's own";
            break;
        case LocalServer::Listener::Nobody:
            break;
        }
    }
    try {
        // The server reads the host's database as the host read it: the same settings file
        // and the same reader, password sources included.
        const QString settingsFile =
            QFileInfo(m_settings.settingsPath).isFile() ? m_settings.settingsPath : QString();
        const quint16 port = m_server.start(listenAddress, m_settings.database, settingsFile);
        // Screens read the server's place from the host context at every connection.
        m_settings.serverAddress = listenAddress;
        m_settings.serverPort = port;
        HostContext::current().serverAddress = listenAddress;
        HostContext::current().serverPort = port;
        m_serverState = QCoreApplication::translate("kdr::Host", "%1:%2 (local)").arg(listenAddress).arg(port);
    } catch (const Exception &e) {
        m_serverState = QCoreApplication::translate("kdr::Host", "%1 (indisponível)").arg(shown);
        Interaction::current().showError(e.message());
    }
}

void Host::createWindow()
{
    // Every window of the run carries it, the dialogs too.
    QApplication::setWindowIcon(HostWindow::icon());
    m_window = std::make_unique<HostWindow>();
    // A picture taken on a display of its own (off screen, say) is no place to remember.
    m_window->setRemembersPlace(m_settings.screenshotPath.isEmpty());
    m_window->setBranch(m_settings.branch);
    m_window->setServer(m_serverState);
    QObject::connect(m_window.get(), &HostWindow::closed, qApp, &QCoreApplication::quit);
    QApplication::setQuitOnLastWindowClosed(false);
    Application()->setMainForm(m_window.get());
    m_filters = new FiltersMenu(m_window.get());
    Application()->setFormHost([window = m_window.get(), filters = m_filters](TForm *form) {
        window->placeForm(form);
        filters->formPlaced(form);
    });
}

void Host::loadModules()
{
    m_modules = loadModuleList(m_settings.modules, [](const QString &message) { Interaction::current().showError(message); });
    if (!m_window)
        return;
    QList<PackageInfo> loaded;
    for (const auto &loader : m_modules) {
        if (loader->stage() != PackageLoader::Stage::Initialised)
            continue;
        PackageLoader *module = loader.get();
        loaded.append(module->info());
        for (const auto &[code, caption] : module->info().screens)
            m_window->addScreen(code, caption, [module] { module->run(); });
    }
    m_window->setAboutLines(HostVersion::lines(loaded));
}

// Queued behind the start screen's opening, so the picture shows it as the user would.
void Host::saveScreenshotLater()
{
    QTimer::singleShot(0, m_window.get(), [this] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const QString path = m_settings.screenshotPath;
        const bool saved = m_window->grab().save(path, "PNG");
        if (saved)
            std::fprintf(stderr, "Imagem da janela gravada em %s\n", QFile::encodeName(path).constData());
        else
            std::fprintf(stderr, "Não foi possível gravar a imagem da janela em %s. Verifique a pasta e o espaço "
                                 "livre.\n",
                         QFile::encodeName(path).constData());
        // Closed as the user would close it, so the screens and modules are taken down in order.
        m_window->close();
        QCoreApplication::exit(saved ? 0 : 1);
    });
}

void Host::openStartScreen()
{
    const QString wanted = m_settings.openScreen;
    if (wanted.isEmpty())
        return;
    QStringList offered;
    for (const auto &module : m_modules) {
        if (module->stage() != PackageLoader::Stage::Initialised)
            continue;
        for (const auto &screen : module->info().screens) {
            if (screen.first.compare(wanted, Qt::CaseInsensitive) == 0) {
                PackageLoader *m = module.get();
                if (!m_settings.filtersPath.isEmpty())
                    m_filters->openAtStart(m_settings.filtersPath);
                QTimer::singleShot(0, m_window.get(), [m] { Dispatch::run([m] { m->run(); }); });
                return;
            }
            offered.append(screen.first);
        }
    }
    Interaction::current().showError(QCoreApplication::translate("kdr::Host", "A tela %1, pedida em --open, não é oferecida por nenhum módulo carregado. "
                                           "Telas disponíveis: %2.")
                                .arg(wanted, offered.isEmpty() ? QCoreApplication::translate("kdr::Host", "nenhuma") : offered.join(QStringLiteral(", "))));
}

void Host::shutdown()
{
    // Screens closed with "free" go away here, before anyone asks which are still open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (m_window && m_window->holdsForms()) {
        // A form of some module is alive and its code must stay: no module is finalised.
        qCInfo(lcHost) << "forms are still open; modules stay as they are until the process ends";
    } else {
        for (const auto &module : m_modules) {
            try {
                module->shutdown();
            } catch (const Exception &e) {
                qCWarning(lcHost).noquote() << e.message();
                Interaction::current().showError(e.message());
            }
        }
    }
    Application()->setFormHost({});
    Application()->setMainForm(nullptr);
    m_window.reset();
    m_server.stop();
    TSharedDb::instance().close();
    Interaction::install(nullptr);
}

} // namespace kdr
