#pragma once

#include "hostsettings.h"
#include "localserver.h"
#include "services/dialoginteraction.h"
#include "vcl/interaction.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace kdr {

class FiltersMenu;
class HostWindow;
class PackageLoader;

// One run of the host: the shared database, the local application server, the main window
// and the modules, set up in that order and taken down in reverse.
class Host
{
public:
    explicit Host(HostSettings settings);
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    // Runs until the main window closes; the exit status (1 when the database cannot be
    // opened). A report run ends when the report is written: 0, 2 when the screen refused a
    // filter, 1 on any other failure.
    int run();

private:
    // The user of a report run: its errors are logged and kept for the one line a failed run
    // writes on standard error.
    class ReportRunInteraction : public Interaction
    {
    public:
        void showError(const QString &text) override;
        bool pickList(QAbstractItemModel *, int, const QList<int> &, const QString &, const QString &, QStringList &,
                      const PasteRule & = {}) override
        {
            return false;
        }
        int pickOne(QAbstractItemModel *, const QList<int> &, const QString &) override { return -1; }
        void startBusy(QWidget *, int) override {}
        void stopBusy() override {}
        // Every error, one after the other; logPath names the log when none was given.
        QString oneLine(const QString &logPath) const;

    private:
        QStringList m_errors;
    };

    int runReport();
    void closeTopLevelForms();
    bool openDatabase();
    void startServer();
    void createWindow();
    void loadModules();
    void openStartScreen();
    void saveScreenshotLater();
    void shutdown();

    HostSettings m_settings;
    DialogInteraction m_interaction;
    LocalServer m_server;
    QString m_serverState;
    std::unique_ptr<HostWindow> m_window;
    FiltersMenu *m_filters = nullptr; // owned by the window
    std::vector<std::unique_ptr<PackageLoader>> m_modules;
};

} // namespace kdr
