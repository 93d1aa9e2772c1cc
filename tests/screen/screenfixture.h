#pragma once

#include "Cli_kdr31570.h"
#include "Pkg_kdr31570.h"
#include "components/tshareddb.h"
#include "services/hostcontext.h"
#include "support/scriptedinteraction.h"
#include "vcl/application.h"

#include <QTemporaryDir>
#include <QTest>

// The screen on the demonstration database, with no application server unless a test starts
// one: the module initialised once per test program, a fresh screen per test.
class ScreenFixture
{
public:
    ScreenFixture()
    {
        static QTemporaryDir dir;
        static bool ready = false;
        if (!ready) {
            kdr::DbSettings db;
            db.path = dir.filePath(QStringLiteral("demo.sqlite"));
            kdr::HostContext::current().database = db;
            kdr::TSharedDb::instance().open(db);
            Initialize();
            ready = true;
        }
        kdr::HostContext &ctx = kdr::HostContext::current();
        ctx.branch = QStringLiteral("0001");
        ctx.serverAddress = QStringLiteral("127.0.0.1");
        ctx.serverPort = 1; // nothing listens: the screen opens without a server
        ctx.connectTimeoutMs = 500;
    }

    ~ScreenFixture() { close(); }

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

    kdr::ScriptedInteraction user;
};
