#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;

namespace kdr {

class HostWindow;
class TForm;
class TfrmReportBase;

// The host's "Filtros" menu, for the report screen in front: save its filters to a file, open
// a file into it, the last files opened or saved, back to the defaults, and whether a new
// screen starts from the filters last used. It also starts each placed screen from the file
// of --filters, or from the remembered filters when the user keeps them.
class FiltersMenu : public QObject
{
    Q_OBJECT
public:
    explicit FiltersMenu(HostWindow *window);

    QMenu *menu() const { return m_menu; }
    // The next screen placed starts from this file (--open with --filters).
    void openAtStart(const QString &path) { m_startFile = path; }
    // A form the window placed; a report screen with a filters file gets its start filters
    // once its creation is over.
    void formPlaced(TForm *form);

    // What the menu's entries do, on the screen in front (nothing without one).
    void save();
    void open();
    void openFile(const QString &path);
    void restoreDefaults();

private:
    TfrmReportBase *screen() const;
    void update();
    void fillRecent();

    HostWindow *m_window;
    QMenu *m_menu;
    QMenu *m_recent;
    QAction *m_save;
    QAction *m_open;
    QAction *m_defaults;
    QAction *m_remember;
    QString m_startFile;
};

} // namespace kdr
