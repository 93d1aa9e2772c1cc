/*
 * Works out what one run uses by laying three sources over each other: built-in defaults, then the
 * INI file, then the command-line options, so the later source wins. fromArguments drives this: it
 * parses the options, has settingsFor pick and read the file, and applies the options to the
 * resulting object. Values that have a rule are checked as they are read, and a bad one throws an
 * Exception with a Portuguese message, so the caller gets a complete object or none. toContext
 * then copies part of the result into a HostContext.
 */
#include "hostsettings.h"

#include "core/branchcode.h"
#include "core/dateformat.h"
#include "core/exception.h"
#include "core/hostport.h"
#include "core/inifile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStandardPaths>

namespace kdr {

namespace {

const QString moduleFileName = QStringLiteral("libkdr31570.so");

// The command line is read before the application object exists (so --help and a bad value
// work without a display); the executable's folder then comes from the kernel.
QString appDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // canonicalPath follows the link and drops the file name, so both branches give the folder
    // alone; callers put in the slash themselves.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

QString invalid(const QString &source, const QString &value, const QString &fix)
{
    // One arg call with three texts fills the markers in a single pass, so a typed value such as
    // "%3" is shown as typed and not replaced by fix.
    return QStringLiteral("Valor inválido em %1: \"%2\". %3").arg(source, value, fix);
}

// The branch goes through the framework's one branch-code rule, as a typed code does. A
// value from the file is not repeated in the message, as no value of the file is.
QString normaliseBranch(const QString &text, const QString &source, bool fromFile)
{
    const QString code = BranchCode::normalise(text);
    const QString fix = QStringLiteral("Informe o código da filial com até 4 letras ou dígitos, por exemplo 0001.");
    if (code.isNull())
        throw Exception(fromFile ? QStringLiteral("Valor inválido em %1. %2").arg(source, fix)
                                 : invalid(source, text, fix));
    return code;
}

void parseServer(const QString &text, const QString &source, QString *host, int *port)
{
    const std::optional<HostPort> address = splitHostPort(text);
    if (!address || address->host.contains(QLatin1Char(' ')) || address->port == 0)
        throw Exception(invalid(source, text,
                                QStringLiteral("Escreva ENDEREÇO:PORTA com uma porta de 1 a 65535, por exemplo "
                                               "127.0.0.1:7031.")));
    *host = address->host;
    *port = address->port;
}

// Screens read dates back from what their boxes show, so a format that cannot be read back
// is refused here rather than giving wrong periods later.
QString dateFormat(const IniFile &ini, const QString &key, const QString &fallback)
{
    // The fallback goes through the same check as a value from the file, so a default that cannot
    // be read back would throw too.
    const QString value = ini.text(key, fallback);
    const DateFormat format(value);
    if (!format.isValid())
        throw Exception(invalid(ini.source(key), value, format.error()));
    return value;
}

// How CSV files are written: for a spreadsheet in the host's language, or RFC 4180 for programs.
bool csvForm(const IniFile &ini, bool fallback)
{
    // True means RFC 4180, false the spreadsheet form. Case and outer spaces are ignored, so "
    // RFC4180 " gives true. A key that is present but empty matches neither word and throws; a
    // missing key gives fallback.
    const QString key = QStringLiteral("reports/csvForm");
    if (!ini.contains(key))
        return fallback;
    const QString value = ini.text(key, {}).trimmed().toLower();
    if (value == QLatin1String("planilha"))
        return false;
    if (value == QLatin1String("rfc4180"))
        return true;
    throw Exception(QStringLiteral("Valor inválido em %1. Escreva planilha (para abrir numa planilha no idioma do "
                                   "sistema) ou rfc4180 (para outros programas).")
                        .arg(ini.source(key)));
}

// Lays the file over s, which must already hold the defaults: a field's current value is the
// fallback for its key, so a key the file leaves out changes nothing. A bad value throws midway
// with s partly filled; fromFile passes a local object, which is then dropped.
void readFile(const IniFile &ini, HostSettings *s)
{
    if (ini.contains(QStringLiteral("host/branch")))
        s->branch = normaliseBranch(ini.text(QStringLiteral("host/branch"), s->branch),
                                    ini.source(QStringLiteral("host/branch")), true);
    s->serverNamed = ini.contains(QStringLiteral("server/address")) || ini.contains(QStringLiteral("server/port"));
    s->serverAddress = ini.text(QStringLiteral("server/address"), s->serverAddress);
    s->serverPort = ini.number(QStringLiteral("server/port"), s->serverPort, 1, 65535);
    s->connectTimeoutMs = ini.number(QStringLiteral("server/connectTimeoutMs"), s->connectTimeoutMs, 100, 600000);
    s->startLocal = ini.flag(QStringLiteral("server/startLocal"), s->startLocal);
    s->database.read(ini);
    s->reportsDir = ini.path(QStringLiteral("reports/dir"), s->reportsDir);
    s->csvRfc4180 = csvForm(ini, s->csvRfc4180);
    s->shortDateFormat = dateFormat(ini, QStringLiteral("locale/shortDateFormat"), s->shortDateFormat);
    s->language = ini.text(QStringLiteral("locale/language"), s->language);
    s->modules = ini.paths(QStringLiteral("modules/list"), s->modules);
}

// Keeps the parser and its options together, so that later code asks isSet and value with the same
// option objects that were registered. An option given a value name, such as FILE, takes a value;
// one without, such as --verbose, is a plain switch. A new option needs a member here and a place
// in addOptions.
struct CommandLine
{
    QCommandLineParser parser;
    QCommandLineOption settings{QStringLiteral("settings"), QStringLiteral("Arquivo de configuração (INI)."),
                                QStringLiteral("FILE")};
    QCommandLineOption branch{QStringLiteral("branch"), QStringLiteral("Filial de trabalho (por exemplo 0001)."),
                              QStringLiteral("CODE")};
    QCommandLineOption server{QStringLiteral("server"),
                              QStringLiteral("Endereço e porta do servidor de aplicação (127.0.0.1:7031)."),
                              QStringLiteral("HOST:PORT")};
    QCommandLineOption database{QStringLiteral("database"),
                                QStringLiteral("Arquivo do banco SQLite (criado com dados de demonstração se não "
                                               "existir)."),
                                QStringLiteral("PATH")};
    QCommandLineOption open{QStringLiteral("open"), QStringLiteral("Tela a abrir ao iniciar (por exemplo KDR31570)."),
                            QStringLiteral("SCREEN")};
    QCommandLineOption noLocalServer{QStringLiteral("no-local-server"),
                                     QStringLiteral("Não inicia o servidor de aplicação local.")};
    QCommandLineOption report{QStringLiteral("report"),
                              QStringLiteral("Gera o relatório sem abrir janela (com --filters e --out)."),
                              QStringLiteral("CODE")};
    QCommandLineOption filters{QStringLiteral("filters"),
                               QStringLiteral("Arquivo JSON com os filtros do relatório, ou da tela de --open."), QStringLiteral("FILE")};
    QCommandLineOption out{QStringLiteral("out"), QStringLiteral("Arquivo a gravar (.pdf, .xlsx ou .csv)."),
                           QStringLiteral("FILE")};
    QCommandLineOption verbose{QStringLiteral("verbose"),
                               QStringLiteral("Na geração sem janela, o registro vai para a saída de erros em vez "
                                              "do arquivo de registro.")};
    QCommandLineOption csvRfc4180{QStringLiteral("csv-rfc4180"),
                                  QStringLiteral("Grava o CSV na forma RFC 4180, para programas (vírgulas, ponto "
                                                 "decimal, datas ISO), em vez da forma de planilha do idioma.")};
    QCommandLineOption screenshot{QStringLiteral("screenshot"),
                                  QStringLiteral("Grava uma imagem PNG da janela, com a tela de --open aberta, e "
                                                 "termina."),
                                  QStringLiteral("FILE")};

    CommandLine()
    {
        parser.setApplicationDescription(QStringLiteral("Sistema de Programação de Serviços."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOptions({settings, branch, server, database, open, noLocalServer, report, filters, out, verbose,
                           csvRfc4180, screenshot});
    }

    // Uses the parser's parse rather than process, which would print the error and end the program
    // itself; here errors become exceptions for the caller to report. The list must begin with the
    // program name, as the parser skips its first entry. Call it before any isSet or value.
    void parse(const QStringList &arguments)
    {
        if (!parser.parse(arguments)) {
            if (!parser.unknownOptionNames().isEmpty())
                throw Exception(QStringLiteral("Opção desconhecida: %1. Use --help para ver as opções.")
                                    .arg(parser.unknownOptionNames().constFirst()));
            throw Exception(QStringLiteral("Linha de comando incompleta (%1). Use --help para ver as opções.")
                                .arg(parser.errorText()));
        }
        // Options carry all the input, so a bare word, as in "kdr-host my.ini", is refused instead
        // of being ignored.
        if (!parser.positionalArguments().isEmpty())
            throw Exception(QStringLiteral("Argumento não reconhecido: %1. Use --help para ver as opções.")
                                .arg(parser.positionalArguments().constFirst()));
    }
};

// Fills the fields of a run without a window. The options that depend on another one are refused
// when it is absent, so a forgotten --report does not quietly open the window instead. Call it
// before readScreenshot, which looks at the report field.
void readReportRun(const CommandLine &cl, HostSettings *s)
{
    const bool report = cl.parser.isSet(cl.report);
    if (!report && cl.parser.isSet(cl.out))
        throw Exception(QStringLiteral("--out só vale com --report CÓDIGO. Informe o relatório a gerar."));
    if (!report && cl.parser.isSet(cl.verbose))
        throw Exception(QStringLiteral("--verbose só vale com --report CÓDIGO. Informe o relatório a gerar."));
    if (!report && cl.parser.isSet(cl.filters) && !cl.parser.isSet(cl.open))
        throw Exception(QStringLiteral("--filters só vale com --report CÓDIGO ou --open TELA. Informe o relatório a "
                                       "gerar ou a tela a abrir com esses filtros."));
    // Past the checks above, --filters without --report implies that --open was given, so the file
    // belongs to that screen.
    if (!report) {
        if (cl.parser.isSet(cl.filters))
            s->filtersPath = QFileInfo(cl.parser.value(cl.filters)).absoluteFilePath();
        return;
    }
    s->report = cl.parser.value(cl.report).trimmed().toUpper();
    // Tests the trimmed code as well as the options' presence, because --report "" counts as set
    // and would otherwise leave report empty, which readScreenshot takes for a window run.
    if (s->report.isEmpty() || !cl.parser.isSet(cl.filters) || !cl.parser.isSet(cl.out))
        throw Exception(QStringLiteral("Para gerar um relatório sem janela informe --report CÓDIGO, --filters "
                                       "ARQUIVO e --out ARQUIVO."));
    s->filtersPath = QFileInfo(cl.parser.value(cl.filters)).absoluteFilePath();
    // The marker is filled first, then the name is made absolute against the current folder. In
    // /tmp on 5 March 2024, "r-{data}.csv" becomes /tmp/r-2024-03-05.csv. The date is fixed here,
    // so a run that passes midnight keeps the day it started.
    s->outPath = QFileInfo(HostSettings::outPathFor(cl.parser.value(cl.out), QDate::currentDate())).absoluteFilePath();
    s->verbose = cl.parser.isSet(cl.verbose);
}

void readScreenshot(const CommandLine &cl, HostSettings *s)
{
    if (!cl.parser.isSet(cl.screenshot))
        return;
    if (!s->report.isEmpty())
        throw Exception(QStringLiteral("--screenshot grava a janela e não vale com --report. Use uma das duas."));
    s->screenshotPath = QFileInfo(cl.parser.value(cl.screenshot)).absoluteFilePath();
}

// A file named by --settings must exist, while the default one may be missing. In that case the
// defaults are used and settingsPath still tells where the file would be.
HostSettings settingsFor(const CommandLine &cl)
{
    if (cl.parser.isSet(cl.settings)) {
        const QString path = QFileInfo(cl.parser.value(cl.settings)).absoluteFilePath();
        if (!QFileInfo(path).isFile())
            throw Exception(QStringLiteral("O arquivo de configuração %1 não existe. Corrija o caminho em --settings.")
                                .arg(path));
        return HostSettings::fromFile(path);
    }
    const QString path = HostSettings::defaultSettingsPath();
    if (QFileInfo(path).isFile())
        return HostSettings::fromFile(path);
    HostSettings s = HostSettings::defaults();
    s.settingsPath = path;
    return s;
}

} // namespace

// Sets the fields whose defaults must be computed at run time from the user's folders or the
// executable's; the simple ones come from the member initialisers in the struct.
HostSettings HostSettings::defaults()
{
    HostSettings s;
    s.database.path = defaultDatabasePath();
    s.reportsDir = defaultReportsDir();
    s.modules = defaultModules();
    return s;
}

HostSettings HostSettings::fromFile(const QString &path)
{
    HostSettings s = defaults();
    s.settingsPath = path;
    readFile(IniFile(path), &s);
    return s;
}

HostSettings HostSettings::fromArguments(const QStringList &arguments)
{
    CommandLine cl;
    cl.parse(arguments);
    // Answered before any settings file is opened, so help still works when that file has a bad
    // value. The returned object has no computed paths or modules, and only showHelp matters in
    // it. addHelpOption registers both names.
    if (cl.parser.isSet(QStringLiteral("help")) || cl.parser.isSet(QStringLiteral("help-all"))) {
        HostSettings s;
        s.showHelp = true;
        return s;
    }
    HostSettings s = settingsFor(cl);
    // The modules to name come from the settings; the other options do not matter.
    if (cl.parser.isSet(QStringLiteral("version"))) {
        s.showVersion = true;
        return s;
    }
    if (cl.parser.isSet(cl.branch))
        s.branch = normaliseBranch(cl.parser.value(cl.branch), QStringLiteral("--branch"), false);
    if (cl.parser.isSet(cl.server)) {
        parseServer(cl.parser.value(cl.server), QStringLiteral("--server"), &s.serverAddress, &s.serverPort);
        // Set even when the address equals the default. Without --server, the value found from the
        // file stays.
        s.serverNamed = true;
    }
    if (cl.parser.isSet(cl.database)) {
        const QString path = cl.parser.value(cl.database).trimmed();
        if (path.isEmpty())
            throw Exception(invalid(QStringLiteral("--database"), path,
                                    QStringLiteral("Informe o caminho do arquivo do banco de dados.")));
        // Replaces the path alone; whatever else the file set in database is kept.
        s.database.path = QFileInfo(path).absoluteFilePath();
    }
    if (cl.parser.isSet(cl.open))
        s.openScreen = cl.parser.value(cl.open).trimmed().toUpper();
    // This switch and the next work one way: they can override the file in one direction, and
    // leaving them out keeps what the file says.
    if (cl.parser.isSet(cl.noLocalServer))
        s.startLocal = false;
    if (cl.parser.isSet(cl.csvRfc4180))
        s.csvRfc4180 = true;
    // These two go in this order, since readScreenshot detects a clash with --report through the
    // field that readReportRun fills.
    readReportRun(cl, &s);
    readScreenshot(cl, &s);
    return s;
}

QString HostSettings::helpText()
{
    return CommandLine().parser.helpText().replace(QLatin1String("<executable_name>"), QLatin1String("kdr-host"));
}

QString HostSettings::defaultSettingsPath()
{
    // The generic location adds no application or organisation name, so the path is the same
    // before and after the application object exists. The usual result on Linux is
    // ~/.config/kdr/kdr-host.ini.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kdr/kdr-host.ini");
}

QString HostSettings::defaultDatabasePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/kdr/demo.sqlite");
}

QString HostSettings::defaultReportsDir()
{
    // The macro must be a string literal, as it is joined to the slash at compile time. cleanPath
    // folds any ".." by text alone, so the folder need not exist: /opt/kdr/bin with "../reports"
    // would give /opt/kdr/reports.
    return QDir::cleanPath(appDir() + QStringLiteral("/" KDR_REPORTS_FROM_BIN));
}

QStringList HostSettings::defaultModules()
{
    return {QDir::cleanPath(appDir() + QStringLiteral("/" KDR_MODULES_FROM_BIN "/") + moduleFileName)};
}

QString HostSettings::reportLogPath()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // The XDG rules want an absolute path, so an unset, empty or relative value such as "state"
    // falls back to the folder under home. Nothing is created here.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::home().filePath(QStringLiteral(".local/state"));
    return QDir(state).filePath(QStringLiteral("kdr/kdr-host.log"));
}

QString HostSettings::outPathFor(const QString &pattern, const QDate &day)
{
    // Matches a pair of braces with no brace inside. "{}" therefore captures an empty name and
    // throws, a lone brace is kept as text, and "{{data}}" yields the date within one pair of
    // braces.
    static const QRegularExpression placeholder(QStringLiteral("\\{([^{}]*)\\}"));
    QString path;
    qsizetype from = 0;
    for (auto it = placeholder.globalMatch(pattern); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1) != QLatin1String("data"))
            throw Exception(QStringLiteral("--out: o marcador {%1} não existe; use {data} para a data da geração "
                                           "(aaaa-mm-dd).")
                                .arg(m.captured(1)));
        // Copies the text since the last match, then the date. For "r-{data}.csv" the match spans
        // 2 to 8: "r-" and the date are added, from becomes 8, and the return adds ".csv". Offsets
        // stay right because pattern itself is never changed.
        path += pattern.mid(from, m.capturedStart() - from) + day.toString(Qt::ISODate);
        from = m.capturedEnd();
    }
    return path + pattern.mid(from);
}

bool HostSettings::serverIsLocal() const
{
    if (serverAddress.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(serverAddress);
    return !address.isNull() && address.isLoopback();
}

// Fields that steer the run itself, such as modules, startLocal and report, are not passed on. A
// setting added to both structs must also be copied here, or the context keeps its own default.
HostContext HostSettings::toContext() const
{
    HostContext c;
    c.branch = branch;
    c.serverAddress = serverAddress;
    c.serverPort = serverPort;
    c.connectTimeoutMs = connectTimeoutMs;
    c.shortDateFormat = shortDateFormat;
    c.language = language;
    c.reportsDir = reportsDir;
    c.csvRfc4180 = csvRfc4180;
    c.settingsPath = settingsPath;
    c.database = database;
    return c;
}

} // namespace kdr
