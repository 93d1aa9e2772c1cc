#pragma once

#include "Cli_kdr31570.h"
#include "Pkg_kdr31570.h"
#include "components/tshareddb.h"
#include "services/dialoginteraction.h"
#include "services/hostcontext.h"
#include "vcl/dataset.h"
#include "support/privatestate.h"
#include "support/scriptedinteraction.h"
#include "vcl/application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

// The screen on the demonstration database, with no application server unless a test starts
// one: the module initialised once per test program, a fresh screen per test.
class ScreenFixture
{
public:
    ScreenFixture()
    {
        static bool ready = false;
        if (!ready) {
            // What windows remember stays out of the user's own state and other tests'.
            testsupport::usePrivateUserState();
            kdr::HostContext::current().database = settings();
            kdr::TSharedDb::instance().open(settings());
            Initialize();
            ready = true;
        }
        kdr::HostContext &ctx = kdr::HostContext::current();
        ctx.branch = QStringLiteral("0001");
        ctx.serverAddress = QStringLiteral("127.0.0.1");
        ctx.serverPort = 1; // nothing listens: the screen opens without a server
        ctx.connectTimeoutMs = 500;
        ctx.callTimeoutMs = 10000;
    }

    ~ScreenFixture() { close(); }

    static kdr::DbSettings settings()
    {
        static QTemporaryDir dir;
        kdr::DbSettings db;
        db.path = dir.filePath(QStringLiteral("demo.sqlite"));
        return db;
    }

    static QString databasePath() { return settings().path; }

    // The shared connection, for the tests' own queries against what the screen shows.
    static QSqlDatabase db() { return kdr::TSharedDb::instance().database(); }

    static QString branchName(const QString &code)
    {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = ?"));
        q.addBindValue(code);
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    }

    // The schedule rows' keys (cdsPrograma), in the order the data set holds them.
    static QStringList keysOf(kdr::TDataSet *ds)
    {
        const int c = ds->columnIndex(QStringLiteral("P.NRPROGSERV||P.CDCIA"));
        QStringList keys;
        for (int r = 0; r < ds->RecordCount(); ++r)
            keys << ds->value(r, c).toString();
        return keys;
    }

    TfrmProgrServ *open()
    {
        IniProc();
        return frmProgrServ;
    }

    void close()
    {
        if (boIdCriado && frmProgrServ) {
            frmProgrServ->Close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        stComp.clear();
        stPrograma.clear();
    }

    // Runs `action` with the host's real dialogs and runs `drive` on each modal window that
    // comes up (closing it 2 s later if `drive` left it open), then puts the scripted user back.
    // False when no window came up within 10 s.
    bool withRealDialogs(const std::function<void()> &action, const std::function<void(QWidget *)> &drive)
    {
        kdr::DialogInteraction dialogs;
        kdr::Interaction::install(&dialogs);
        bool driven = false;
        QPointer<QWidget> last;
        QTimer poll;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog || dialog == last) {
                if (!driven && clock.elapsed() > 10000)
                    poll.stop();
                return;
            }
            driven = true;
            last = dialog;
            const QPointer<QWidget> guard(dialog);
            drive(dialog);
            // Whatever `drive` did, never leave the window open.
            if (guard && guard->isVisible())
                QTimer::singleShot(2000, guard, [guard] { guard->close(); });
        });
        poll.start(50);
        action();
        kdr::Interaction::install(&user);
        return driven;
    }

    kdr::ScriptedInteraction user;
};
