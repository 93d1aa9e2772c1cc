#include "core/exception.h"
#include "dispatchingapplication.h"
#include "hostwindow.h"
#include "vcl/application.h"
#include "vcl/interaction.h"
#include "vcl/stdctrls.h"
#include "vcl/tform.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTest>

using kdr::HostWindow;
using kdr::TForm;
Q_DECLARE_METATYPE(TForm::TBorderStyle)

namespace {

class CountingInteraction : public kdr::ConsoleInteraction
{
public:
    void showError(const QString &text) override { errors.append(text); }
    QStringList errors;
};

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
    QCursor::setPos(w->mapToGlobal(at));
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// Lets a chosen exception out of its event handler, as a careless handler would.
class Thrower : public QObject
{
public:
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

private:
    std::unique_ptr<HostWindow> m_window;
    CountingInteraction m_interaction;
};

void TestHostWindow::init()
{
    m_interaction.errors.clear();
    kdr::Interaction::install(&m_interaction);
    m_window = std::make_unique<HostWindow>();
    kdr::Application()->setFormHost([w = m_window.get()](TForm *f) { w->placeForm(f); });
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestHostWindow::cleanup()
{
    kdr::Application()->setFormHost({});
    m_window.reset();
    kdr::Interaction::install(nullptr);
}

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
    activated.clear();

    m_window->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(first->frame()));
    QCOMPARE(activated, QStringList{QStringLiteral("Primeira")});
}

void TestHostWindow::closeActionDecidesWhetherFormStays_data()
{
    QTest::addColumn<int>("action"); // -1: the form leaves its default
    QTest::addColumn<bool>("stays");

    QTest::newRow("default action minimises") << -1 << true;
    QTest::newRow("hide") << int(kdr::caHide) << true;
    QTest::newRow("free") << int(kdr::caFree) << false;
}

void TestHostWindow::closeActionDecidesWhetherFormStays()
{
    QFETCH(int, action);
    QFETCH(bool, stays);
    QPointer<TForm> form = mdiChild(QStringLiteral("Tela"), 10, 10);
    if (action >= 0)
        form->OnClose.set([action](QObject *, kdr::TCloseAction *a) { *a = kdr::TCloseAction(action); });
    form->Show();

    form->frame()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(!form.isNull(), stays);
    QCOMPARE(m_window->holdsForms(), stays);
}

void TestHostWindow::closingWindowAsksItsForms_data()
{
    QTest::addColumn<int>("action"); // -1: the form leaves its default
    QTest::addColumn<bool>("hostCloses");
    QTest::addColumn<bool>("formStays");

    QTest::newRow("form freed") << int(kdr::caFree) << true << false;
    QTest::newRow("form minimised by default") << -1 << true << true;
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
    QAction *entry = m_window->addScreen(QStringLiteral("KDR31570"), QStringLiteral("Programação de Serviços"), [&] {
        ++opened;
        if (throws)
            throw kdr::Exception(QStringLiteral("O banco de dados não está aberto."));
    });

    const QList<QAction *> actions = m_window->screensMenu()->actions();
    QCOMPARE(actions.constFirst(), entry);
    QCOMPARE(actions.constLast()->text(), QStringLiteral("Sai&r"));
    QCOMPARE(entry->text(), QStringLiteral("Programação de Serviços (KDR31570)"));

    entry->trigger();
    QCOMPARE(opened, 1);
    QCOMPARE(m_interaction.errors, errors);
}

void TestHostWindow::exceptionOutOfAnEventShownOnce_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("errors");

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
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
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
    for (const QString &g : gestures) {
        QTest::addRow("single, %s", qPrintable(g)) << TForm::bsSingle << g << true;
        QTest::addRow("dialog, %s", qPrintable(g)) << TForm::bsDialog << g << true;
    }
    // A sizeable form still follows its window.
    QTest::newRow("sizeable, drag the corner") << TForm::bsSizeable << gestures.at(0) << false;
    QTest::newRow("sizeable, double-click the title") << TForm::bsSizeable << gestures.at(2) << false;
}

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

    const QPoint corner(sub->width() - 2, sub->height() - 2);
    const QPoint leftEdge(1, sub->height() / 2);
    if (gesture == QLatin1String("drag the corner") || gesture == QLatin1String("drag the left edge")) {
        const QPoint at = gesture == QLatin1String("drag the corner") ? corner : leftEdge;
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
        const QPoint title(sub->width() / 3, sub->contentsMargins().top() / 2);
        hover(sub, title);
        QTest::mouseDClick(sub, Qt::LeftButton, {}, title);
    } else if (gesture == QLatin1String("maximise by code")) {
        sub->showMaximized();
    } else {
        TForm *other = mdiChild(QStringLiteral("Outra"), 0, 0);
        other->Show();
        other->frame()->showMaximized();
        m_window->mdiArea()->setActiveSubWindow(sub);
    }
    QCoreApplication::processEvents();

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
    QVERIFY(sub->height() < before.height());
    form->setWindowState(TForm::wsNormal);
    QCoreApplication::processEvents();
    QCOMPARE(sub->geometry(), before);
    QCOMPARE(form->WindowState(), TForm::wsNormal);
}

void TestHostWindow::closingSkipsTheExitCheckOfTheControlLeft_data()
{
    QTest::addColumn<int>("action"); // -1: the form leaves its default
    QTest::addColumn<bool>("wholeHost"); // the host's window closed, or the screen's alone
    QTest::addColumn<bool>("formStays");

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
    QVERIFY(date->hasFocus());
    m_interaction.errors.clear();

    if (wholeHost)
        QVERIFY(m_window->close());
    else
        form->frame()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(m_interaction.errors, QStringList());
    QCOMPARE(checks, 1);
    QCOMPARE(!form.isNull(), formStays);
}

// Runs under the host's own application object, which puts every event inside the dispatch
// boundary.
int main(int argc, char *argv[])
{
    kdr::DispatchingApplication app(argc, argv);
    TestHostWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_hostwindow.moc"
