#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace kdr {

class TForm;

// The host's main window: the screens menu, the window menu, help, the MDI area the forms
// open in, and the work context in the status bar.
class HostWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit HostWindow(QWidget *parent = nullptr);
    ~HostWindow() override;

    // The host's icon, drawn from the one picture the package installs.
    static QIcon icon();

    // Shows the window where this user left it, or at its default size, always inside the
    // available area of the screen it opens on; maximised when it was, or when the default
    // size does not fit. The place is written back when the window closes.
    void showInPlace();
    // A run that only takes a picture leaves the user's remembered place as it was.
    void setRemembersPlace(bool on) { m_remembersPlace = on; }

    // A "Telas" entry; open runs through the dispatch boundary.
    QAction *addScreen(const QString &code, const QString &caption, std::function<void()> open);
    // Puts an MDI-child form in a sub-window at the form's Left/Top, moved as little as needed
    // to have its title bar inside the area. The sub-window is not deleted on close: the
    // form's close action decides.
    QMdiSubWindow *placeForm(TForm *form);
    // True while any form placed here still exists.
    bool holdsForms() const;

    void setBranch(const QString &branch);
    void setServer(const QString &text);
    // The lines Help > About shows below the system's name (the versions).
    void setAboutLines(const QStringList &lines);

    QMdiArea *mdiArea() const { return m_mdi; }
    QMenu *screensMenu() const { return m_screens; }
    QMenu *windowMenu() const { return m_windows; }
    QMenu *helpMenu() const { return m_help; }

    // Help > About, through the interaction.
    void showAbout();
    // The window menu's arrangements; a fixed-size screen keeps its size.
    void cascade();
    void tile();

signals:
    // The window closed: every form in it agreed to close or moved out of the way.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onSubWindowActivated(QMdiSubWindow *sub);
    void fillWindowMenu();
    void keepOnScreen();
    void bringIntoReach(QMdiSubWindow *sub);
    void bringAllIntoReach();
    void activateLastUsed();
    void keepFixedSizes();
    void savePlace();

    QMdiArea *m_mdi;
    QMenu *m_screens;
    QMenu *m_windows;
    QMenu *m_help;
    QAction *m_quitSeparator;
    QLabel *m_branch;
    QLabel *m_server;
    QStringList m_aboutLines;
    bool m_remembersPlace = true;
    QList<QPointer<TForm>> m_forms;
};

} // namespace kdr
