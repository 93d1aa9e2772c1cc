#include "core/exception.h"
#include "dispatchingapplication.h"
#include "hostwindow.h"
#include "vcl/application.h"
#include "vcl/interaction.h"
#include "vcl/tform.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTest>

using kdr::HostWindow;
using kdr::TForm;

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

// Runs under the host's own application object, which puts every event inside the dispatch
// boundary.
int main(int argc, char *argv[])
{
    kdr::DispatchingApplication app(argc, argv);
    TestHostWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_hostwindow.moc"
