// The host's "Filtros" menu with the screen in the host's window: greyed out without a screen,
// a set saved and opened again through the dialogs, the recent files, the defaults back.
#include "screenfixture.h"

#include "components/filterset.h"
#include "filtersmenu.h"
#include "hostwindow.h"
#include "vcl/stdctrls.h"
#include "vcl/tmaskedit.h"

#include <QFile>
#include <QMenu>
#include <QMenuBar>

// Puts the screen inside a real host window and works the filters menu by triggering its entries,
// with the scripted user answering the file dialogs. A form placed in the window is passed on to
// the menu, which then acts on that screen; results are read back through `filters`, from the
// global frmProgrServ. Window and menu are built anew for each test, and the screen must be closed
// before they go. `entry` refreshes the menu before looking anything up, so enabled states are
// current.
class TestFiltersMenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void followsTheScreenInFront();
    void savedThenOpened();
    void recentFiles();
    void defaultsBack();

private:
    QAction *entry(const QString &text) const;
    QJsonObject filters() const { return ProgrServFilters().current(frmProgrServ); }

    ScreenFixture m_screen;
    QTemporaryDir m_dir;
    std::unique_ptr<kdr::HostWindow> m_window;
    // Not deleted by this class and valid only while m_window lives; init sets it again for each
    // test.
    kdr::FiltersMenu *m_menu = nullptr;
};

void TestFiltersMenu::init()
{
    m_window = std::make_unique<kdr::HostWindow>();
    m_menu = new kdr::FiltersMenu(m_window.get());
    kdr::Application()->setMainForm(m_window.get());
    // The window takes the form first and the menu is told afterwards. The callback reaches both
    // through `this`, so it must be withdrawn before the window is destroyed.
    kdr::Application()->setFormHost([this](kdr::TForm *form) {
        m_window->placeForm(form);
        m_menu->formPlaced(form);
    });
    m_window->show();
    m_screen.user.reset();
}

void TestFiltersMenu::cleanup()
{
    // The screen sits in the window, so it closes first; then the application lets go of the
    // callback and the main form, and only then is the window destroyed.
    m_screen.close();
    kdr::Application()->setFormHost({});
    kdr::Application()->setMainForm(nullptr);
    m_window.reset();
}

// The entry of the menu with this text, as the user reads it (without its "&").
QAction *TestFiltersMenu::entry(const QString &text) const
{
    // The menu is never really popped up, so the signal that has it bring its entries up to date
    // is sent by hand.
    emit m_menu->menu()->aboutToShow();
    // text() returns a copy, so taking out the "&" leaves the entry itself alone. With no match
    // the result is null.
    for (QAction *a : m_menu->menu()->actions())
        if (a->text().remove(QLatin1Char('&')) == text)
            return a;
    return nullptr;
}

void TestFiltersMenu::followsTheScreenInFront()
{
    const QList<QAction *> bar = m_window->menuBar()->actions();
    QCOMPARE(bar.indexOf(m_menu->menu()->menuAction()), bar.indexOf(m_window->screensMenu()->menuAction()) + 1);
    // Without a screen the entries must be present and disabled; a missing entry fails too.
    for (const char *text : {"Salvar filtros…", "Abrir filtros…", "Restaurar padrões"})
        QVERIFY2(entry(QString::fromUtf8(text)) && !entry(QString::fromUtf8(text))->isEnabled(), text);
    m_screen.open();
    for (const char *text : {"Salvar filtros…", "Abrir filtros…", "Restaurar padrões"})
        QVERIFY2(entry(QString::fromUtf8(text))->isEnabled(), text);
    QVERIFY(!entry(QStringLiteral("Lembrar os últimos filtros"))->isChecked());
}

void TestFiltersMenu::savedThenOpened()
{
    TfrmProgrServ *s = m_screen.open();
    s->chkCancelado->setChecked(true);
    const QJsonObject saved = filters();
    // No suffix on purpose: the answer "manha" has to end up as manha.json.
    const QString path = m_dir.filePath(QStringLiteral("manha"));
    // The answer is set before the trigger, because the dialog is asked for while trigger runs.
    m_screen.user.answerSaveFile(path);
    entry(QStringLiteral("Salvar filtros…"))->trigger();
    QCOMPARE(m_screen.user.errorTexts(), QStringList());
    QFile file(path + QStringLiteral(".json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), ProgrServFilters().text(saved));
    QCOMPARE(kdr::FilterFiles::recent().value(0), file.fileName());

    // A check box and the branch both move away, so opening the file has to bring back more than
    // one kind of field.
    s->chkCancelado->setChecked(false);
    s->edtCodFilial->setText(QStringLiteral("0002"));
    QVERIFY(filters() != saved);
    m_screen.user.answerOpenFile(file.fileName());
    entry(QStringLiteral("Abrir filtros…"))->trigger();
    QCOMPARE(m_screen.user.errorTexts(), QStringList());
    QCOMPARE(filters(), saved);
}

// The last eight files, the newest first; one chosen opens as "Abrir filtros…" would.
void TestFiltersMenu::recentFiles()
{
    // Ten files, set0 to set9, against a list of eight. Odd numbers hold situation C and even ones
    // G, so the situation shows which file was opened.
    for (int i = 0; i < kdr::FilterFiles::recentCount + 2; ++i) {
        QFile f(m_dir.filePath(QStringLiteral("set%1.json").arg(i)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral(R"({"situacoes": ["%1"]})").arg(i % 2 ? "C" : "G").toUtf8());
        kdr::FilterFiles::addRecent(f.fileName());
    }
    // The list stands at 9, 8, 7 down to 2; adding set8 again gives 8, 9, 7 down to 2, with set0
    // and set1 already pushed out.
    kdr::FilterFiles::addRecent(m_dir.filePath(QStringLiteral("set8.json"))); // again: to the front, once
    m_screen.open();
    QMenu *recent = nullptr;
    emit m_menu->menu()->aboutToShow();
    // The recent files are found as the entry that has a submenu, whatever its text.
    for (QAction *a : m_menu->menu()->actions())
        if (a->menu())
            recent = a->menu();
    QVERIFY(recent);
    QStringList names;
    for (QAction *a : recent->actions())
        names << a->text();
    QCOMPARE(names, (QStringList{"&1 set8.json", "&2 set9.json", "&3 set7.json", "&4 set6.json", "&5 set5.json",
                                 "&6 set4.json", "&7 set3.json", "&8 set2.json"}));
    // The second entry is set9, an odd one, so Cancelado must come back; set8 at the front would
    // give the other situation.
    recent->actions().at(1)->trigger();
    QCOMPARE(filters().value(QStringLiteral("situacoes")).toArray(), QJsonArray{"Cancelado"});
}

void TestFiltersMenu::defaultsBack()
{
    TfrmProgrServ *s = m_screen.open();
    const QJsonObject defaults = filters();
    // Switches to picking companies without picking one, so the mode alone has to count as a
    // change and be undone.
    s->rdbLComp->setChecked(true);
    s->chkGerado->setChecked(true);
    QVERIFY(filters() != defaults);
    entry(QStringLiteral("Restaurar padrões"))->trigger();
    QCOMPARE(filters(), defaults);
}

QTEST_MAIN(TestFiltersMenu)
#include "tst_filtersmenu.moc"
