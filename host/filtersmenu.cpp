/*
 * Builds a menu for the filters of the report screen in front and keeps its entries enabled to
 * match. Its actions ask screen() afresh for their target, so no form pointer is stored between
 * calls. The filter set of the screen does the loading and saving, while FilterFiles keeps the
 * recent list and the remember choice. Newly placed forms take a separate path through
 * formPlaced().
 */
#include "filtersmenu.h"

#include "components/filterset.h"
#include "components/tfrmreportbase.h"
#include "hostwindow.h"
#include "vcl/dispatch.h"
#include "vcl/interaction.h"
#include "vcl/stdctrls.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

namespace kdr {

namespace {

// Starts the file name save() suggests; a screen without the label gives its object name instead.
QString codeOf(const TfrmReportBase *screen)
{
    return screen->lblCodTela ? screen->lblCodTela->text() : screen->objectName();
}

} // namespace

FiltersMenu::FiltersMenu(HostWindow *window) : QObject(window), m_window(window), m_menu(new QMenu(tr("&Filtros"), window))
{
    m_menu->setObjectName(QStringLiteral("filtersMenu"));
    // Right after "Telas", whatever menus the window has.
    const QList<QAction *> bar = window->menuBar()->actions();
    const qsizetype at = bar.indexOf(window->screensMenu()->menuAction());
    // A null position makes insertMenu() append. With three menus and "Telas" at index 1, the new
    // one goes before index 2; with "Telas" last or not found, it goes at the end.
    window->menuBar()->insertMenu(at >= 0 && at + 1 < bar.size() ? bar.at(at + 1) : nullptr, m_menu);

    m_save = m_menu->addAction(tr("&Salvar filtros…"), this, [this] { Dispatch::run([this] { save(); }); });
    m_open = m_menu->addAction(tr("&Abrir filtros…"), this, [this] { Dispatch::run([this] { open(); }); });
    m_recent = m_menu->addMenu(tr("Filtros &recentes"));
    m_menu->addSeparator();
    m_defaults = m_menu->addAction(tr("Restaurar &padrões"), this, [this] { Dispatch::run([this] { restoreDefaults(); }); });
    m_menu->addSeparator();
    m_remember = m_menu->addAction(tr("&Lembrar os últimos filtros"));
    m_remember->setCheckable(true);
    // update() also fires this when it changes the check, which only writes back the value just
    // read.
    connect(m_remember, &QAction::toggled, this, [](bool on) { FilterFiles::setRemembering(on); });
    connect(m_menu, &QMenu::aboutToShow, this, &FiltersMenu::update);
    connect(window->mdiArea(), &QMdiArea::subWindowActivated, this, &FiltersMenu::update);
    update();
}

TfrmReportBase *FiltersMenu::screen() const
{
    QMdiSubWindow *sub = m_window->mdiArea()->activeSubWindow();
    auto *form = sub ? qobject_cast<TfrmReportBase *>(sub->widget()) : nullptr;
    // A form without a filter set counts as no screen, so callers may use filterSet() once they
    // have checked for null.
    return form && form->filterSet() ? form : nullptr;
}

void FiltersMenu::update()
{
    const bool on = screen() != nullptr;
    for (QAction *a : {m_save, m_open, m_defaults})
        a->setEnabled(on);
    m_remember->setChecked(FilterFiles::remembering());
    fillRecent();
    // Must follow fillRecent(), since it tests the list just rebuilt.
    m_recent->setEnabled(on && !m_recent->isEmpty());
}

void FiltersMenu::fillRecent()
{
    m_recent->clear();
    int n = 0;
    for (const QString &path : FilterFiles::recent()) {
        // The number doubles as the keyboard mnemonic: the first file is reached with 1. The path
        // is captured by value because the list is gone when the entry is chosen.
        QAction *a = m_recent->addAction(QStringLiteral("&%1 %2").arg(++n).arg(QFileInfo(path).fileName()), this,
                                         [this, path] { Dispatch::run([this, path] { openFile(path); }); });
        a->setToolTip(QDir::toNativeSeparators(path));
        a->setData(path);
    }
}

void FiltersMenu::save()
{
    TfrmReportBase *s = screen();
    if (!s)
        return;
    const QStringList recent = FilterFiles::recent();
    const QString folder = recent.isEmpty() ? QDir::homePath() : QFileInfo(recent.first()).absolutePath();
    QString path = Interaction::current().chooseSaveFile(s, tr("Salvar filtros"),
                                                         QDir(folder).filePath(codeOf(s) + QStringLiteral("-filtros.json")),
                                                         tr("Filtros (*.json)"));
    if (path.isEmpty())
        return;
    // Only a name without a suffix is completed: "vendas" becomes "vendas.json", while
    // "vendas.txt" stays as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".json");
    // Saving comes first, so an exception here leaves the recent list untouched and shows no
    // notice.
    s->filterSet()->save(s, path);
    FilterFiles::addRecent(path);
    Interaction::current().showNotice(s, tr("Filtros salvos em %1.").arg(QDir::toNativeSeparators(path)));
}

void FiltersMenu::open()
{
    if (!screen())
        return;
    const QStringList recent = FilterFiles::recent();
    const QString folder = recent.isEmpty() ? QDir::homePath() : QFileInfo(recent.first()).absolutePath();
    const QString path = Interaction::current().chooseOpenFile(screen(), tr("Abrir filtros"), folder, tr("Filtros (*.json)"));
    if (!path.isEmpty())
        openFile(path);
}

void FiltersMenu::openFile(const QString &path)
{
    TfrmReportBase *s = screen();
    // A file enters the recent list only when the filter set reports that it was opened.
    if (s && s->filterSet()->open(s, path))
        FilterFiles::addRecent(path);
}

void FiltersMenu::restoreDefaults()
{
    if (TfrmReportBase *s = screen())
        s->filterSet()->restoreDefaults(s);
}

void FiltersMenu::formPlaced(TForm *form)
{
    auto *s = qobject_cast<TfrmReportBase *>(form);
    if (!s || !s->filterSet())
        return;
    QString asked;
    // The swap empties m_startFile, so one report screen uses it and later ones pass an empty
    // path. Forms turned away above leave it waiting.
    std::swap(asked, m_startFile);
    FilterFiles::startScreen(s, asked);
}

} // namespace kdr
