/*
 * Drives a real HostWindow and the forms in its MDI area through showing, activating, resizing,
 * closing, arranging and opening again at a saved place. init installs an interaction that records
 * messages, creates the window and registers its placeForm as the application's form host, so that
 * Show on a form puts it in a sub-window; cleanup takes this apart and deletes the state file. The
 * cases then act through forms, menus and mouse events and read back geometry, flags and the
 * recorded messages. main must supply the DispatchingApplication, because the exception cases
 * depend on its catching what leaves an event handler.
 */
#include "core/exception.h"
#include "core/userstate.h"
#include "dispatchingapplication.h"
#include "hostwindow.h"
#include "vcl/application.h"
#include "vcl/interaction.h"
#include "vcl/stdctrls.h"
#include "vcl/tform.h"
#include "support/privatestate.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTextDocument>

using kdr::HostWindow;
using kdr::TForm;
// Needed for the border column of fixedFrameKeepsTheFormsSize_data, as QTest stores values by
// metatype.
Q_DECLARE_METATYPE(TForm::TBorderStyle)

namespace {

// Records what the user would be shown and returns at once. A modal dialog would stop the run,
// waiting for an answer.
class CountingInteraction : public kdr::ConsoleInteraction
{
public:
    void showError(const QString &text) override { errors.append(text); }
    // A dialog's title and texts, as the user would read them.
    void showDialog(QDialog &dialog) override
    {
        QStringList shown{dialog.windowTitle()};
        if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
            // The informative text is markup. Passing it through a document gives the plain text
            // with its breaks as newlines, which can be compared with the lines that were set.
            QTextDocument informative;
            informative.setHtml(box->informativeText());
            shown << box->text() << informative.toPlainText();
            dialogIcons.append(box->iconPixmap());
        }
        // A message box gives title, text and informative text, in that order; another kind of
        // dialog gives its title alone.
        dialogs.append(shown);
    }
    QStringList errors;
    QList<QStringList> dialogs;
    QList<QPixmap> dialogIcons;
};

// The screen the window opens on, in the window's own units.
QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Where a widget lies on the screen.
QRect onScreen(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// Lists a menu's texts as the user would find them, with " [x]" after a ticked entry and " [off]"
// after a disabled one. Separators are left out.
QStringList entries(QMenu *menu)
{
    // A menu sends this signal just before it opens. Sending it by hand lets a handler that
    // refreshes the menu run without a popup.
    emit menu->aboutToShow();
    QStringList texts;
    for (const QAction *a : menu->actions()) {
        if (!a->isSeparator())
            texts << a->text() + (a->isChecked() ? QStringLiteral(" [x]") : QString())
                         + (a->isEnabled() ? QString() : QStringLiteral(" [off]"));
    }
    return texts;
}

// Finds an action by its exact text, mnemonic ampersand included. The result is null when there is
// none, so callers check it before they trigger it.
QAction *entry(QMenu *menu, const QString &text)
{
    emit menu->aboutToShow();
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// Makes an MDI child of 300 by 200 that is not shown yet, so a case can still set its border or
// handlers. Left and Top are the place asked for in the MDI area. A close may delete the form,
// which is why the closing cases hold it in a QPointer.
TForm *mdiChild(const QString &caption, int left, int top)
{
    auto *form = new TForm;
    form->setFormStyle(TForm::fsMDIChild);
    form->setCaption(caption);
    form->resize(300, 200);
    form->setProperty("Left", left);
    form->setProperty("Top", top);
    return form;
}

// A move with no button pressed, as the pointer passing over the window.
void hover(QWidget *w, const QPoint &at)
{
    // The real cursor moves too, so that code asking QCursor for the position sees the same place
    // as the event tells.
    QCursor::setPos(w->mapToGlobal(at));
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// Lets a chosen exception out of its event handler, as a careless handler would.
class Thrower : public QObject
{
public:
    // Must be set before a user event is delivered: calling an empty std::function throws an
    // exception of its own.
    std::function<void()> raise;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            raise();
        return QObject::event(e);
    }
};

} // namespace

class TestHostWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void showPlacesFormInSubWindow();
    void activatingSubWindowActivatesForm();
    void closeActionDecidesWhetherFormStays_data();
    void closeActionDecidesWhetherFormStays();
    void closingWindowAsksItsForms_data();
    void closingWindowAsksItsForms();
    void screenEntryRunsThroughDispatch_data();
    void screenEntryRunsThroughDispatch();
    void exceptionOutOfAnEventShownOnce_data();
    void exceptionOutOfAnEventShownOnce();
    void fixedFrameKeepsTheFormsSize_data();
    void fixedFrameKeepsTheFormsSize();
    void fixedFrameMinimisesAndRestores();
    void closingSkipsTheExitCheckOfTheControlLeft_data();
    void closingSkipsTheExitCheckOfTheControlLeft();
    void opensInsideTheScreen();
    void remembersItsPlace_data();
    void remembersItsPlace();
    void screensStayInReach();
    void windowMenuListsTheOpenScreens();
    void arrangementsKeepFixedSizes_data();
    void arrangementsKeepFixedSizes();
    void iconOnTheHostAndItsScreens();
    void aboutShowsTheVersions();

private:
    // Held by pointer because some cases replace the window to see how a new one opens.
    std::unique_ptr<HostWindow> m_window;
    // Shared by the whole run. init clears errors alone, so dialogs go on gathering and
    // aboutShowsTheVersions counts on being the one case that shows any.
    CountingInteraction m_interaction;
};

// Runs before each row. The interaction goes in before the window is made, so a message raised
// during construction is recorded too.
void TestHostWindow::init()
{
    m_interaction.errors.clear();
    kdr::Interaction::install(&m_interaction);
    m_window = std::make_unique<HostWindow>();
    // The lambda keeps a bare pointer to this window. A case that replaces m_window must register
    // the new one before it shows a form.
    kdr::Application()->setFormHost([w = m_window.get()](TForm *f) { w->placeForm(f); });
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestHostWindow::cleanup()
{
    // Cleared before the window goes, so that the application is not left with a pointer to a
    // destroyed window.
    kdr::Application()->setFormHost({});
    m_window.reset();
    kdr::Interaction::install(nullptr);
    // Closing a window writes its place here, and a later case could otherwise open from it.
    QFile::remove(kdr::UserState::path());
}

// The form host set in init wraps the form in one sub-window at the form's Left and Top. The form
// keeps its own size, with the frame added around it.
void TestHostWindow::showPlacesFormInSubWindow()
{
    TForm *form = mdiChild(QStringLiteral("Programação"), 40, 30);
    form->Show();

    QCOMPARE(m_window->mdiArea()->subWindowList().size(), 1);
    QMdiSubWindow *sub = m_window->mdiArea()->subWindowList().constFirst();
    QCOMPARE(sub->widget(), form);
    QCOMPARE(form->frame(), sub);
    QCOMPARE(sub->pos(), QPoint(40, 30));
    QCOMPARE(form->size(), QSize(300, 200));
    QCOMPARE(sub->windowTitle(), QStringLiteral("Programação"));
    // The sub-window must not delete itself on closing, because the form's close action decides
    // whether the form goes.
    QVERIFY(!sub->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(m_window->holdsForms());
}

void TestHostWindow::activatingSubWindowActivatesForm()
{
    TForm *first = mdiChild(QStringLiteral("Primeira"), 0, 0);
    TForm *second = mdiChild(QStringLiteral("Segunda"), 50, 50);
    QStringList activated;
    first->OnActivate.set([&](QObject *) { activated.append(QStringLiteral("Primeira")); });
    second->OnActivate.set([&](QObject *) { activated.append(QStringLiteral("Segunda")); });
    first->Show();
    second->Show();
    // Showing the forms can activate them as well. Those calls are dropped, so that the list holds
    // what setActiveSubWindow causes.
    activated.clear();

    m_window->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(first->frame()));
    QCOMPARE(activated, QStringList{QStringLiteral("Primeira")});
}

void TestHostWindow::closeActionDecidesWhetherFormStays_data()
{
    QTest::addColumn<int>("action"); // -1: the form leaves its default
    QTest::addColumn<bool>("stays");

    // With no OnClose handler an MDI child is minimised rather than freed, so it outlives the
    // close.
    QTest::newRow("default action minimises") << -1 << true;
    QTest::newRow("hide") << int(kdr::caHide) << true;
    QTest::newRow("free") << int(kdr::caFree) << false;
}

void TestHostWindow::closeActionDecidesWhetherFormStays()
{
    QFETCH(int, action);
    QFETCH(bool, stays);
    // The QPointer turns null when the form is deleted, which is how the case tells a freed form
    // from a hidden or minimised one.
    QPointer<TForm> form = mdiChild(QStringLiteral("Tela"), 10, 10);
    if (action >= 0)
        form->OnClose.set([action](QObject *, kdr::TCloseAction *a) { *a = kdr::TCloseAction(action); });
    form->Show();

    form->frame()->close();
    // No event loop runs here to carry out a deleteLater, so pending deletions are delivered by
    // hand before the form is looked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(!form.isNull(), stays);
    // Hidden and minimised forms still count as held by the window.
    QCOMPARE(m_window->holdsForms(), stays);
}

void TestHostWindow::closingWindowAsksItsForms_data()
{
    QTest::addColumn<int>("action"); // -1: the form leaves its default
    QTest::addColumn<bool>("hostCloses");
    QTest::addColumn<bool>("formStays");

    QTest::newRow("form freed") << int(kdr::caFree) << true << false;
    QTest::newRow("form minimised by default") << -1 << true << true;
    // One form answering caNone keeps the whole host open. Being minimised by default counts as
    // consent, though that form stays alive.
    QTest::newRow("form refuses") << int(kdr::caNone) << false << true;
}

void TestHostWindow::closingWindowAsksItsForms()
{
    QFETCH(int, action);
    QFETCH(bool, hostCloses);
    QFETCH(bool, formStays);
    QPointer<TForm> form = mdiChild(QStringLiteral("Tela"), 10, 10);
    if (action >= 0)
        form->OnClose.set([action](QObject *, kdr::TCloseAction *a) { *a = kdr::TCloseAction(action); });
    form->Show();
    bool closed = false;
    connect(m_window.get(), &HostWindow::closed, this, [&] { closed = true; });

    // close tells whether the window agreed to go. The closed signal and the window's visibility
    // must give the same answer.
    QCOMPARE(m_window->close(), hostCloses);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(closed, hostCloses);
    QCOMPARE(m_window->isVisible(), !hostCloses);
    QCOMPARE(!form.isNull(), formStays);
}

void TestHostWindow::screenEntryRunsThroughDispatch_data()
{
    QTest::addColumn<bool>("throws");
    QTest::addColumn<QStringList>("errors");

    QTest::newRow("opens the screen") << false << QStringList();
    QTest::newRow("error shown once") << true << QStringList{QStringLiteral("O banco de dados não está aberto.")};
}

void TestHostWindow::screenEntryRunsThroughDispatch()
{
    QFETCH(bool, throws);
    QFETCH(QStringList, errors);
    int opened = 0;
    // The counter goes up before the throw, so both rows expect one opening and differ only in the
    // message.
    QAction *entry = m_window->addScreen(QStringLiteral("KDR31570"), QStringLiteral("Programação de Serviços"), [&] {
        ++opened;
        if (throws)
            throw kdr::Exception(QStringLiteral("O banco de dados não está aberto."));
    });

    // The new entry goes to the front of the menu and the exit entry stays last. Its text is the
    // title followed by the code in brackets.
    const QList<QAction *> actions = m_window->screensMenu()->actions();
    QCOMPARE(actions.constFirst(), entry);
    QCOMPARE(actions.constLast()->text(), QStringLiteral("Sai&r"));
    QCOMPARE(entry->text(), QStringLiteral("Programação de Serviços (KDR31570)"));

    // trigger calls the handler directly, not through an event, so the entry's own dispatch has to
    // catch the exception. If it got out of this call, the checks below would not be reached.
    entry->trigger();
    QCOMPARE(opened, 1);
    QCOMPARE(m_interaction.errors, errors);
}

void TestHostWindow::exceptionOutOfAnEventShownOnce_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("errors");

    // The three kinds: a kdr::Exception shows its message, EAbort shows nothing, and a standard
    // exception shows its what() text.
    QTest::newRow("system error") << 0 << QStringList{QStringLiteral("A filial 9999 não existe.")};
    QTest::newRow("silent abort") << 1 << QStringList();
    QTest::newRow("foreign exception") << 2 << QStringList{QStringLiteral("vector::at")};
}

void TestHostWindow::exceptionOutOfAnEventShownOnce()
{
    QFETCH(int, kind);
    QFETCH(QStringList, errors);
    Thrower thrower;
    thrower.raise = [kind] {
        if (kind == 0)
            throw kdr::Exception(QStringLiteral("A filial 9999 não existe."));
        if (kind == 1)
            throw kdr::EAbort();
        throw std::out_of_range("vector::at");
    };
    // Posted rather than called, so that the exception leaves through the application's event
    // delivery, where the boundary lies.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    // Delivers the event at once, and to this receiver alone. An exception that passed the
    // boundary would come out here.
    QCoreApplication::sendPostedEvents(&thrower);
    QCOMPARE(m_interaction.errors, errors);
}

void TestHostWindow::fixedFrameKeepsTheFormsSize_data()
{
    QTest::addColumn<TForm::TBorderStyle>("border");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("keepsSize");

    const QStringList gestures = {QStringLiteral("drag the corner"), QStringLiteral("drag the left edge"),
                                  QStringLiteral("double-click the title"), QStringLiteral("maximise by code"),
                                  QStringLiteral("a maximised window is left for it")};
    // Five gestures on two fixed borders give ten rows; the two sizeable rows below show that the
    // same gestures do change a window that allows it.
    for (const QString &g : gestures) {
        QTest::addRow("single, %s", qPrintable(g)) << TForm::bsSingle << g << true;
        QTest::addRow("dialog, %s", qPrintable(g)) << TForm::bsDialog << g << true;
    }
    // A sizeable form still follows its window.
    QTest::newRow("sizeable, drag the corner") << TForm::bsSizeable << gestures.at(0) << false;
    QTest::newRow("sizeable, double-click the title") << TForm::bsSizeable << gestures.at(2) << false;
}

// Makes one gesture on the sub-window and compares its size with the one before. What the frame
// offers is checked first: a fixed form has neither a maximise button nor the entries to size or
// maximise, but it can be minimised.
void TestHostWindow::fixedFrameKeepsTheFormsSize()
{
    QFETCH(TForm::TBorderStyle, border);
    QFETCH(QString, gesture);
    QFETCH(bool, keepsSize);
    TForm *form = mdiChild(QStringLiteral("Tela"), 200, 150);
    form->setBorderStyle(border);
    form->Show();
    auto *sub = qobject_cast<QMdiSubWindow *>(form->frame());
    QVERIFY(sub);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Taken after the window is exposed, so that the first layout is not mistaken for an effect of
    // the gesture.
    const QRect before = sub->geometry();
    QCOMPARE(bool(sub->windowFlags() & Qt::WindowMaximizeButtonHint), !keepsSize);
    QVERIFY(sub->windowFlags() & Qt::WindowMinimizeButtonHint);
    QStringList offered; // the window menu's entries, Qt's own untranslated texts
    for (QAction *a : sub->systemMenu()->actions()) {
        if (a->isVisible() && a->isEnabled())
            offered.append(a->text());
    }
    QCOMPARE(offered.contains(QStringLiteral("&Size")), !keepsSize);
    QCOMPARE(offered.contains(QStringLiteral("Ma&ximize")), !keepsSize);
    QVERIFY(offered.contains(QStringLiteral("Mi&nimize")));

    // Both points lie a pixel or two inside the frame, where a sizeable window starts a resize.
    // With a frame of 310 by 230 the corner is (308, 228).
    const QPoint corner(sub->width() - 2, sub->height() - 2);
    const QPoint leftEdge(1, sub->height() / 2);
    if (gesture == QLatin1String("drag the corner") || gesture == QLatin1String("drag the left edge")) {
        const QPoint at = gesture == QLatin1String("drag the corner") ? corner : leftEdge;
        // Both drags pull outwards, so a window that gave way would grow: 120 by 80 from the
        // corner, 60 to the left from the edge.
        const QPoint by = gesture == QLatin1String("drag the corner") ? QPoint(120, 80) : QPoint(-60, 0);
        // The window picks its operation (resize from which edge, or move) from the hover.
        hover(sub, at);
        // No resize cursor on the frame of a fixed window.
        QCOMPARE(sub->cursor().shape() == Qt::ArrowCursor, keepsSize);
        QTest::mousePress(sub, Qt::LeftButton, {}, at);
        // The window follows the cursor's position, not the event's.
        const QPoint to = sub->mapToGlobal(at + by);
        QCursor::setPos(to);
        QTest::mouseMove(sub, sub->mapFromGlobal(to));
        QTest::mouseRelease(sub, Qt::LeftButton, {}, sub->mapFromGlobal(to));
    } else if (gesture == QLatin1String("double-click the title")) {
        // Half way down the title bar and a third of the way across, away from the ends where its
        // icon and buttons usually are.
        const QPoint title(sub->width() / 3, sub->contentsMargins().top() / 2);
        hover(sub, title);
        QTest::mouseDClick(sub, Qt::LeftButton, {}, title);
    } else if (gesture == QLatin1String("maximise by code")) {
        // Goes round the missing button: showMaximized works on a window whatever its buttons are.
        sub->showMaximized();
    } else {
        // When the active sub-window is maximised, QMdiArea by default maximises the next one to
        // be activated. A fixed window must not take that state over.
        TForm *other = mdiChild(QStringLiteral("Outra"), 0, 0);
        other->Show();
        other->frame()->showMaximized();
        m_window->mdiArea()->setActiveSubWindow(sub);
    }
    // Lets a correction that is queued rather than made at once take effect before the size is
    // read.
    QCoreApplication::processEvents();

    // One condition serves both kinds: a fixed window must keep its size and not be maximised, and
    // a sizeable one must break that.
    QCOMPARE(sub->size() == before.size() && !sub->isMaximized(), keepsSize);
    if (keepsSize)
        QCOMPARE(form->size(), QSize(300, 200));
}

void TestHostWindow::fixedFrameMinimisesAndRestores()
{
    TForm *form = mdiChild(QStringLiteral("Tela"), 200, 150);
    form->setBorderStyle(TForm::bsSingle);
    form->Show();
    QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(form->frame());
    const QRect before = sub->geometry();

    form->setWindowState(TForm::wsMinimized);
    QVERIFY(sub->isMinimized());
    // The minimised frame must really shrink, not just carry the state.
    QVERIFY(sub->height() < before.height());
    form->setWindowState(TForm::wsNormal);
    QCoreApplication::processEvents();
    // The whole geometry is compared, so the window must return to its old place as well as its
    // old size.
    QCOMPARE(sub->geometry(), before);
    QCOMPARE(form->WindowState(), TForm::wsNormal);
}

void TestHostWindow::closingSkipsTheExitCheckOfTheControlLeft_data()
{
    QTest::addColumn<int>("action"); // -1: the form leaves its default
    QTest::addColumn<bool>("wholeHost"); // the host's window closed, or the screen's alone
    QTest::addColumn<bool>("formStays");

    // The three outcomes of a close are tried on the whole host and on the screen alone, since the
    // two ways of closing start from different windows.
    QTest::newRow("quit, screen freed") << int(kdr::caFree) << true << false;
    QTest::newRow("quit, screen minimised by default") << -1 << true << true;
    QTest::newRow("quit, screen hidden") << int(kdr::caHide) << true << true;
    QTest::newRow("screen closed and freed") << int(kdr::caFree) << false << false;
    QTest::newRow("screen closed, minimised by default") << -1 << false << true;
    QTest::newRow("screen closed and hidden") << int(kdr::caHide) << false << true;
}

// A box holding a date its check refuses, with the focus in it, when the user quits: the box
// is not being left for another control, so the check (and its message) does not run again
// over a screen on its way out.
void TestHostWindow::closingSkipsTheExitCheckOfTheControlLeft()
{
    QFETCH(int, action);
    QFETCH(bool, wholeHost);
    QFETCH(bool, formStays);
    QPointer<TForm> form = mdiChild(QStringLiteral("Tela"), 10, 10);
    auto *date = new kdr::TEdit(form);
    date->setGeometry(10, 10, 100, 22);
    auto *other = new kdr::TEdit(form);
    other->setGeometry(10, 40, 100, 22);
    int checks = 0;
    // Acts like a form's own check: one message, then EAbort, which adds no message of its own. It
    // refuses whatever the box holds, so the count alone tells how often it ran.
    date->OnExit.set([&](QObject *) {
        ++checks;
        kdr::Interaction::current().showError(QStringLiteral("\"30/12/1899\" não é uma data válida."));
        throw kdr::EAbort();
    });
    if (action >= 0)
        form->OnClose.set([action](QObject *, kdr::TCloseAction *a) { *a = kdr::TCloseAction(action); });
    form->Show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    date->setText(QStringLiteral("31/02/2026"));
    date->setFocus(Qt::OtherFocusReason);
    QVERIFY(date->hasFocus());
    // Leaving it for another control still checks it.
    other->setFocus(Qt::TabFocusReason);
    QCOMPARE(checks, 1);
    // The refused exit sends the focus back, so the box has it when the closing starts. Without
    // that there would be no exit to skip.
    QVERIFY(date->hasFocus());
    // Drops the message of the exit just made, so that what is found later comes from the closing.
    m_interaction.errors.clear();

    if (wholeHost)
        QVERIFY(m_window->close());
    else
        form->frame()->close();
    // A freed screen has to be really gone before the checks, as its destruction could also move
    // the focus out of the box.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(m_interaction.errors, QStringList());
    // Still the one check from before the closing.
    QCOMPARE(checks, 1);
    QCOMPARE(!form.isNull(), formStays);
}

// The window as the host shows it, on whatever screen this run has (the default one, or the
// sizes and scale factors the extra runs of tests/host/CMakeLists.txt give).
void TestHostWindow::opensInsideTheScreen()
{
    // init opened its window with plain show; this case needs a new one that goes through
    // showInPlace.
    m_window.reset(new HostWindow);
    // The form host still points to the window just destroyed, so the new one is registered before
    // a form is shown.
    kdr::Application()->setFormHost([w = m_window.get()](TForm *f) { w->placeForm(f); });
    m_window->showInPlace();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCoreApplication::processEvents();
    const QRect screen = available();
    // frameGeometry includes the border and title bar drawn by the window manager, which geometry
    // leaves out.
    QVERIFY2(screen.contains(m_window->frameGeometry()),
             qPrintable(QStringLiteral("window %1,%2 %3x%4 on a screen of %5x%6")
                            .arg(m_window->frameGeometry().x())
                            .arg(m_window->frameGeometry().y())
                            .arg(m_window->frameGeometry().width())
                            .arg(m_window->frameGeometry().height())
                            .arg(screen.width())
                            .arg(screen.height())));
    // The status bar carries the pick notices: it must be on screen.
    QVERIFY(screen.contains(onScreen(m_window->statusBar())));
    // The default size when it fits, else all the screen has.
    const bool fits = screen.width() >= 1200 + 16 && screen.height() >= 800 + 40;
    // 16 and 40 are room for the frame. An available area of 1280 by 840 takes the default size,
    // while 1280 by 800 is too low and the window must open maximised.
    QCOMPARE(m_window->isMaximized(), !fits);
    if (fits)
        QCOMPARE(m_window->size(), QSize(1200, 800));

    // The screen's place, made for a large display, leaves it where it is only when it fits.
    TForm *form = mdiChild(QStringLiteral("Programação de Serviços"), 599, 220);
    form->Show();
    QCoreApplication::processEvents();
    auto *sub = qobject_cast<QMdiSubWindow *>(form->frame());
    const QRect area = m_window->mdiArea()->viewport()->rect();
    // The title bar alone is required to be in view, since the user drags the screen by it. On a
    // small display the rest may not fit.
    const QRect title(sub->pos(), QSize(sub->width(), sub->contentsMargins().top()));
    QVERIFY2(area.contains(title), qPrintable(QStringLiteral("title at %1,%2 in an area of %3x%4")
                                                  .arg(title.x()).arg(title.y()).arg(area.width()).arg(area.height())));
    if (area.contains(QRect(QPoint(599, 220), sub->size())))
        QCOMPARE(sub->pos(), QPoint(599, 220));

    // A minimised screen lies at the foot of the area, on screen.
    form->setWindowState(TForm::wsMinimized);
    QCoreApplication::processEvents();
    QVERIFY(sub->isMinimized());
    QVERIFY(screen.contains(onScreen(sub)));
}

void TestHostWindow::remembersItsPlace_data()
{
    QTest::addColumn<QVariant>("saved");     // the place in the state file, if any
    QTest::addColumn<bool>("savedMaximised");
    QTest::addColumn<bool>("keptAsSaved");

    const QRect screen = available();
    // Derived from the screen so that it fits wherever the run takes place: on 1920 by 1080 with
    // its origin at zero it is 960 by 540 at (50, 60).
    const QRect inside(screen.x() + 50, screen.y() + 60, screen.width() / 2, screen.height() / 2);
    QTest::newRow("a place on the screen is kept") << QVariant(inside) << false << true;
    QTest::newRow("maximised opens maximised") << QVariant(inside) << true << true;
    QTest::newRow("beyond the right edge comes back")
        << QVariant(inside.translated(screen.width() * 3, 0)) << false << false;
    QTest::newRow("above the top comes back") << QVariant(inside.translated(0, -screen.height())) << false << false;
    QTest::newRow("larger than the screen shrinks")
        << QVariant(QRect(screen.topLeft(), screen.size() * 3)) << false << false;
    // In this row and the next toRect gives an invalid rectangle, so the window has to fall back
    // on its default place.
    QTest::newRow("no place yet") << QVariant() << false << false;
    QTest::newRow("a value that is no place") << QVariant(QStringLiteral("1200x800")) << false << false;
}

// Opens a window from a prepared state file, then moves and closes it and opens another, so both
// reading and writing the place are covered.
void TestHostWindow::remembersItsPlace()
{
    QFETCH(QVariant, saved);
    QFETCH(bool, savedMaximised);
    QFETCH(bool, keptAsSaved);
    // The old window goes before the file is removed and written, so nothing it might save can
    // land on the prepared state.
    m_window.reset();
    QFile::remove(kdr::UserState::path());
    if (saved.isValid())
        kdr::UserState::setValue(QStringLiteral("hostWindow/geometry"), saved);
    kdr::UserState::setValue(QStringLiteral("hostWindow/maximized"), savedMaximised);

    m_window.reset(new HostWindow);
    m_window->showInPlace();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCoreApplication::processEvents();
    QVERIFY(available().contains(m_window->frameGeometry()));
    const QRect screen = available();
    const bool defaultFits = screen.width() >= 1200 + 16 && screen.height() >= 800 + 40;
    // Maximised is right when it was saved so, or when no usable place was saved and the default
    // size does not fit. A saved place off the screen is no reason for it: that one is moved or
    // shrunk.
    QCOMPARE(m_window->isMaximized(), savedMaximised || (!saved.toRect().isValid() && !defaultFits));
    // normalGeometry is the place the window has when not maximised, so the maximised row can be
    // compared in the same way.
    if (keptAsSaved)
        QCOMPARE(m_window->normalGeometry(), saved.toRect());

    // Closing writes the place the window is at; the next window opens there.
    if (m_window->isMaximized())
        m_window->showNormal();
    // The return from maximised has to be complete, or it could override the geometry set next.
    QCoreApplication::processEvents();
    // A third of the screen, but no less than the window's minimum. A smaller request would be
    // enlarged and the saved place would differ from this one.
    const QRect moved(screen.topLeft() + QPoint(30, 40), (screen.size() / 3).expandedTo(m_window->minimumSizeHint()));
    m_window->setGeometry(moved);
    QCoreApplication::processEvents();
    QVERIFY(m_window->close());
    QCOMPARE(kdr::UserState::value(QStringLiteral("hostWindow/geometry")).toRect(), moved);
    QCOMPARE(kdr::UserState::value(QStringLiteral("hostWindow/maximized")).toBool(), false);
    // The argument is built before the old window is deleted, but that one was closed above and
    // has already written its place.
    m_window.reset(new HostWindow);
    m_window->showInPlace();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(m_window->geometry(), moved);
}

void TestHostWindow::screensStayInReach()
{
    TForm *far = mdiChild(QStringLiteral("Longe"), 5000, 4000);
    far->Show();
    auto *sub = qobject_cast<QMdiSubWindow *>(far->frame());
    QWidget *area = m_window->mdiArea()->viewport();
    // The area is far smaller than (5000, 4000), so the form must have been moved. Here the whole
    // frame has to be inside, not just the title.
    QVERIFY(area->rect().contains(sub->geometry()));

    // The host's window grows smaller: the screen follows the area's edge.
    TForm *near = mdiChild(QStringLiteral("Perto"), 500, 400);
    near->Show();
    auto *nearSub = qobject_cast<QMdiSubWindow *>(near->frame());
    // The form was placed for x from 500 to 800, so in a window 520 wide it has to move left to
    // stay inside.
    m_window->resize(520, 420);
    QCoreApplication::processEvents();
    // A second pass, since handling the resize in the first can queue further work.
    QCoreApplication::processEvents();
    QVERIFY(area->rect().contains(nearSub->geometry()));

    // Minimised, the window shrinks further; restored, it comes back inside.
    near->setWindowState(TForm::wsMinimized);
    QCoreApplication::processEvents();
    QVERIFY(area->rect().contains(nearSub->geometry()));
    m_window->resize(420, 380);
    QCoreApplication::processEvents();
    QVERIFY(area->rect().contains(nearSub->geometry()));
    near->setWindowState(TForm::wsNormal);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // After restoring, the title bar is what must be inside the area, as it is enough to drag the
    // window by.
    const QRect title(nearSub->pos(), QSize(nearSub->width(), nearSub->contentsMargins().top()));
    QVERIFY(area->rect().contains(title));
}

void TestHostWindow::windowMenuListsTheOpenScreens()
{
    QMenu *menu = m_window->windowMenu();
    QCOMPARE(m_window->menuBar()->actions().at(1)->text(), QStringLiteral("&Janela"));
    // With no screen open both arrangements are there but disabled.
    QCOMPARE(entries(menu), (QStringList{"&Cascata [off]", "&Lado a lado [off]"}));

    TForm *first = mdiChild(QStringLiteral("Programação"), 10, 10);
    // The caption's ampersand must be doubled in the menu, where a single one would mark a
    // shortcut letter.
    TForm *second = mdiChild(QStringLiteral("Contas & Custos"), 40, 40);
    TForm *hidden = mdiChild(QStringLiteral("Escondida"), 70, 70);
    // With caHide the form lives on but leaves the menu, so the list below has two numbered
    // entries and not three.
    hidden->OnClose.set([](QObject *, kdr::TCloseAction *a) { *a = kdr::caHide; });
    first->Show();
    second->Show();
    hidden->Show();
    hidden->Close();
    QCoreApplication::processEvents();
    // The screen used before the hidden one is active again, not none.
    QCOMPARE(entries(menu),
             (QStringList{"&Cascata", "&Lado a lado", "&1 Programação", "&2 Contas && Custos [x]"}));

    // A minimised screen is one entry away: it comes back at its size, active.
    first->setWindowState(TForm::wsMinimized);
    QCoreApplication::processEvents();
    QAction *back = entry(menu, QStringLiteral("&1 Programação"));
    QVERIFY(back);
    // Choosing the entry has to both restore and activate the screen; activating alone would leave
    // it minimised.
    back->trigger();
    QCoreApplication::processEvents();
    auto *sub = qobject_cast<QMdiSubWindow *>(first->frame());
    QVERIFY(!sub->isMinimized());
    QCOMPARE(m_window->mdiArea()->activeSubWindow(), sub);
    QCOMPARE(first->size(), QSize(300, 200));
    QCOMPARE(entries(menu),
             (QStringList{"&Cascata", "&Lado a lado", "&1 Programação [x]", "&2 Contas && Custos"}));
}

void TestHostWindow::arrangementsKeepFixedSizes_data()
{
    QTest::addColumn<QString>("arrangement");
    QTest::newRow("cascade") << "&Cascata";
    QTest::newRow("tile") << "&Lado a lado";
}

void TestHostWindow::arrangementsKeepFixedSizes()
{
    QFETCH(QString, arrangement);
    TForm *fixed = mdiChild(QStringLiteral("Fixa"), 300, 200);
    // The border is set before Show, so the frame is built as a fixed one from the start.
    fixed->setBorderStyle(TForm::bsSingle);
    TForm *sizeable = mdiChild(QStringLiteral("Livre"), 100, 100);
    fixed->Show();
    sizeable->Show();
    auto *fixedSub = qobject_cast<QMdiSubWindow *>(fixed->frame());
    auto *sizeableSub = qobject_cast<QMdiSubWindow *>(sizeable->frame());
    // Read after both forms are shown, since the frame exists only from then on.
    const QSize fixedFrame = fixedSub->size();
    const QPoint fixedAt = fixedSub->pos();
    const QPoint sizeableAt = sizeableSub->pos();

    // The screens must be open by now: without them the entry is disabled, and trigger does
    // nothing on a disabled action.
    QAction *action = entry(m_window->windowMenu(), arrangement);
    QVERIFY(action);
    action->trigger();
    QCoreApplication::processEvents();
    // Both moved where the arrangement puts them; the fixed one kept its frame's size.
    QVERIFY(fixedSub->pos() != fixedAt || sizeableSub->pos() != sizeableAt);
    QCOMPARE(fixedSub->size(), fixedFrame);
    QCOMPARE(fixed->size(), QSize(300, 200));
}

void TestHostWindow::iconOnTheHostAndItsScreens()
{
    QVERIFY(!HostWindow::icon().isNull());
    QVERIFY(!m_window->windowIcon().isNull());
    TForm *form = mdiChild(QStringLiteral("Tela"), 10, 10);
    form->Show();
    // A sub-window without an icon draws the toolkit's logo in its title bar.
    const QIcon shown = form->frame()->windowIcon();
    QVERIFY(!shown.isNull());
    // QIcon has no comparison of its contents, so both icons are drawn at 16 by 16 and the images
    // compared.
    QCOMPARE(shown.pixmap(16, 16).toImage(), HostWindow::icon().pixmap(16, 16).toImage());
}

void TestHostWindow::aboutShowsTheVersions()
{
    QCOMPARE(m_window->menuBar()->actions().constLast()->text(), QStringLiteral("&Ajuda"));
    const QStringList lines{"kdr-host 0.1.0", "Framework 0.1.0", "Módulo kdr31570, Programação de Serviços: 0.1.0"};
    m_window->setAboutLines(lines);
    // The text ends in the single ellipsis character, not three full stops; entry looks for an
    // exact match.
    QAction *about = entry(m_window->helpMenu(), QStringLiteral("&Sobre o KDR…"));
    QVERIFY(about);
    // The recorded dialog returns at once, so its texts are already in the list when trigger comes
    // back.
    about->trigger();
    QCOMPARE(m_interaction.dialogs.size(), 1);
    QCOMPARE(m_interaction.dialogs.constFirst(),
             (QStringList{"Sobre o KDR", "KDR — Sistema de Programação de Serviços", lines.join(QLatin1Char('\n'))}));
    QVERIFY(!m_interaction.dialogIcons.constFirst().isNull());
}

// Runs under the host's own application object, which puts every event inside the dispatch
// boundary.
int main(int argc, char *argv[])
{
    // The window writes its place when it closes: into this run's own state, not the user's.
    testsupport::usePrivateUserState();
    kdr::DispatchingApplication app(argc, argv);
    // Declared after the application, so it is destroyed first. Widgets must not outlive the
    // application object.
    TestHostWindow test;
    // The result is zero when the whole run passes, and it becomes the exit status.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_hostwindow.moc"
