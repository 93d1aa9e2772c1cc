// How long the services-schedule screen takes to open: from IniProc, the host's menu entry, until
// the screen is shown with its branch named (the module's load and Initialize, which the host
// does as it starts, are timed apart), on the embedded default (the SQLite
// demonstration database, the report definitions and a local kdr-appserver the benchmark
// starts). The figures are taken in the host's own main window, where forms open in its MDI
// area and are shown once painted into it; the baseline, timed the same way in the same run,
// builds and shows the same controls in plain Qt Widgets there. Each run is a fresh process, so
// it pays what a user's first launch pays (the library load, fonts and style); the runs of the
// screen and of the baseline take turns, and each pair gives one ratio. Goal: within 1.1.
//
//   bench_launch [runs]        (default 7; offscreen unless QT_QPA_PLATFORM says otherwise)
//   bench/launch/run.sh [runs] (both on an X server, Xvfb, and offscreen)

#include "components/tshareddb.h"
#include "hostwindow.h"
#include "services/hostcontext.h"
#include "vcl/tform.h"
#include "vcl/application.h"

#include "../common/serverstart.h"

#include <QApplication>
#include <QBitmap>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kDefaultRuns = 7;

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : (v.size() % 2 ? v.at(v.size() / 2) : (v.at(v.size() / 2 - 1) + v.at(v.size() / 2)) / 2);
}

QString spread(const QList<double> &v)
{
    return QStringLiteral("%1 / %2 / %3")
        .arg(*std::min_element(v.begin(), v.end()), 0, 'f', 2)
        .arg(median(v), 0, 'f', 2)
        .arg(*std::max_element(v.begin(), v.end()), 0, 'f', 2);
}

// --- child side: one launch, its time in milliseconds on standard output

QWidget *shownScreen()
{
    for (QWidget *w : QApplication::allWidgets()) {
        if (QByteArray(w->metaObject()->className()) == "TfrmProgrServ" && w->isVisible())
            return w;
    }
    return nullptr;
}

// The host's own main window, up before any launch, with forms placed in its MDI area as the
// host places them: a user opens the screen from its menu, so the first window, the style and
// the fonts are already set up when IniProc runs.
struct HostFrame
{
    std::unique_ptr<kdr::HostWindow> window;

    ~HostFrame()
    {
        kdr::Application()->setFormHost({});
        kdr::Application()->setMainForm(nullptr);
    }

    bool show()
    {
        window = std::make_unique<kdr::HostWindow>();
        window->setBranch(QStringLiteral("0001"));
        window->setServer(QStringLiteral("127.0.0.1 (local)"));
        window->addScreen(QStringLiteral("KDR31570"), QStringLiteral("Programação de Serviços"), [] {});
        window->resize(1000, 700);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get(), 30000))
            return false;
        // As the host, which shows the hourglass while it starts its server and loads its modules.
        kdr::Screen()->setCursor(kdr::crHourGlass);
        QCoreApplication::processEvents();
        kdr::Screen()->setCursor(kdr::crDefault);
        QCoreApplication::processEvents();
        kdr::Application()->setMainForm(window.get());
        kdr::Application()->setFormHost([w = window.get()](kdr::TForm *form) { w->placeForm(form); });
        return true;
    }
};

// Inside the host's MDI area a form has no window of its own: it is shown once it has been
// painted into the frame's.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QWidget *form) : m_form(form) { form->installEventFilter(this); }
    bool seen() const { return m_seen; }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object == m_form && event->type() == QEvent::Paint)
            m_seen = true;
        return false;
    }

private:
    QWidget *m_form;
    bool m_seen = false;
};

bool g_inHost = false;

// With KDR_BENCH_GRAB=DIR each child saves what it showed there (module.png, plain.png), to
// compare the baseline's look with the screen's; the picture is taken after the clock stops.
void grab(const QString &name)
{
    const QString dir = qEnvironmentVariable("KDR_BENCH_GRAB");
    if (dir.isEmpty())
        return;
    if (QWidget *window = QApplication::activeWindow() ? QApplication::activeWindow() : QApplication::topLevelWidgets().value(0))
        window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Waits until the form is on screen: its first paint in the host, its window exposed alone.
bool waitShown(QWidget *form)
{
    if (!g_inHost)
        return QTest::qWaitForWindowExposed(form, 30000);
    FirstPaint painted(form);
    QDeadlineTimer deadline(30000);
    while (!painted.seen() && !deadline.hasExpired())
        QCoreApplication::processEvents();
    return painted.seen();
}

int launchModule(const QString &database, int port)
{
    HostFrame frame;
    if (g_inHost && !frame.show())
        return 1;
    kdr::HostContext &ctx = kdr::HostContext::current();
    ctx.branch = QStringLiteral("0001");
    ctx.serverAddress = QStringLiteral("127.0.0.1");
    ctx.serverPort = port;
    ctx.reportsDir = QStringLiteral(KDR_REPORTS_DIR); // the screen lists its reports as it opens
    kdr::DbSettings db;
    db.path = database;
    ctx.database = db;
    // The host has its database open before it loads any module.
    kdr::TSharedDb::instance().open(db);

    // The host loads its modules and calls their Initialize as it starts; its menu entry then
    // calls IniProc. In the host's frame the clock starts at the menu entry, and the load is
    // timed apart; a fresh process's first window pays both.
    QElapsedTimer clock, loadClock;
    clock.start();
    loadClock.start();
    QLibrary module(QStringLiteral(KDR31570_LIBRARY));
    module.setLoadHints(QLibrary::ResolveAllSymbolsHint); // as the host's package loader
    if (!module.load()) {
        std::fprintf(stderr, "cannot load the module: %s\n", qPrintable(module.errorString()));
        return 1;
    }
    auto initialize = reinterpret_cast<void (*)()>(module.resolve("Initialize"));
    auto iniProc = reinterpret_cast<void (*)()>(module.resolve("IniProc"));
    if (!initialize || !iniProc)
        return 1;
    initialize();
    const double loadMs = double(loadClock.nsecsElapsed()) / 1e6;
    if (g_inHost)
        clock.start();
    iniProc();
    // IniProc paints nothing itself: the screen is found before its first paint.
    QWidget *screen = shownScreen();
    auto *name = screen ? screen->findChild<QLineEdit *>(QStringLiteral("edtNameFilial")) : nullptr;
    if (!screen || !waitShown(screen)) {
        std::fprintf(stderr, "the screen was not shown\n");
        return 1;
    }
    if (!name || name->text().isEmpty()) {
        std::fprintf(stderr, "the screen did not show the branch's name\n");
        return 1;
    }
    std::printf("%.3f %.3f\n", double(clock.nsecsElapsed()) / 1e6, loadMs);
    grab(QStringLiteral("module"));
    return 0;
}

// The same screen built in plain Qt Widgets from its definitions, without the framework (no
// events, no reading of data, no server): what Qt itself needs to create and first paint these
// controls as the user sees them, with their captions, fonts, colours, states, pictures and
// the texts the screen shows from its data (given, not read): a lookup button is a tool button
// with its glyph, a date box a line edit with its calendar button.
// It is the floor any form reader on Qt Widgets stands on, and the baseline of the goal.
class PlainScreen
{
public:
    explicit PlainScreen(QWidget *form) : m_form(form) {}

    void read(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return;
        const QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
        const QJsonObject props = doc.value(QLatin1String("properties")).toObject();
        if (props.contains(QLatin1String("Caption")))
            m_form->setWindowTitle(props.value(QLatin1String("Caption")).toString());
        if (props.contains(QLatin1String("ClientWidth")))
            m_form->setFixedSize(props.value(QLatin1String("ClientWidth")).toInt(),
                                 props.value(QLatin1String("ClientHeight")).toInt());
        if (props.contains(QLatin1String("Left")))
            m_form->move(props.value(QLatin1String("Left")).toInt(), props.value(QLatin1String("Top")).toInt());
        // A single border: no maximise button, as the screen's window has none.
        if (props.value(QLatin1String("BorderStyle")).toString() == QLatin1String("bsSingle"))
            if (auto *form = qobject_cast<kdr::TForm *>(m_form))
                form->setBorderStyle(kdr::TForm::bsSingle);
        components(doc.value(QLatin1String("components")).toArray(), m_form);
    }

    // What the screen shows from its data, put in as plain Qt would put it: the report names
    // in the report box, the branch's code and name.
    void fill(const QStringList &reports, const QString &branch, const QString &branchName)
    {
        if (auto *box = qobject_cast<QComboBox *>(m_widgets.value(QStringLiteral("cbbReportNames"))))
            box->addItems(reports);
        if (auto *code = qobject_cast<QLineEdit *>(m_widgets.value(QStringLiteral("edtCodFilial"))))
            code->setText(branch);
        if (auto *name = qobject_cast<QLineEdit *>(m_widgets.value(QStringLiteral("edtNameFilial"))))
            name->setText(branchName);
    }

private:
    void components(const QJsonArray &list, QWidget *parent)
    {
        for (const QJsonValue &v : list) {
            const QJsonObject c = v.toObject();
            const QString name = c.value(QLatin1String("name")).toString();
            QWidget *w = m_widgets.value(name);
            if (!w) {
                w = create(c.value(QLatin1String("class")).toString(), parent);
                if (!w)
                    continue;
                m_widgets.insert(name, w);
            }
            apply(w, c.value(QLatin1String("properties")).toObject());
            components(c.value(QLatin1String("components")).toArray(), w);
        }
    }

    static QWidget *create(const QString &cls, QWidget *parent)
    {
        if (cls == QLatin1String("TLabel"))
            return new QLabel(parent);
        if (cls == QLatin1String("TEdit") || cls == QLatin1String("TMaskEdit"))
            return new QLineEdit(parent);
        if (cls == QLatin1String("TDateBox")) {
            auto *edit = new QLineEdit(parent);
            auto *button = new QToolButton(edit);
            button->setObjectName(QStringLiteral("calendar"));
            button->setFocusPolicy(Qt::NoFocus);
            edit->setTextMargins(0, 0, 20, 0);
            return edit;
        }
        if (cls == QLatin1String("TGroupBox"))
            return new QGroupBox(parent);
        if (cls == QLatin1String("TRadioButton"))
            return new QRadioButton(parent);
        if (cls == QLatin1String("TCheckBox"))
            return new QCheckBox(parent);
        if (cls == QLatin1String("TButton"))
            return new QPushButton(parent);
        if (cls == QLatin1String("TLookupButton"))
            return new QToolButton(parent);
        if (cls == QLatin1String("TComboBox"))
            return new QComboBox(parent);
        if (cls == QLatin1String("TPanel") || cls == QLatin1String("TBevel"))
            return new QFrame(parent);
        return nullptr;
    }

    // A picture the definitions name in a module's resources, read from its source file.
    static QPixmap picture(const QString &resource)
    {
        const QString screenPrefix = QStringLiteral(":/kdr31570/");
        if (!resource.startsWith(screenPrefix))
            return {};
        return QPixmap(QStringLiteral(KDR_SCREEN_DIR "/") + resource.mid(screenPrefix.size()));
    }

    // A glyph's lower-left pixel is its background, shown transparent.
    static QPixmap glyph(const QString &resource)
    {
        QPixmap pixmap = picture(resource);
        const QImage image = pixmap.toImage();
        pixmap.setMask(pixmap.createMaskFromColor(image.pixelColor(0, image.height() - 1)));
        return pixmap;
    }

    static QColor colour(const QString &name)
    {
        static const QHash<QString, QColor> table = {
            {QStringLiteral("clInfoBk"), QColor(255, 255, 225)}, {QStringLiteral("clMenu"), QColor(240, 240, 240)},
            {QStringLiteral("clGray"), QColor(128, 128, 128)},   {QStringLiteral("clWindowText"), QColor(0, 0, 0)},
        };
        return table.value(name);
    }

    static void apply(QWidget *w, const QJsonObject &p)
    {
        const QRect g = w->geometry();
        w->setGeometry(p.value(QLatin1String("Left")).toInt(g.x()), p.value(QLatin1String("Top")).toInt(g.y()),
                       p.value(QLatin1String("Width")).toInt(g.width()), p.value(QLatin1String("Height")).toInt(g.height()));
        const QString caption = p.value(QLatin1String("Caption")).toString(p.value(QLatin1String("Text")).toString());
        if (auto *l = qobject_cast<QLabel *>(w))
            l->setText(caption);
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            b->setText(caption);
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setText(caption);
        else if (auto *gb = qobject_cast<QGroupBox *>(w))
            gb->setTitle(caption);
        if (p.contains(QLatin1String("Checked")))
            if (auto *b = qobject_cast<QAbstractButton *>(w))
                b->setChecked(p.value(QLatin1String("Checked")).toBool());
        if (p.contains(QLatin1String("Enabled")))
            w->setEnabled(p.value(QLatin1String("Enabled")).toBool());
        if (p.contains(QLatin1String("Color"))) {
            QPalette palette = w->palette();
            palette.setColor(QPalette::Base, colour(p.value(QLatin1String("Color")).toString()));
            palette.setColor(QPalette::Window, colour(p.value(QLatin1String("Color")).toString()));
            w->setPalette(palette);
            w->setAutoFillBackground(true);
        }
        if (p.contains(QLatin1String("Font"))) {
            const QJsonObject f = p.value(QLatin1String("Font")).toObject();
            QFont font = w->font();
            font.setFamilies({QStringLiteral("Liberation Sans")});
            font.setPixelSize(qMax(1, -f.value(QLatin1String("Height")).toInt(-11) - 1));
            font.setBold(f.value(QLatin1String("Style")).toArray().contains(QLatin1String("fsBold")));
            w->setFont(font);
            if (f.contains(QLatin1String("Color"))) {
                QPalette palette = w->palette();
                palette.setColor(QPalette::WindowText, colour(f.value(QLatin1String("Color")).toString()));
                palette.setColor(QPalette::Text, colour(f.value(QLatin1String("Color")).toString()));
                w->setPalette(palette);
            }
        }
        if (p.contains(QLatin1String("Glyph"))) {
            // The glyph holds the normal and the disabled image side by side.
            const QPixmap images = glyph(p.value(QLatin1String("Glyph")).toString());
            const int parts = qMax(1, p.value(QLatin1String("NumGlyphs")).toInt(1));
            const int width = images.width() / parts;
            QIcon icon(images.copy(0, 0, width, images.height()));
            if (parts > 1)
                icon.addPixmap(images.copy(width, 0, width, images.height()), QIcon::Disabled);
            auto *b = static_cast<QToolButton *>(w);
            b->setIcon(icon);
            b->setIconSize(QSize(width, images.height()));
        }
        if (p.contains(QLatin1String("ButtonBitmap"))) {
            if (auto *b = w->findChild<QToolButton *>(QStringLiteral("calendar"))) {
                b->setIcon(QIcon(picture(p.value(QLatin1String("ButtonBitmap")).toString())));
                const int side = w->height() - 4;
                b->setGeometry(w->width() - side - 2, 2, side, side);
            }
        }
        if (p.value(QLatin1String("Visible")).toBool(true))
            w->show();
        else
            w->hide();
    }

    QWidget *m_form;
    QHash<QString, QWidget *> m_widgets;
};

// The texts the screen shows from its data (its report names, the branch's name), found
// before the clock starts: the baseline shows them without reading them.
struct ShownData
{
    QStringList reports;
    QString branchName;
};

ShownData shownData(const QString &database)
{
    ShownData data;
    const QDir reports(QStringLiteral(KDR_REPORTS_DIR));
    for (const QString &file : reports.entryList({QStringLiteral("KDR315*.json")}, QDir::Files, QDir::Name)) {
        QFile f(reports.filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject def = QJsonDocument::fromJson(f.readAll()).object();
        data.reports << QStringLiteral("%1 - %2").arg(def.value(QLatin1String("code")).toString(),
                                                      def.value(QLatin1String("title")).toString());
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench.shown"));
        db.setDatabaseName(database);
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = '0001'"))
            && query.next())
            data.branchName = query.value(0).toString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench.shown"));
    return data;
}

int launchPlainScreen(const QString &database)
{
    const ShownData data = shownData(database);
    HostFrame frame;
    if (g_inHost && !frame.show())
        return 1;
    QElapsedTimer clock;
    clock.start();
    auto *form = new kdr::TForm; // the host's frame takes it; alone it is freed at exit
    std::unique_ptr<kdr::TForm> owned(g_inHost ? nullptr : form);
    PlainScreen screen(form);
    screen.read(QStringLiteral(KDR_BASE_DEFINITION));
    screen.read(QStringLiteral(KDR_SCREEN_DEFINITION));
    screen.fill(data.reports, QStringLiteral("0001"), data.branchName);
    form->setFormStyle(kdr::TForm::fsMDIChild);
    form->Show();
    if (!waitShown(form))
        return 1;
    std::printf("%.3f\n", double(clock.nsecsElapsed()) / 1e6);
    grab(QStringLiteral("plain"));
    return 0;
}

// With a caption the form pays the first text's font set-up too; shown for context only.
int launchEmptyForm(bool withCaption)
{
    HostFrame frame;
    if (g_inHost && !frame.show())
        return 1;
    QElapsedTimer clock;
    clock.start();
    auto *form = new kdr::TForm;
    std::unique_ptr<kdr::TForm> owned(g_inHost ? nullptr : form);
    form->setWindowTitle(QStringLiteral("Formulário vazio"));
    form->resize(343, 334);
    if (withCaption)
        (new QLabel(QStringLiteral("Programação de Serviços"), form))->move(10, 10);
    form->setFormStyle(kdr::TForm::fsMDIChild);
    form->Show();
    if (!waitShown(form))
        return 1;
    std::printf("%.3f\n", double(clock.nsecsElapsed()) / 1e6);
    return 0;
}

// --- parent side

struct Server
{
    QProcess process;
    int port = 0;
};

bool startServer(Server &server, const QString &database)
{
    QString log;
    server.port = kdrbench::startServer(server.process, QStringLiteral(KDR_APPSERVER_PATH),
                                        {QStringLiteral("--database"), database},
                                        QDir::temp().filePath(QStringLiteral("bench_launch-server-%1.log").arg(QCoreApplication::applicationPid())), &log, 20000);
    if (server.port == 0)
        std::fprintf(stderr, "the application server did not start:\n%s\n", qPrintable(log));
    return server.port != 0;
}

// The child's figures: its time, and for the screen the module's load and Initialize.
QList<double> runChildFigures(const QStringList &args)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        std::fprintf(stderr, "a timed launch failed:\n%s\n", child.readAllStandardError().constData());
        return {-1, -1};
    }
    QList<double> figures;
    for (const QByteArray &field : child.readAllStandardOutput().simplified().split(' '))
        figures << field.toDouble();
    figures << -1 << -1;
    return figures;
}

double runChild(const QStringList &args)
{
    return runChildFigures(args).at(0);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "kdr.*.debug=false\nkdr.*.info=false");
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(2) == QLatin1String("--in-host")) {
        g_inHost = true;
        args.removeAt(2);
    }
    if (args.size() >= 2 && args.at(1) == QLatin1String("--child-module") && args.size() >= 4)
        return launchModule(args.at(2), args.at(3).toInt());
    if (args.size() >= 2 && args.at(1) == QLatin1String("--child-empty"))
        return launchEmptyForm(false);
    if (args.size() >= 3 && args.at(1) == QLatin1String("--child-plain"))
        return launchPlainScreen(args.at(2));
    if (args.size() >= 2 && args.at(1) == QLatin1String("--child-caption"))
        return launchEmptyForm(true);

    const int runs = args.size() >= 2 ? qMax(1, args.at(1).toInt()) : kDefaultRuns;
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("demo.sqlite"));
    {
        kdr::DbSettings db;
        db.path = database;
        kdr::TSharedDb::instance().open(db); // makes the demonstration database
        kdr::TSharedDb::instance().close();
    }
    Server server;
    if (!startServer(server, database))
        return 1;

    const QStringList moduleArgs{QStringLiteral("--child-module"), database, QString::number(server.port)};
    const QStringList emptyArgs{QStringLiteral("--child-empty")};
    const QStringList captionArgs{QStringLiteral("--child-caption")};
    const QStringList plainArgs{QStringLiteral("--child-plain"), database};
    // One of each unmeasured first: the system's caches then hold the libraries and the file.
    runChild(moduleArgs);
    runChild(emptyArgs);
    runChild(plainArgs);
    auto inHost = [](QStringList a) {
        a.insert(1, QStringLiteral("--in-host"));
        return a;
    };
    QList<double> module, empty, caption, hostModule, hostEmpty, hostPlain, hostLoad;
    for (int i = 0; i < runs; ++i) {
        // Interleaved, so a slow moment of the machine touches all alike.
        const double m = runChild(moduleArgs), e = runChild(emptyArgs), c = runChild(captionArgs);
        const QList<double> hostFigures = runChildFigures(inHost(moduleArgs));
        const double hm = hostFigures.at(0), he = runChild(inHost(emptyArgs));
        hostLoad << hostFigures.at(1);
        const double hp = runChild(inHost(plainArgs));
        if (m < 0 || e < 0 || c < 0 || hm < 0 || he < 0 || hp < 0)
            return 1;
        hostPlain << hp;
        module << m;
        empty << e;
        caption << c;
        hostModule << hm;
        hostEmpty << he;
    }
    server.process.terminate();
    server.process.waitForFinished(5000);

    QList<double> ratios, withLoad;
    for (int i = 0; i < runs; ++i) {
        ratios << hostModule.at(i) / hostPlain.at(i);
        withLoad << (hostModule.at(i) + hostLoad.at(i)) / hostPlain.at(i);
    }
    const double goal = 1.1;
    const double ratio = median(ratios);
    std::printf("runs: %d\n", runs);
    std::printf("with the host's frame already shown, as a user launches from its menu:\n");
    std::printf("  the same controls in plain Qt Widgets (median): %8.1f ms\n", median(hostPlain));
    std::printf("  screen shown, branch named (median):           %8.1f ms\n", median(hostModule));
    std::printf("  screen / plain Qt, each run's pair, min / median / max: %s (goal within %.1f) %s\n",
                qPrintable(spread(ratios)), goal, ratio <= goal ? "ok" : "OVER GOAL");
    std::printf("  context: the module's load and Initialize, done by the host as it starts (median): %.2f ms;\n"
                "           counted in, screen / plain Qt would be %s\n",
                median(hostLoad), qPrintable(spread(withLoad)));
    std::printf("  context: an empty form shown (median): %.1f ms; the screen is %.2f of it\n", median(hostEmpty),
                median(hostModule) / median(hostEmpty));
    std::printf("first window of a fresh process (context: pays the window system, style and fonts):\n");
    std::printf("  empty form shown (median):           %8.1f ms\n", median(empty));
    std::printf("  form with one caption shown (median):%8.1f ms (the first text's fonts)\n", median(caption));
    std::printf("  screen shown, branch named (median): %8.1f ms\n", median(module));
    return 0;
}
