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

// The host's main window: the screens menu, the MDI area the forms open in, and the work
// context in the status bar.
class HostWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit HostWindow(QWidget *parent = nullptr);
    ~HostWindow() override;

    // A "Telas" entry; open runs through the dispatch boundary.
    QAction *addScreen(const QString &code, const QString &caption, std::function<void()> open);
    // Puts an MDI-child form in a sub-window at the form's Left/Top. The sub-window is not
    // deleted on close: the form's close action decides.
    QMdiSubWindow *placeForm(TForm *form);
    // True while any form placed here still exists.
    bool holdsForms() const;

    void setBranch(const QString &branch);
    void setServer(const QString &text);

    QMdiArea *mdiArea() const { return m_mdi; }
    QMenu *screensMenu() const { return m_screens; }

signals:
    // The window closed: every form in it agreed to close or moved out of the way.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void onSubWindowActivated(QMdiSubWindow *sub);

    QMdiArea *m_mdi;
    QMenu *m_screens;
    QAction *m_quitSeparator;
    QLabel *m_branch;
    QLabel *m_server;
    QList<QPointer<TForm>> m_forms;
};

} // namespace kdr
