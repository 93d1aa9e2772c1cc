// Many loads of the module and many openings of the screen leave nothing behind: run under
// the sanitizer build, a leak fails at exit; here the resident memory after the cycles is
// compared with the memory after a warm-up, so what each cycle keeps shows as growth.

#include "components/tshareddb.h"
#include "services/hostcontext.h"
#include "support/scriptedinteraction.h"

#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

qint64 residentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

using Procedure = void (*)();
using Query = int (*)();

// Under AddressSanitizer freed memory waits in quarantine, so resident memory says nothing;
// its leak check at exit does the work there.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kMeasureGrowth = false;
#else
constexpr bool kMeasureGrowth = true;
#endif

int cycles()
{
    const int n = qEnvironmentVariableIntValue("KDR_LIFETIME_CYCLES");
    return n > 0 ? n : 1000;
}

} // namespace

class TestLifetime : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        kdr::DbSettings db;
        db.path = m_dir.filePath(QStringLiteral("demo.sqlite"));
        kdr::HostContext &ctx = kdr::HostContext::current();
        ctx.database = db;
        ctx.branch = QStringLiteral("0001");
        ctx.serverAddress = QStringLiteral("127.0.0.1");
        ctx.serverPort = 1; // nothing listens: each screen's connection fails at once
        ctx.connectTimeoutMs = 200;
        kdr::TSharedDb::instance().open(db);
    }

    void moduleLoadAndUnload()
    {
        auto cycle = [] {
            QLibrary lib(QStringLiteral(KDR_MODULE_PATH));
            QVERIFY2(lib.load(), qPrintable(lib.errorString()));
            auto init = reinterpret_cast<Procedure>(lib.resolve("Initialize"));
            auto fini = reinterpret_cast<Procedure>(lib.resolve("Finalize"));
            QVERIFY(init && fini);
            init();
            fini();
            QVERIFY(lib.unload() || lib.isLoaded()); // a library Qt's type system still uses stays mapped
        };
        for (int i = 0; i < 50; ++i)
            cycle();
        const qint64 before = residentKiB();
        for (int i = 0; i < cycles(); ++i)
            cycle();
        const qint64 growth = residentKiB() - before;
        qInfo("module load/unload: %d cycles, resident memory grew by %lld KiB", cycles(), growth);
        if (kMeasureGrowth)
            QVERIFY2(growth < 8 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(growth)));
    }

    void screenOpenAndClose()
    {
        kdr::ScriptedInteraction user;
        QLibrary lib(QStringLiteral(KDR_MODULE_PATH));
        QVERIFY2(lib.load(), qPrintable(lib.errorString()));
        auto init = reinterpret_cast<Procedure>(lib.resolve("Initialize"));
        auto fini = reinterpret_cast<Procedure>(lib.resolve("Finalize"));
        auto iniProc = reinterpret_cast<Procedure>(lib.resolve("IniProc"));
        auto open = reinterpret_cast<Query>(lib.resolve("IsScreenOpen"));
        QVERIFY(init && fini && iniProc && open);
        init();
        auto cycle = [&] {
            iniProc();
            QVERIFY(open());
            QWidget *screen = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (QByteArray(w->metaObject()->className()) == "TfrmProgrServ" && w->isVisible())
                    screen = w;
            QVERIFY(screen);
            screen->close();
            // As the event loop would between two launches.
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!open());
        };
        for (int i = 0; i < 50; ++i)
            cycle();
        const qint64 before = residentKiB();
        for (int i = 0; i < cycles(); ++i) {
            cycle();
            if (qEnvironmentVariableIsSet("KDR_LIFETIME_TRACE") && i % 250 == 0)
                fprintf(stderr, "cycle %d: %lld KiB, %d top-level widgets\n", i, residentKiB(),
                        int(QApplication::topLevelWidgets().size()));
        }
        const qint64 growth = residentKiB() - before;
        fini();
        qInfo("screen open/close: %d cycles, resident memory grew by %lld KiB", cycles(), growth);
        if (kMeasureGrowth)
            QVERIFY2(growth < 8 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(growth)));
        QVERIFY(user.errors().isEmpty());
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestLifetime)
#include "tst_lifetime.moc"
