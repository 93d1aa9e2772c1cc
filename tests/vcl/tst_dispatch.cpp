// The dispatch boundary: what an event handler's exception becomes.
#include "core/exception.h"
#include "support/scriptedinteraction.h"
#include "vcl/application.h"
#include "vcl/dispatch.h"
#include "vcl/events.h"

#include <QTest>

#include <stdexcept>

using namespace kdr;

// Checks that calling an event contains whatever its handler throws, and that arguments reach the
// handler. Each table row names a kind of throw and the error texts the user should see; the test
// runs the handler once through the event and compares the texts and the growth of the
// application's exception count. A silent abort must add neither. Calling the handler directly
// must still let the exception out.
class TestDispatch : public QObject
{
    Q_OBJECT

private slots:
    void handlerException_data();
    void handlerException();
    void handlerRunsWithItsArguments();
};

void TestDispatch::handlerException_data()
{
    QTest::addColumn<QString>("thrown"); // none | kdr | abort | std | other
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("handler ends normally") << "none" << QStringList{};
    QTest::newRow("error for the user") << "kdr" << QStringList{"Informe a filial."};
    QTest::newRow("silent abort") << "abort" << QStringList{};
    QTest::newRow("standard exception") << "std" << QStringList{"falha interna"};
    QTest::newRow("anything else") << "other" << QStringList{"Erro inesperado."};
}

void TestDispatch::handlerException()
{
    QFETCH(QString, thrown);
    QFETCH(QStringList, shown);

    ScriptedInteraction user;
    // The count is static and carries over between rows, so only its growth is compared.
    const int countBefore = TApplication::exceptionCount();
    bool after = false;
    TNotifyEvent event;
    event.set([&](QObject *) {
        if (thrown == QLatin1String("kdr"))
            throw Exception(QStringLiteral("Informe a filial."));
        if (thrown == QLatin1String("abort"))
            throw EAbort();
        if (thrown == QLatin1String("std"))
            throw std::runtime_error("falha interna");
        if (thrown == QLatin1String("other"))
            throw 42;
    });
    event(nullptr); // must not let anything through
    after = true;
    QVERIFY(after);
    QCOMPARE(user.errorTexts(), shown);
    // One shown error means one counted exception, so "abort" expects 0 and "std" expects 1.
    QCOMPARE(TApplication::exceptionCount() - countBefore, int(shown.size()));

    // callDirect is for framework code that handles the exception itself.
    if (thrown == QLatin1String("kdr"))
        QVERIFY_THROWS_EXCEPTION(Exception, event.callDirect(nullptr));
}

void TestDispatch::handlerRunsWithItsArguments()
{
    // The pointer argument lets the handler give an answer back to the caller.
    TEvent<QObject *, bool *> event;
    QVERIFY(!event.assigned());
    bool flag = true;
    QObject sender;
    event(&sender, &flag); // unassigned: nothing happens
    event.set([&](QObject *s, bool *f) {
        QCOMPARE(s, &sender);
        *f = false;
    });
    QVERIFY(event.assigned());
    event(&sender, &flag);
    QVERIFY(!flag);
}

QTEST_MAIN(TestDispatch)
#include "tst_dispatch.moc"
