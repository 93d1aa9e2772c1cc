/*
 * Opens the screen once and checks that its branch is filled in and named, without errors, at the
 * expected size.
 */
#include "screenfixture.h"

#include "components/tdatebox.h"
#include "vcl/stdctrls.h"
#include "vcl/tmaskedit.h"

class TestScreenSmoke : public QObject
{
    Q_OBJECT
private slots:
    void opensWithBranchNamed()
    {
        ScreenFixture f;
        TfrmProgrServ *s = f.open();
        // On a null screen the test returns here, before the lines below use it.
        QVERIFY(s);
        QVERIFY(boIdCriado);
        QCOMPARE(s->edtCodFilial->text(), QStringLiteral("0001"));
        QVERIFY(!s->edtNameFilial->text().isEmpty());
        QVERIFY2(f.user.errors().isEmpty(), qPrintable(f.user.errorTexts().join(QLatin1Char('\n'))));
        QCOMPARE(s->width(), 343);
        QCOMPARE(s->height(), 334);
    }
};

QTEST_MAIN(TestScreenSmoke)
#include "tst_screensmoke.moc"
