/*
 * Checks how HostSettings::fromArguments combines built-in defaults, an ini file and the command
 * line, and which input it refuses. In precedence and rejects a row gives a place for the file,
 * its text and the arguments; parse writes the file, completes the argument list and hands it
 * over. The outcome is then compared as text, either one setting rendered by field() or a fragment
 * of the exception's message. damagedFile goes round parse because it has to write raw bytes. The
 * cases share a temporary home and two settings paths, so initTestCase must redirect the XDG
 * folders first, and init removes both files before each row.
 */
#include "core/exception.h"
#include "hostsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using kdr::HostSettings;

namespace {

// Where the settings text goes for a case.
enum class Place { None, DefaultFile, GivenFile };

// Renders one setting as text, so that a single string column serves rows about numbers, flags,
// paths and lists. A name with no branch here gives a text that no row expects, so a slip in a
// row's field column fails its comparison.
QString field(const HostSettings &s, const QString &name)
{
    if (name == QLatin1String("branch"))
        return s.branch;
    // The address is joined without brackets, so a server given as [::1]:7200 is expected as
    // ::1:7200.
    if (name == QLatin1String("server"))
        return QStringLiteral("%1:%2").arg(s.serverAddress).arg(s.serverPort);
    if (name == QLatin1String("serverNamed"))
        return s.serverNamed ? QStringLiteral("true") : QStringLiteral("false");
    if (name == QLatin1String("connectTimeoutMs"))
        return QString::number(s.connectTimeoutMs);
    if (name == QLatin1String("startLocal"))
        return s.startLocal ? QStringLiteral("true") : QStringLiteral("false");
    if (name == QLatin1String("database"))
        return s.database.driver + QLatin1Char(' ') + s.database.path;
    if (name == QLatin1String("sqliteTuning"))
        return QStringLiteral("%1 KiB %2 MiB").arg(s.database.cacheKiB).arg(s.database.mmapMiB);
    if (name == QLatin1String("csv"))
        return s.csvRfc4180 ? QStringLiteral("rfc4180") : QStringLiteral("planilha");
    if (name == QLatin1String("reports"))
        return s.reportsDir;
    if (name == QLatin1String("locale"))
        return s.shortDateFormat + QLatin1Char(' ') + s.language;
    // Joined in list order, so a row checks the order of the modules as well as their paths.
    if (name == QLatin1String("modules"))
        return s.modules.join(QLatin1Char('|'));
    if (name == QLatin1String("open"))
        return s.openScreen;
    // Empty parts keep their separators: filters without a report or an output file come out with
    // a space on either side.
    if (name == QLatin1String("reportRun"))
        return QStringList{s.report, s.filtersPath, s.outPath}.join(QLatin1Char(' '));
    if (name == QLatin1String("settingsPath"))
        return s.settingsPath;
    return QStringLiteral("unknown field %1").arg(name);
}

} // namespace

// QTest stores column values by metatype, so addColumn and QFETCH need Place declared. The macro
// must stand outside every namespace.
Q_DECLARE_METATYPE(Place)

class TestHostSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // QTest calls the slot with the _data suffix to fill a table, then runs its partner once for
    // each row.
    void precedence_data();
    void precedence();
    void rejects_data();
    void rejects();
    void damagedFile_data();
    void damagedFile();

private:
    HostSettings parse(Place place, const QString &ini, QStringList args);
    QString expand(QString text) const;

    // Deletes the folder and its contents when the test object goes.
    QTemporaryDir m_home;
    // The file passed with --settings. Its folder is $SITE, against which relative paths in that
    // file are expected to resolve.
    QString m_given;
};

void TestHostSettings::initTestCase()
{
    // Keeps the developer's own settings and data out of the cases.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
    m_given = m_home.filePath(QStringLiteral("site/host.ini"));
    // Opening a QFile for writing creates the file but not its folder, and both settings paths are
    // written without a further check for one.
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("site"))));
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("config/kdr"))));
}

// Runs before each row. A default file left by one row would be read by the next row that uses
// Place::None and would change its defaults. Removing a file that is not there does no harm.
void TestHostSettings::init()
{
    QFile::remove(m_given);
    QFile::remove(HostSettings::defaultSettingsPath());
}

// $HOME, $SITE and $APPLIB in expected texts stand for the case's folders.
QString TestHostSettings::expand(QString text) const
{
    // The text is taken by value because replace changes it in place. The library folder is
    // cleaned of its "..": a program in /b/bin gives /b/lib/kdr.
    return text.replace(QLatin1String("$HOME"), m_home.path())
        .replace(QLatin1String("$SITE"), QFileInfo(m_given).absolutePath())
        .replace(QLatin1String("$APPLIB"), QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../lib/kdr"));
}

// Sets up one case and returns the settings read from it. An exception from fromArguments passes
// straight through, which rejects relies on. For GivenFile with no further arguments the list
// handed over is kdr-host, then --settings= with the path.
HostSettings TestHostSettings::parse(Place place, const QString &ini, QStringList args)
{
    const QString path = place == Place::GivenFile ? m_given : HostSettings::defaultSettingsPath();
    if (place != Place::None) {
        // The scope ends before the settings are read: the destructor closes the file and so
        // flushes the text to disk.
        QFile f(path);
        // QVERIFY returns without a value on failure and cannot be used in a method that returns
        // settings, so a failed write ends the run.
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        f.write(ini.toUtf8());
    }
    if (place == Place::GivenFile)
        args.prepend(QStringLiteral("--settings=") + m_given);
    // Put in front after --settings, so that the program's name ends up first in the list.
    args.prepend(QStringLiteral("kdr-host"));
    // Arguments are expanded but the ini text is not, so a row cannot use $HOME or $SITE inside
    // the file.
    for (QString &a : args)
        a = expand(a);
    return HostSettings::fromArguments(args);
}

void TestHostSettings::precedence_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    const auto none = Place::None;
    const auto given = Place::GivenFile;
    QTest::newRow("defaults: branch") << none << QString() << QStringList() << "branch" << "0001";
    QTest::newRow("defaults: server") << none << QString() << QStringList() << "server" << "127.0.0.1:7031";
    QTest::newRow("defaults: local server") << none << QString() << QStringList() << "startLocal" << "true";
    // $HOME/data is the XDG_DATA_HOME set in initTestCase.
    QTest::newRow("defaults: database in the data folder")
        << none << QString() << QStringList() << "database" << "sqlite $HOME/data/kdr/demo.sqlite";
    QTest::newRow("defaults: module beside the host")
        << none << QString() << QStringList() << "modules" << "$APPLIB/libkdr31570.so";
    QTest::newRow("defaults: settings path in the config folder")
        << none << QString() << QStringList() << "settingsPath" << "$HOME/config/kdr/kdr-host.ini";

    QTest::newRow("defaults: SQLite cache and map") << none << QString() << QStringList() << "sqliteTuning"
                                                    << "65536 KiB 1024 MiB";
    // Zero is a valid map size; rejects_data has the negative number that is refused.
    QTest::newRow("SQLite cache and map from file") << given << "[database]\ncacheKiB=4096\nmmapMiB=0\n"
                                                    << QStringList() << "sqliteTuning" << "4096 KiB 0 MiB";
    QTest::newRow("default file is read") << Place::DefaultFile << "[host]\nbranch=SP01\n" << QStringList()
                                          << "branch" << "SP01";
    QTest::newRow("numeric branch from file is padded") << given << "[host]\nbranch=2\n" << QStringList()
                                                        << "branch" << "0002";
    // The letters also come back as capitals.
    QTest::newRow("branch on command line wins") << given << "[host]\nbranch=0002\n"
                                                 << QStringList{"--branch", "sp02"} << "branch" << "SP02";
    // The code box's rule: a short code is padded whether or not it is a number.
    QTest::newRow("short letter branch on command line is padded") << none << QString()
                                                                  << QStringList{"--branch", "sp1"} << "branch" << "0SP1";
    // Spaces go first, then the letters are raised and the code is filled to four characters: " b2
    // " becomes 00B2.
    QTest::newRow("short letter branch from file is padded") << given << "[host]\nbranch= b2 \n" << QStringList()
                                                            << "branch" << "00B2";
    // The file names the address alone, so the port stays at its default, 7031.
    QTest::newRow("quoted value, comments and blank lines")
        << given << "; site settings\n\n[server]\n# the shared server\naddress = \"10.0.0.7\"\n" << QStringList()
        << "server" << "10.0.0.7:7031";
    QTest::newRow("server from file") << given << "[server]\naddress=10.0.0.5\nport=7100\n" << QStringList()
                                      << "server" << "10.0.0.5:7100";
    QTest::newRow("server on command line wins")
        << given << "[server]\naddress=10.0.0.5\nport=7100\n" << QStringList{"--server", "[::1]:7200"} << "server"
        << "::1:7200";
    QTest::newRow("defaults: no server named") << none << QString() << QStringList() << "serverNamed" << "false";
    // The port equals the default and still counts as named: serverNamed tells that a server was
    // given, not that it differs. The next row shows the same for the command line.
    QTest::newRow("port named in file") << given << "[server]\nport=7031\n" << QStringList() << "serverNamed"
                                        << "true";
    QTest::newRow("server named on command line") << given << "[server]\nstartLocal=true\n"
                                                  << QStringList{"--server", "127.0.0.1:7031"} << "serverNamed"
                                                  << "true";
    QTest::newRow("timeout from file") << given << "[server]\nconnectTimeoutMs=2500\n" << QStringList()
                                       << "connectTimeoutMs" << "2500";
    QTest::newRow("local server off in file") << given << "[server]\nstartLocal=false\n" << QStringList()
                                              << "startLocal" << "false";
    QTest::newRow("local server off on command line")
        << given << "[server]\nstartLocal=true\n" << QStringList{"--no-local-server"} << "startLocal" << "false";
    // The driver's name is accepted in mixed case and comes back in small letters.
    QTest::newRow("relative database path is read against the file")
        << given << "[database]\ndriver=SQLite\npath=data/loja.sqlite\n" << QStringList() << "database"
        << "sqlite $SITE/data/loja.sqlite";
    QTest::newRow("database on command line wins")
        << given << "[database]\npath=/srv/kdr/loja.sqlite\n" << QStringList{"--database", "$HOME/outro.sqlite"}
        << "database" << "sqlite $HOME/outro.sqlite";
    QTest::newRow("defaults: CSV for a spreadsheet") << none << QString() << QStringList() << "csv" << "planilha";
    QTest::newRow("CSV for programs from file") << given << "[reports]\ncsvForm=RFC4180\n" << QStringList() << "csv"
                                                << "rfc4180";
    QTest::newRow("CSV for programs on command line wins")
        << given << "[reports]\ncsvForm=planilha\n" << QStringList{"--csv-rfc4180"} << "csv" << "rfc4180";
    QTest::newRow("reports folder from file") << given << "[reports]\ndir=relatorios\n" << QStringList()
                                              << "reports" << "$SITE/relatorios";
    QTest::newRow("locale from file") << given << "[locale]\nshortDateFormat=yyyy-MM-dd\nlanguage=pt_PT\n"
                                      << QStringList() << "locale" << "yyyy-MM-dd pt_PT";
    QTest::newRow("month-first date format") << given << "[locale]\nshortDateFormat=MM/dd/yyyy\n" << QStringList()
                                             << "locale" << "MM/dd/yyyy pt_BR";
    QTest::newRow("two-digit year date format") << given << "[locale]\nshortDateFormat=dd.MM.yy\n" << QStringList()
                                                << "locale" << "dd.MM.yy pt_BR";
    // The list is split at commas and the space after one is dropped. A relative entry is placed
    // in the file's folder, an absolute one is kept.
    QTest::newRow("module list from file")
        << given << "[modules]\nlist=libkdr31570.so, /opt/kdr/libkdr31580.so\n" << QStringList() << "modules"
        << "$SITE/libkdr31570.so|/opt/kdr/libkdr31580.so";
    // An empty value is allowed here and means no modules, not the default one. An empty language
    // is refused in rejects_data.
    QTest::newRow("empty module list loads none") << given << "[modules]\nlist=\n" << QStringList() << "modules"
                                                  << "";
    // The report's code is raised to capitals while the paths keep their case.
    QTest::newRow("report run")
        << none << QString() << QStringList{"--report", "kdr31501", "--filters", "$HOME/f.json", "--out", "$HOME/r.pdf"}
        << "reportRun" << "KDR31501 $HOME/f.json $HOME/r.pdf";
    QTest::newRow("screen to open") << none << QString() << QStringList{"--open", "kdr31570"} << "open"
                                    << "KDR31570";
    QTest::newRow("screen to open with filters")
        << none << QString() << QStringList{"--open", "kdr31570", "--filters", "$HOME/f.json"} << "reportRun"
        << " $HOME/f.json ";
}

void TestHostSettings::precedence()
{
    QFETCH(Place, place);
    QFETCH(QString, ini);
    QFETCH(QStringList, args);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const HostSettings s = parse(place, ini, args);
    // The leading :: is needed because the fetched column is a local variable that hides the
    // function field.
    QCOMPARE(::field(s, field), expand(expected));
}

// The error column holds a fragment of the message, chosen to show the option, the key in the file
// or the reason.
void TestHostSettings::rejects_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");

    const auto none = Place::None;
    const auto given = Place::GivenFile;
    QTest::newRow("port not a number") << none << QString() << QStringList{"--server", "127.0.0.1:abc"}
                                       << "Valor inválido em --server: \"127.0.0.1:abc\"";
    QTest::newRow("server without port") << none << QString() << QStringList{"--server", "localhost"}
                                         << "Valor inválido em --server";
    QTest::newRow("negative SQLite cache") << given << "[database]\ncacheKiB=-1\n" << QStringList() << "cacheKiB";
    QTest::newRow("port zero") << none << QString() << QStringList{"--server", "localhost:0"}
                               << "porta de 1 a 65535";
    QTest::newRow("port out of range in file") << given << "[server]\nport=70000\n" << QStringList()
                                               << "(server/port)";
    // The message must name the key and the accepted values but leave out what was written;
    // rejects looks for this very text.
    QTest::newRow("start flag holding something else") << given << "[server]\nstartLocal=s3cr3t\n" << QStringList()
                                                       << "(server/startLocal). Use true ou false.";
    QTest::newRow("unknown CSV form") << given << "[reports]\ncsvForm=excel\n" << QStringList()
                                      << "(reports/csvForm). Escreva planilha";
    QTest::newRow("empty value in file") << given << "[locale]\nlanguage=\n" << QStringList()
                                         << "(locale/language)";
    QTest::newRow("date format with a month name")
        << given << "[locale]\nshortDateFormat=dd/MMM/yyyy\n" << QStringList()
        << "(locale/shortDateFormat): \"dd/MMM/yyyy\". \"MMM\" não é dia, mês nem ano.";
    QTest::newRow("date format without a year") << given << "[locale]\nshortDateFormat=dd.MM\n" << QStringList()
                                                << "(locale/shortDateFormat): \"dd.MM\". Falta o ano.";
    // Five characters, one more than the four that shorter codes are padded to.
    QTest::newRow("branch too long") << none << QString() << QStringList{"--branch", "12345"}
                                     << "Valor inválido em --branch";
    // The outer quotes only delimit the value, which leaves 0'1. That is short enough, so the
    // apostrophe is what gets it refused.
    QTest::newRow("branch with a quote") << given << "[host]\nbranch=\"0'1\"\n" << QStringList()
                                         << "(host/branch)";
    // A file named on the command line must exist, while a missing default file just leaves the
    // defaults, as precedence_data shows.
    QTest::newRow("settings file missing") << none << QString()
                                           << QStringList{"--settings", "$HOME/nenhum.ini"} << "não existe";
    QTest::newRow("unknown option") << none << QString() << QStringList{"--filial", "0001"}
                                    << "Opção desconhecida: filial";
    QTest::newRow("report without output file")
        << none << QString() << QStringList{"--report", "KDR31501", "--filters", "f.json"} << "--out ARQUIVO";
    QTest::newRow("output file without report") << none << QString() << QStringList{"--out", "r.pdf"}
                                                << "só vale com --report";
    // Filters go with a report or a screen, whereas --out in the row before goes with a report
    // alone.
    QTest::newRow("filters without report or screen") << none << QString() << QStringList{"--filters", "f.json"}
                                                      << "--report CÓDIGO ou --open TELA";
    QTest::newRow("stray argument") << none << QString() << QStringList{"KDR31570"}
                                    << "Argumento não reconhecido: KDR31570";
}

void TestHostSettings::rejects()
{
    QFETCH(Place, place);
    QFETCH(QString, ini);
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    try {
        parse(place, ini, args);
    } catch (const kdr::Exception &e) {
        QVERIFY2(e.message().contains(expand(error)), qPrintable(e.message()));
        // A value of the file may be a secret written in the wrong place.
        QVERIFY2(!e.message().contains(QLatin1String("s3cr3t")), qPrintable(e.message()));
        // Ends the row as passed. Control reaches the QFAIL below only when nothing was thrown.
        return;
    }
    QFAIL("accepted");
}

// A file that is not what a settings file should be is an error naming it, never the defaults.
void TestHostSettings::damagedFile_data()
{
    // Bytes rather than QString, since encoding a text always gives well-formed UTF-8 and the last
    // rows need other contents.
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("error");
    QTest::newRow("cut inside a group name") << QByteArray("[server]\nport=7100\n[data") << "na linha 3";
    QTest::newRow("cut after a key") << QByteArray("[host]\nbranch=0002\n[server]\naddr") << "na linha 4";
    QTest::newRow("quote left open") << QByteArray("[database]\npath=\"/srv/kdr/lo") << "na linha 2";
    // The length is passed because the plain constructor would stop at the first zero byte. The
    // literal is split because E is a hex digit and would be taken into the \x7f escape.
    QTest::newRow("binary") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10) << "não é um arquivo de texto";
    // The byte e3 opens a three-byte sequence in UTF-8, and the letter o cannot continue it.
    QTest::newRow("not UTF-8") << QByteArray("[host]\nbranch=S\xe3o\n") << "não está em UTF-8";
    // 307200 bytes against a limit of 262144. The content is one long comment line, so the size is
    // the only thing to refuse.
    QTest::newRow("far too large") << QByteArray(300 * 1024, '#') << "passa de 256 KiB";
}

void TestHostSettings::damagedFile()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, error);
    // Each row is tried on both paths, since a damaged default file must be refused just like one
    // named by --settings.
    for (const QString &path : {m_given, HostSettings::defaultSettingsPath()}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents);
        // Closed by hand because f is still in scope when the settings are read, and buffered
        // bytes might not be on disk yet.
        f.close();
        QStringList args{QStringLiteral("kdr-host")};
        if (path == m_given)
            args << QStringLiteral("--settings=") + m_given;
        try {
            HostSettings::fromArguments(args);
            QFAIL(qPrintable(QStringLiteral("%1 was accepted").arg(path)));
        } catch (const kdr::Exception &e) {
            // The path must appear in the message, so that the user learns which of the two files
            // to mend.
            QVERIFY2(e.message().contains(path) && e.message().contains(error), qPrintable(e.message()));
        }
        QFile::remove(path);
    }
}

// Creates a QCoreApplication, which applicationDirPath in expand needs, and no display.
QTEST_GUILESS_MAIN(TestHostSettings)
#include "tst_hostsettings.moc"
