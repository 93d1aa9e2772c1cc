// The schedule button of the services-schedule screen, from the click to the painted picker,
// against its floor: the index range query for the same rows read straight from the database
// plus a plain QStandardItemModel filled with them. The screen is the real module, loaded and
// opened as the host opens it, talking to a kdr-appserver the benchmark starts on the same
// database, with the host's real dialogs. Every situation is ticked and every company taken,
// so both read the same rows. Runs take turns and each pair gives one ratio; the first of each
// is left out, so both read a warm database. Goal: within 1.5.
//
//   bench_schedulepick --database PATH [--branch CODE] [--first YYYY-MM-DD] [--last YYYY-MM-DD] [--runs N]
//   bench/picklist/run.sh [runs]      (makes the database once: one year, ~333 000 rows for 0001)

#include "components/tshareddb.h"
#include "db/database.h"
#include "services/dialoginteraction.h"
#include "services/hostcontext.h"

#include "common/indexrange.h"
#include "common/programacaorange.h"
#include "common/serverstart.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kGoal = 1.5;

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "bench_schedulepick: %s\n", qPrintable(message));
    std::exit(1);
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

QString spread(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return QStringLiteral("%1 / %2 / %3").arg(v.first(), 0, 'f', 2).arg(median(v), 0, 'f', 2).arg(v.last(), 0, 'f', 2);
}

bool startServer(QProcess &server, const QString &database, int *port)
{
    QString log;
    *port = kdrbench::startServer(server, QStringLiteral(KDR_APPSERVER_PATH), {QStringLiteral("--database"), database},
                                  QDir::temp().filePath(QStringLiteral("bench_schedulepick-server-%1.log").arg(QCoreApplication::applicationPid())), &log, 20000);
    if (*port == 0)
        std::fprintf(stderr, "the application server did not start:\n%s\n", qPrintable(log));
    return *port != 0;
}

// --- the baseline

struct Baseline
{
    double query = 0;        // ms, context: the range query alone, every value read
    double queryAndFill = 0; // ms: the range query read into a plain model
    double viewPainted = 0;  // ms, context: then a plain table view on it shown and painted
    int rows = 0;
};

QSqlQuery rangeQuery(QSqlDatabase &db, const QVariantList &bounds)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(kdr::bench::programacaoRangeText()))
        fail(query.lastError().text());
    for (const QVariant &v : bounds)
        query.addBindValue(v);
    if (!query.exec())
        fail(query.lastError().text());
    return query;
}

Baseline plainRun(QSqlDatabase &db, const QVariantList &bounds)
{
    Baseline b;
    QElapsedTimer clock;
    clock.start();
    {
        QSqlQuery query = rangeQuery(db, bounds);
        qsizetype chars = 0;
        while (query.next()) {
            for (int c = 0; c < 4; ++c)
                chars += query.value(c).toString().size();
        }
        if (chars == 0)
            fail(QStringLiteral("the range query read nothing"));
    }
    b.query = clock.nsecsElapsed() / 1e6;
    clock.start();
    QStandardItemModel model(0, 4);
    {
        QSqlQuery query = rangeQuery(db, bounds);
        while (query.next()) {
            QList<QStandardItem *> items;
            for (int c = 0; c < 4; ++c)
                items.append(new QStandardItem(query.value(c).toString()));
            model.appendRow(items);
        }
    }
    b.queryAndFill = clock.nsecsElapsed() / 1e6;
    b.rows = model.rowCount();
    QTableView view;
    view.resize(560, 480);
    view.setModel(&model);
    view.setColumnHidden(3, true);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view, 30000))
        fail(QStringLiteral("the plain view was not shown"));
    view.viewport()->repaint();
    b.viewPainted = clock.nsecsElapsed() / 1e6;
    // The model and its items go with this scope, outside the figures.
    return b;
}

// --- the screen

// Watches for the picker: notes when it is being made (the server's answer is in the data set
// by then) and when its list is first painted, then closes it as Esc would.
class PickerWatch : public QObject
{
public:
    QElapsedTimer clock;
    double made = -1;
    double painted = -1;
    int rows = -1;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // The picker's first event comes from its constructor, which adds its first child.
        if (made < 0 && object->isWidgetType() && qobject_cast<QDialog *>(object))
            made = clock.nsecsElapsed() / 1e6;
        if (event->type() == QEvent::Paint && painted < 0 && made >= 0) {
            auto *viewport = qobject_cast<QWidget *>(object);
            auto *view = viewport ? qobject_cast<QTableView *>(viewport->parentWidget()) : nullptr;
            if (view && viewport == view->viewport() && qobject_cast<QDialog *>(view->window())) {
                // After this paint and its flush: the queued call runs once they are done.
                QDialog *dialog = qobject_cast<QDialog *>(view->window());
                QMetaObject::invokeMethod(
                    this,
                    [this, dialog, view] {
                        painted = clock.nsecsElapsed() / 1e6;
                        rows = view->model() ? view->model()->rowCount() : -1;
                        dialog->reject();
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }
};

template<class T>
T *control(QWidget *screen, const char *name)
{
    T *w = screen->findChild<T *>(QString::fromLatin1(name));
    if (!w)
        fail(QStringLiteral("the screen has no %1").arg(QString::fromLatin1(name)));
    return w;
}

struct ScreenRun
{
    double made = 0;
    double painted = 0;
    int rows = 0;
};

ScreenRun screenRun(QWidget *screen)
{
    auto *button = control<QAbstractButton>(screen, "btnProgr");
    PickerWatch watch;
    qApp->installEventFilter(&watch);
    watch.clock.start();
    QTest::mouseClick(button, Qt::LeftButton);
    qApp->removeEventFilter(&watch);
    if (watch.painted < 0)
        fail(QStringLiteral("no picker was painted (is the server answering? %1 ms)").arg(watch.clock.elapsed()));
    return {watch.made, watch.painted, watch.rows};
}

QWidget *openScreen(QLibrary &module)
{
    if (!module.load())
        fail(QStringLiteral("cannot load the module: %1").arg(module.errorString()));
    auto initialize = reinterpret_cast<void (*)()>(module.resolve("Initialize"));
    auto iniProc = reinterpret_cast<void (*)()>(module.resolve("IniProc"));
    if (!initialize || !iniProc)
        fail(QStringLiteral("the module has no Initialize or IniProc"));
    initialize();
    iniProc();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (QByteArray(w->metaObject()->className()) == "TfrmProgrServ")
            return w;
    }
    fail(QStringLiteral("the screen did not open"));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "kdr.*.debug=false\nkdr.*.info=false");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The schedule button to the painted picker, against the range query."));
    parser.addHelpOption();
    const QCommandLineOption databaseOption(QStringLiteral("database"), QStringLiteral("SQLite database."),
                                            QStringLiteral("PATH"));
    const QCommandLineOption branchOption(QStringLiteral("branch"), QStringLiteral("Branch."), QStringLiteral("CODE"),
                                          QStringLiteral("0001"));
    const QCommandLineOption firstOption(QStringLiteral("first"), QStringLiteral("First day (default: the first schedule's)."),
                                         QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption lastOption(QStringLiteral("last"), QStringLiteral("Last day (default: the last schedule's)."),
                                        QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Timed runs of each."), QStringLiteral("N"),
                                        QStringLiteral("5"));
    parser.addOptions({databaseOption, branchOption, firstOption, lastOption, runsOption});
    parser.process(app);
    if (!parser.isSet(databaseOption))
        fail(QStringLiteral("--database PATH is required (bench/picklist/run.sh makes one)"));
    const int runs = std::max(1, parser.value(runsOption).toInt());
    const QString branch = parser.value(branchOption);

    kdr::DbSettings settings;
    settings.path = parser.value(databaseOption);
    QSqlDatabase db = kdr::Database::open(settings, QStringLiteral("baseline"));
    QDate first = QDate::fromString(parser.value(firstOption), Qt::ISODate);
    QDate last = QDate::fromString(parser.value(lastOption), Qt::ISODate);
    if (!first.isValid() || !last.isValid()) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT MIN(DTINICIO), MAX(DTINICIO) FROM PROGSERV")) || !q.next())
            fail(q.lastError().text());
        if (!first.isValid())
            first = QDate::fromString(q.value(0).toString().left(10), Qt::ISODate);
        if (!last.isValid())
            last = QDate::fromString(q.value(1).toString().left(10), Qt::ISODate);
    }
    const QVariantList bounds = kdr::bench::rangeBounds(db, branch, first, last);
    kdr::bench::requireIndexRange("bench_schedulepick", db, kdr::bench::programacaoRangeText(), bounds);

    QProcess server;
    int port = 0;
    if (!startServer(server, settings.path, &port))
        return 1;

    kdr::HostContext &ctx = kdr::HostContext::current();
    ctx.branch = branch;
    ctx.serverAddress = QStringLiteral("127.0.0.1");
    ctx.serverPort = port;
    ctx.callTimeoutMs = 10 * 60 * 1000;
    ctx.database = settings;
    ctx.reportsDir = QStringLiteral(KDR_REPORTS_DIR);
    kdr::TSharedDb::instance().open(settings);
    kdr::DialogInteraction dialogs;
    kdr::Interaction::install(&dialogs);

    QLibrary module(QStringLiteral(KDR31570_LIBRARY));
    QWidget *screen = openScreen(module);
    if (!QTest::qWaitForWindowExposed(screen, 30000))
        fail(QStringLiteral("the screen was not shown"));
    // The filters of the list: the whole period, every situation, every company.
    const QString format = ctx.shortDateFormat;
    control<QLineEdit>(screen, "dteDe")->setText(first.toString(format));
    control<QLineEdit>(screen, "dteAte")->setText(last.toString(format));
    for (const char *name : {"chkPendente", "chkCancelado", "chkGerado"})
        control<QAbstractButton>(screen, name)->setChecked(true);
    QTest::mouseClick(control<QAbstractButton>(screen, "rdbLProgr"), Qt::LeftButton);
    if (!control<QAbstractButton>(screen, "btnProgr")->isEnabled())
        fail(QStringLiteral("the schedule button stayed disabled"));

    // One of each unmeasured first: the database pages are then in memory for both.
    const Baseline warmPlain = plainRun(db, bounds);
    const ScreenRun warmScreen = screenRun(screen);
    if (warmScreen.rows != warmPlain.rows)
        fail(QStringLiteral("the picker shows %1 rows, the range query reads %2").arg(warmScreen.rows).arg(warmPlain.rows));

    QList<double> query, plain, plainView, button, made, shown, ratios;
    for (int i = 0; i < runs; ++i) {
        const Baseline b = plainRun(db, bounds);
        const ScreenRun s = screenRun(screen);
        query << b.query;
        plain << b.queryAndFill;
        plainView << b.viewPainted;
        button << s.painted;
        made << s.made;
        shown << s.painted - s.made;
        ratios << s.painted / b.queryAndFill;
    }
    server.terminate();
    server.waitForFinished(5000);

    std::printf("bench_schedulepick: branch %s, %s..%s, %d rows, %d runs (%s)\n", qPrintable(branch),
                qPrintable(first.toString(Qt::ISODate)), qPrintable(last.toString(Qt::ISODate)), warmPlain.rows, runs,
                qPrintable(settings.path));
    std::printf("  range query + plain model fill (median):     %9.1f ms\n", median(plain));
    std::printf("  button to painted picker (median):           %9.1f ms\n", median(button));
    std::printf("    of which the call, until the picker is made: %7.1f ms\n", median(made));
    std::printf("    of which the picker, made to painted:        %7.1f ms\n", median(shown));
    std::printf("  button / (range query + fill), min / median / max: %s (goal within %.1f) %s\n",
                qPrintable(spread(ratios)), kGoal, median(ratios) <= kGoal ? "ok" : "OVER GOAL");
    std::printf("  context: the range query alone, every value read (median): %.1f ms\n", median(query));
    std::printf("  context: range query + fill + a plain table view painted (median): %.1f ms\n", median(plainView));
    return 0;
}
