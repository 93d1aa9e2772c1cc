/*
 * Checks BusyAnimation by what a user would notice: a layer found by its object name, and the wait
 * cursor. start() and stop() are static and nest, so a start left open would carry over from one
 * test function into the next; cleanup() runs after each function and drains what a failed check
 * left behind. The tests pair the two calls and look at the layer and the override cursor in
 * between.
 */
#include "pickers/busyanimation.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QTest>
#include <QWidget>

using kdr::BusyAnimation;

namespace {

// Null when w has no layer. Direct children only, so a layer on a nested widget is not taken for
// one on w.
QWidget *overlayOver(const QWidget &w)
{
    return w.findChild<QWidget *>(QStringLiteral("kdrBusyOverlay"), Qt::FindDirectChildrenOnly);
}

bool waitCursorOn()
{
    const QCursor *c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

// Counts paints of the busy layer that happen with no event loop running.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("kdrBusyOverlay"))
            ++paints;
        // False passes the event on, so counting a paint does not swallow it.
        return false;
    }
};

} // namespace

class TestBusyAnimation : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void nestedCallsBalance();
    void coversTheWidgetAndFollowsItsSize();
    void paintsBeforeReturning();
    void widgetDiesWhileBusy();
    void noWidgetAndNoActiveWindow();
    void unknownKindFallsBackToSpinner();
};

void TestBusyAnimation::cleanup()
{
    // A failed check must not leave the next test busy.
    while (BusyAnimation::isActive())
        BusyAnimation::stop();
}

void TestBusyAnimation::nestedCallsBalance()
{
    QWidget w;
    w.resize(300, 200);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    BusyAnimation::start(&w, BusyAnimation::Spinner);
    QWidget *first = overlayOver(w);
    QVERIFY(first && first->isVisible());
    QVERIFY(waitCursorOn());

    // A second start while the first is open: one stop must leave both layer and cursor, and the
    // next one removes them.
    BusyAnimation::start(&w, BusyAnimation::Spinner);
    QCOMPARE(overlayOver(w), first); // no second layer stacked on the first
    BusyAnimation::stop();
    QVERIFY(overlayOver(w) && overlayOver(w)->isVisible());
    QVERIFY(waitCursorOn());

    BusyAnimation::stop();
    QVERIFY(!overlayOver(w));
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(!BusyAnimation::isActive());

    BusyAnimation::stop(); // one stop too many is harmless and leaves nothing behind
    QVERIFY(!QGuiApplication::overrideCursor());
    // Had the extra stop pushed the nesting below zero, this start would only bring it back level
    // and show no layer.
    BusyAnimation::start(&w, BusyAnimation::Spinner);
    QVERIFY(overlayOver(w));
    BusyAnimation::stop();
    QVERIFY(!overlayOver(w));
}

void TestBusyAnimation::coversTheWidgetAndFollowsItsSize()
{
    QWidget w;
    w.resize(300, 200);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *sibling = new QWidget(&w); // a later child must not end up above the layer
    sibling->setGeometry(10, 10, 50, 50);
    sibling->show();

    BusyAnimation::start(&w, BusyAnimation::Spinner);
    QWidget *overlay = overlayOver(w);
    QVERIFY(overlay);
    QCOMPARE(overlay->geometry(), w.rect());
    // Point (30, 30) lies inside the sibling, which spans 10 to 59 both ways, so finding the
    // overlay there proves it is on top.
    QCOMPARE(w.childAt(30, 30), overlay);

    w.resize(420, 260);
    QTRY_COMPARE(overlay->geometry(), w.rect());
    BusyAnimation::stop();
}

void TestBusyAnimation::paintsBeforeReturning()
{
    QWidget w;
    w.resize(300, 200);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    PaintCounter counter;
    qApp->installEventFilter(&counter);

    BusyAnimation::start(&w, BusyAnimation::Spinner);
    const int paintsOnStart = counter.paints; // read before any event loop can run
    qApp->removeEventFilter(&counter);
    BusyAnimation::stop();

    // Checked last because a failed QVERIFY returns at once and would skip removing the filter and
    // the stop.
    QVERIFY(paintsOnStart > 0);
}

void TestBusyAnimation::widgetDiesWhileBusy()
{
    auto *w = new QWidget;
    w->resize(200, 100);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    BusyAnimation::start(w, BusyAnimation::Spinner);
    // The guarded pointer turns null once the layer is destroyed along with its parent.
    QPointer<QWidget> overlay = overlayOver(*w);
    QVERIFY(overlay);

    delete w;
    QVERIFY(overlay.isNull());
    // Losing the widget does not end the busy state: the stop() is still owed, and it must restore
    // the cursor.
    QVERIFY(BusyAnimation::isActive());
    BusyAnimation::stop();
    QVERIFY(!BusyAnimation::isActive());
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestBusyAnimation::noWidgetAndNoActiveWindow()
{
    QVERIFY(!QApplication::activeWindow());
    BusyAnimation::start(nullptr, BusyAnimation::Spinner);
    QVERIFY(waitCursorOn());
    BusyAnimation::stop();
    QVERIFY(!QGuiApplication::overrideCursor());

    QWidget w;
    w.resize(200, 100);
    w.show();
    // Waits for active, not merely exposed, since start(nullptr) has to find the active window.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    BusyAnimation::start(nullptr, BusyAnimation::Spinner);
    QVERIFY(overlayOver(w));
    BusyAnimation::stop();
    QVERIFY(!overlayOver(w));
}

void TestBusyAnimation::unknownKindFallsBackToSpinner()
{
    QWidget w;
    w.resize(200, 100);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    BusyAnimation::start(&w, 42);
    QVERIFY(overlayOver(w) && overlayOver(w)->isVisible());
    BusyAnimation::stop();
}

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestBusyAnimation)
#include "tst_busyanimation.moc"
