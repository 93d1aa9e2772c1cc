// The module's texts in the host's language: run once per language (the first argument), since
// the module's library entry reads the language when the library is loaded. English comes
// from the resource module beside the library; Portuguese, and any language without one, from
// the module's own definition.
#include "components/tmessagetable.h"
#include "core/translations.h"
#include "hostwindow.h"
#include "services/dialoginteraction.h"
#include "services/packageinfo.h"
#include "support/screentexts.h"
#include "components/tshareddb.h"
#include "forms/formreader.h"
#include "services/hostcontext.h"
#include "support/scriptedinteraction.h"
#include "vcl/application.h"
#include "vcl/stdctrls.h"
#include "vcl/tform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QDialog>
#include <QRegularExpression>
#include <QTimer>
#include <QTemporaryDir>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <algorithm>

#include <sys/stat.h>

using namespace kdr;

namespace {

// Set once in main() before the test object exists. The host context, the installed translations
// and every expectation below follow it.
QString g_language;

// A prefix test, so "en" and "en_US" both count. Every other language, French included, is
// expected to show the module's own Portuguese texts.
bool english() { return g_language.startsWith(QLatin1String("en")); }

// Keys of a message table's lines ("Key|text").
QStringList keysOf(const QStringList &lines)
{
    // Order and duplicates are kept, so comparing two results also compares the order of the
    // lines. Only the part before the first '|' counts: "Key|a|b" gives "Key".
    QStringList keys;
    for (const QString &l : lines)
        keys << l.section(QLatin1Char('|'), 0, 0);
    return keys;
}

// The texts of our catalogue and of the screen's definitions, in Portuguese or in English.
QSet<QString> textsIn(bool inEnglish)
{
    using namespace ScreenTexts;
    const QString src = QStringLiteral(KDR_SOURCE_DIR);
    // The same .ts file serves both languages: its source texts are the Portuguese side, its
    // translations the English one. It is read from the source tree, which must be there when the
    // test runs.
    QSet<QString> texts = catalogue(src + QStringLiteral("/translations/kdr_en.ts"), inEnglish ? Side::Translations : Side::Sources);
    // English has one file of translated screen texts, while the Portuguese ones are spread over
    // the screen's definition and that of the base report form.
    const QStringList definitions =
        inEnglish ? QStringList{QStringLiteral("/screen/l10n/TfrmProgrServ.en.json")}
                  : QStringList{QStringLiteral("/screen/TfrmProgrServ.json"), QStringLiteral("/framework/components/forms/TfrmReportBase.json")};
    for (const QString &d : definitions)
        texts += definitionTexts(src + d);
    return texts;
}

// A text of the other language that this one does not share ("OK", "PDF" are both), as a
// whole-text pattern: a "%1" stands for any value.
QList<QRegularExpression> foreignPatterns()
{
    // What remains after the subtraction belongs to the other language alone: "Branch" stays when
    // running in Portuguese, while "PDF", found in both sets, drops out.
    const QSet<QString> foreign = textsIn(!english()) - textsIn(english());
    QList<QRegularExpression> patterns;
    // A text with almost no fixed letters would become a pattern that matches ordinary sentences.
    // "%1 a %2" loses its placeholders and spaces, leaves "a", one character, and is skipped.
    for (const QString &t : foreign) {
        // Codes and acronyms ("PDF", "KDR31570") read the same in every language, and so
        // does a text that is all values but a word ("%1 a %2").
        if (t.toUpper() == t || QString(t).remove(QRegularExpression(QStringLiteral("%\\d|\\W"))).size() < 3)
            continue;
        // Escaping comes first, or the ".*" put in for a placeholder would be escaped too. It may
        // leave a backslash before the '%', hence the optional one in the next pattern: "Page %1
        // of %2" ends up matching "Page 3 of 7".
        QString p = QRegularExpression::escape(t);
        p.replace(QRegularExpression(QStringLiteral("\\\\?%\\d")), QStringLiteral(".*"));
        // Anchored at both ends, so a foreign word inside a longer text of the right language is
        // not reported.
        patterns.append(QRegularExpression(QLatin1Char('^') + p + QLatin1Char('$')));
    }
    return patterns;
}

// What the user would read in the other language on root, and what is cut.
QStringList problemsOn(QWidget *root)
{
    // Built on the first call and kept for the whole process, which works because the language
    // does not change after main() has set it.
    static const QList<QRegularExpression> foreign = foreignPatterns();
    // A text no catalogue knows yet is caught in English by the letters only Portuguese uses.
    static const QRegularExpression portugueseLetters(QStringLiteral("[ãõçáéíóúâêôà]"),
                                                      QRegularExpression::CaseInsensitiveOption);
    // The list mixes cut captions with texts in the wrong language, so an empty result means that
    // neither was found.
    QStringList problems = ScreenTexts::cutCaptions(root);
    for (const ScreenTexts::Shown &s : ScreenTexts::collect(root)) {
        // This check works in one direction only, since English has no letters of its own that
        // would give it away on a Portuguese screen. The continue keeps one text from being
        // reported twice.
        if (english() && portugueseLetters.match(s.text).hasMatch()) {
            problems << QStringLiteral("%1: '%2' is Portuguese").arg(s.where, s.text);
            continue;
        }
        // The first pattern that matches is enough: one problem per text.
        for (const QRegularExpression &p : foreign) {
            if (p.match(s.text).hasMatch()) {
                problems << QStringLiteral("%1: '%2' is of the other language").arg(s.where, s.text);
                break;
            }
        }
    }
    return problems;
}

// Runs open, which shows a modal window through the real dialogs, looks at that window as it
// is shown and closes it.
QStringList problemsOfModal(const std::function<void()> &open, QString *title = nullptr)
{
    // Stands until the timer has seen a modal window. Without it, an open() that shows nothing
    // would return an empty list and pass as a success.
    QStringList problems = {QStringLiteral("no window came up")};
    QTimer poll;
    poll.setInterval(20);
    // A modal dialog runs its own event loop inside open(), so code after that call would be too
    // late to look at it. The timer fires within that loop, inspects the window and closes it,
    // which lets open() return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // The window may not be up yet at this tick; the next one, 20 ms later, tries again.
        if (!modal || !modal->isVisible())
            return;
        // Stopped before the inspection, so that the result comes from the first window and no
        // later tick overwrites it.
        poll.stop();
        problems = problemsOn(modal);
        // Read while the window is still open, since closing it may destroy it.
        if (title)
            *title = modal->windowTitle();
        // reject() ends a dialog as Cancel would, so nothing is accepted on the screen behind it.
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    });
    // Must run before open(), which does not return while the modal window is up.
    poll.start();
    open();
    return problems;
}

// Depth-first search through the nested "components" arrays, returning the first object of that
// name. A missing name gives an empty object, from which further value() lookups yield empty
// values and not a crash.
QJsonObject componentIn(const QJsonArray &list, const QString &name)
{
    for (const QJsonValue &v : list) {
        const QJsonObject c = v.toObject();
        if (c.value(QLatin1String("name")).toString() == name)
            return c;
        // An object that was found holds at least its "name", so an empty one can only mean that
        // this branch does not have it.
        const QJsonObject inner = componentIn(c.value(QLatin1String("components")).toArray(), name);
        if (!inner.isEmpty())
            return inner;
    }
    return {};
}

} // namespace

// The tests share one loaded module and one open form, and run in the order they are declared.
// What one leaves in the form's fields is still there for the next, so a test sets or clears the
// fields it depends on.
class TestL10n : public QObject
{
    Q_OBJECT

private slots:
    // Fills the host context, installs the translations, then loads the module and opens its
    // screen. The order matters: the context must hold the language before m_module.load(). If a
    // check fails here, Qt Test skips the remaining tests.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        HostContext &ctx = HostContext::current();
        ctx.language = g_language;
        ctx.branch = QStringLiteral("0001");
        ctx.serverAddress = QStringLiteral("127.0.0.1");
        ctx.serverPort = 1; // nothing listens: the screen opens without a server
        // Keeps the connection attempt that is bound to fail from holding up the opening of the
        // screen.
        ctx.connectTimeoutMs = 300;
        DbSettings db;
        db.path = m_dir.filePath(QStringLiteral("demo.sqlite"));
        ctx.database = db;
        ctx.reportsDir = QStringLiteral(KDR_REPORTS_DIR);
        TSharedDb::instance().open(db);
        Translations::install(g_language);
        // Only English has a catalogue to load. Portuguese is the language of the source texts,
        // and other languages fall back to it, so for both of them false is the right answer.
        QCOMPARE(Translations::catalogueLoaded(), english());

        m_module.setFileName(QStringLiteral(KDR31570_LIBRARY));
        QVERIFY2(m_module.load(), qPrintable(m_module.errorString()));
        // resolve() returns an untyped pointer, null when the name is not exported. The cast must
        // agree with the module's real signature, as the compiler cannot check it, and both
        // pointers are verified before either is called.
        auto initialize = reinterpret_cast<void (*)()>(m_module.resolve("Initialize"));
        auto iniProc = reinterpret_cast<void (*)()>(m_module.resolve("IniProc"));
        QVERIFY(initialize && iniProc);
        initialize();
        iniProc();
        // IniProc returns nothing, so the form is looked up among the application's widgets. The
        // class name is compared as text because this test knows the form only through its base,
        // TForm.
        for (QWidget *w : QApplication::allWidgets()) {
            if (w->objectName() == QLatin1String("frmProgrServ") || QByteArray(w->metaObject()->className()) == "TfrmProgrServ")
                m_form = qobject_cast<TForm *>(w);
        }
        // The later tests use m_form without checking it again.
        QVERIFY(m_form);
    }

    // An empty component name stands for the form itself. The last two columns are picked by name
    // in captions(), so renaming one means changing it there too.
    void captions_data()
    {
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("portuguese");
        QTest::addColumn<QString>("inEnglish");
        QTest::newRow("form caption") << "" << "Caption" << "Programação de Serviços" << "Services Schedule";
        QTest::newRow("branch label") << "Label1" << "Caption" << "Filial" << "Branch";
        QTest::newRow("period group box") << "GroupBox1" << "Caption" << "Início Programação" << "Schedule start";
        QTest::newRow("list radio") << "rdbLComp" << "Caption" << "Lista" << "List";
        QTest::newRow("situation check box") << "chkGerado" << "Caption" << "Mapa Gerado" << "Map generated";
        QTest::newRow("lookup title") << "btnComp" << "Title" << "Companhia" << "Company";
        QTest::newRow("lookup empty error") << "btnFilial" << "EmptyError" << "Não há Filial cadastrada."
                                            << "There is no branch registered.";
        QTest::newRow("accessible name of the name box") << "edtNameFilial" << "AccessibleName" << "Nome da filial"
                                                         << "Branch name";
        QTest::newRow("lookup key description") << "rdbLProgr" << "AccessibleDescription" << "F2 abre a pesquisa"
                                                << "F2 opens the search";
        QTest::newRow("picker column") << "qryCompanhiaSGCIA" << "DisplayLabel" << "Sigla" << "Short name";
    }

    void captions()
    {
        QFETCH(QString, component);
        QFETCH(QString, property);
        // component() finds the parts of the form by name, including ones that are not widgets,
        // such as the picker column in the last row.
        const QObject *o = component.isEmpty() ? m_form.data() : m_form->component(component);
        QVERIFY(o);
        // QTEST compares with the column named here and needs the same type on both sides, hence
        // the toString().
        QTEST(FormReader::readProperty(o, property).toString(), english() ? "inEnglish" : "portuguese");
    }

    // Every control of the screen shows its whole caption, and nothing of the other language.
    void screenInTheHostsLanguage()
    {
        m_form->show();
        // Whether a caption is cut depends on the final sizes, so the window has to be on screen
        // before it is examined.
        QVERIFY(QTest::qWaitForWindowExposed(m_form));
        const QStringList problems = problemsOn(m_form);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void hostWindowInTheHostsLanguage()
    {
        HostWindow window;
        window.setObjectName(QStringLiteral("hostWindow"));
        // Code and caption of each screen are read from the library file, the way the host learns
        // them, and not from the form that is already open.
        const PackageInfo info = PackageInfo::readFromFile(QStringLiteral(KDR31570_LIBRARY));
        // The action does nothing: the menu entries are only read here, not launched.
        for (const auto &[code, caption] : info.screens)
            window.addScreen(code, caption, [] {});
        window.setBranch(QStringLiteral("0001"));
        window.setServer(QStringLiteral("127.0.0.1:7031 (local)"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QStringList problems = problemsOn(&window);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // Words of both languages, which the letters alone would not tell apart.
        QStringList menus;
        // The list holds the titles on the menu bar first, then the entries of the Window menu,
        // then those of Help, the same order as in expected.
        for (const QAction *a : window.menuBar()->actions())
            menus << a->text();
        for (QMenu *m : {window.windowMenu(), window.helpMenu()}) {
            for (const QAction *a : m->actions()) {
                // Separators carry no text of interest and would add stray entries to the
                // comparison.
                if (!a->isSeparator())
                    menus << a->text();
            }
        }
        const QStringList expected = english()
                                         ? QStringList{"&Screens", "&Window", "&Help", "&Cascade", "&Tile", "&About KDR…"}
                                         : QStringList{"&Telas", "&Janela", "&Ajuda", "&Cascata", "&Lado a lado",
                                                       "&Sobre o KDR…"};
        // An exact comparison, mnemonics and order included: adding, moving or renaming an entry
        // in these menus means updating both lists.
        QCOMPARE(menus, expected);
        // The module as About names it.
        QCOMPARE(info.caption, english() ? QStringLiteral("Services Schedule") : QStringLiteral("Programação de Serviços"));
        QVERIFY(std::any_of(info.screens.cbegin(), info.screens.cend(), [](const auto &s) {
            return s.second == (english() ? QStringLiteral("Services Schedule") : QStringLiteral("Programação de Serviços"));
        }));
    }

    // The picker, the preview and an error box, each as the real dialogs show them.
    void dialogsInTheHostsLanguage_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("portugueseTitle");
        QTest::addColumn<QString>("englishTitle");
        QTest::newRow("company picker") << "picker" << "Companhia" << "Company";
        QTest::newRow("report preview") << "preview" << "KDR31501 - Programação de Serviços - Detalhada"
                                        << "KDR31501 - Services Schedule - Detailed";
        // Any dialog name other than "picker" and "preview" takes the error box branch of the
        // test.
        QTest::newRow("error box") << "error" << "Erro" << "Error";
    }

    void dialogsInTheHostsLanguage()
    {
        QFETCH(QString, dialog);
        DialogInteraction dialogs;
        // Puts the real dialogs in place for this test. The pointer is to a local object, so it
        // has to be taken out again before the function ends.
        Interaction::install(&dialogs);
        auto *form = m_form.data();
        // Goes through the button's own click(), as a user would, which does nothing on a disabled
        // button. The names must exist on the form, since the cast result is used unchecked.
        const auto click = [form](const char *name) {
            qobject_cast<QAbstractButton *>(form->component(QString::fromLatin1(name)))->click();
        };
        std::function<void()> open;
        // The list option is chosen before the lookup button is clicked, so the picker opens from
        // the state in which a user would reach it.
        if (dialog == QLatin1String("picker")) {
            open = [&] {
                click("rdbLComp");
                click("btnComp");
            };
        } else if (dialog == QLatin1String("preview")) {
            open = [&] {
                click("rdbTComp");
                click("rdbTProgr");
                // Dates are typed day first in both languages: "31/12/2026" can be read in no
                // other order. The start lies before the end, so the period is not refused and the
                // preview can come up.
                qobject_cast<QLineEdit *>(form->component(QStringLiteral("dteDe")))->setText(QStringLiteral("01/12/2026"));
                qobject_cast<QLineEdit *>(form->component(QStringLiteral("dteAte")))->setText(QStringLiteral("31/12/2026"));
                click("btnVisualizar");
            };
        } else {
            // The message is a bare dash, the same in every language, so only the box's own title
            // and buttons are put to the test.
            open = [] { Interaction::current().showError(QStringLiteral("-")); };
        }
        QString title;
        const QStringList problems = problemsOfModal(open, &title);
        // Uninstalled before the checks, because a failing QVERIFY2 returns at once and would
        // leave the installed pointer aimed at a destroyed local.
        Interaction::install(nullptr);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QTEST(title, english() ? "englishTitle" : "portugueseTitle");
    }

    // Qt's own texts come from Qt's catalogue for the host's language; the calendar and
    // numbers follow its locale.
    void qtsOwnTexts()
    {
        // translate() returns the source text when it finds no translation, so "Cancel" is also
        // what a missing catalogue would give. The Portuguese and French runs are the ones that
        // prove a catalogue was loaded. A language other than English and Portuguese is taken to
        // be French.
        const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
        QCOMPARE(cancel, english() ? QStringLiteral("Cancel")
                                   : g_language.startsWith(QLatin1String("pt")) ? QStringLiteral("Cancelar")
                                                                                : QStringLiteral("Annuler"));
        // Grouping and decimal signs swap between the two: 1234.5 with two decimals reads
        // "1,234.50" in English and "1.234,50" in Portuguese. Other languages are not checked.
        if (english() || g_language.startsWith(QLatin1String("pt")))
            QCOMPARE(QLocale().toString(1234.5, 'f', 2), english() ? QStringLiteral("1,234.50") : QStringLiteral("1.234,50"));
    }

    void weekdayAndFilterLabels()
    {
        QObject *de = m_form->component(QStringLiteral("dteDe"));
        const QStringList days = FormReader::readProperty(de, QStringLiteral("NomeSemana")).toStringList();
        QCOMPARE(days.size(), 7);
        // The week starts on Sunday at index 0, which puts Friday at index 5.
        QCOMPARE(days.at(5), english() ? QStringLiteral("Friday") : QStringLiteral("Sexta"));
        const QStringList labels =
            FormReader::readProperty(m_form->component(QStringLiteral("rpddPadrao")), QStringLiteral("FilterLabels"))
                .toStringList();
        // The parameter name and the stored code "P" stay the same in both languages; only the
        // heading and the label after '=' are translated. Just the start of the line is compared,
        // so further codes may follow.
        const QString situations = english() ? QStringLiteral("P_LISTASIT|Statuses|P=Pending")
                                             : QStringLiteral("P_LISTASIT|Situações|P=Pendente");
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [&](const QString &l) { return l.startsWith(situations); }));
    }

    // The screen looks its messages up by key: a translation that drops or renames one would
    // leave the user with an empty message.
    void messageTableKeepsEveryKey()
    {
        QFile own(QStringLiteral(":/kdr31570/TfrmProgrServ.json"));
        QVERIFY(own.open(QIODevice::ReadOnly));
        // A file that does not parse gives an empty object, and then no lines, which the count
        // below catches.
        const QJsonObject doc = QJsonDocument::fromJson(own.readAll()).object();
        QStringList ownLines;
        for (const QJsonValue &v : componentIn(doc.value(QLatin1String("components")).toArray(), QStringLiteral("msgPadrao"))
                 .value(QLatin1String("properties")).toObject().value(QLatin1String("Messages")).toArray())
            ownLines << v.toString();
        // Guards against comparing two empty lists, and has to be raised or lowered when a message
        // is added to or removed from the definition.
        QCOMPARE(ownLines.size(), 17);
        const auto *table = qobject_cast<TMessageTable *>(m_form->component(QStringLiteral("msgPadrao")));
        QVERIFY(table);
        // Equal key lists also mean equal length and order, which the loop at the end relies on
        // when it reads both tables at the same index.
        QCOMPARE(keysOf(table->Messages()), keysOf(ownLines));
        // Without a translation the table must be the module's own definition, word for word.
        if (!english()) {
            QCOMPARE(table->Messages(), ownLines);
            return;
        }
        // Each English line has to differ from its Portuguese one, so a message that reads the
        // same in both languages would fail here.
        for (int i = 0; i < ownLines.size(); ++i)
            QVERIFY2(table->Messages().at(i) != ownLines.at(i), qPrintable(ownLines.at(i) + QLatin1String(" left as it was")));
    }

    // A refused filter speaks the host's language.
    void refusalMessage()
    {
        // Takes the place of the real dialogs while in scope and records the error, so no modal
        // box blocks the test.
        ScriptedInteraction user;
        auto *lista = qobject_cast<TRadioButton *>(m_form->component(QStringLiteral("rdbLProgr")));
        QVERIFY(lista);
        lista->click();
        // The preview test has typed a start date into this shared form, and the period would
        // count as given if it were still there.
        qobject_cast<QLineEdit *>(m_form->component(QStringLiteral("dteDe")))->clear();
        auto *button = qobject_cast<QAbstractButton *>(m_form->component(QStringLiteral("btnProgr")));
        // click() does nothing on a disabled button; without this check the failure would show up
        // later as an empty message.
        QVERIFY(button && button->isEnabled());
        button->click();
        QCOMPARE(user.lastError(), english() ? QStringLiteral("Period must be given.")
                                             : QStringLiteral("Período deve ser informado."));
    }

    // A report page as printed: the report's own texts, the framework's and the screen's filter
    // labels, all in the host's language.
    void reportPageInTheHostsLanguage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("portuguese");
        QTest::addColumn<QStringList>("inEnglish");
        // Texts that all three reports must show. Parts that vary are left out: "Página 1 de"
        // stops before the page total and "Emitido em" before the time.
        const QStringList ptCommon{"Página 1 de", "Emitido em", "Situações"};
        const QStringList enCommon{"Page 1 of", "Printed on", "Statuses"};
        // "registros)" and "records)" are the end of a count in brackets, whose number is left
        // out. "0001" is the branch asked for in the filters file.
        QTest::newRow("KDR31501") << "KDR31501"
                                  << ptCommon + QStringList{"Programação de Serviços - Detalhada", "Situação", "Cliente",
                                                            "Filial 0001", "Total da companhia", "Pendente", "registros)"}
                                  << enCommon + QStringList{"Services Schedule - Detailed", "Status", "Customer",
                                                            "Branch 0001", "Total of company", "Pending", "records)"};
        QTest::newRow("KDR31502") << "KDR31502"
                                  << ptCommon + QStringList{"Resumo por Companhia e Situação", "Programações", "Valor (R$)",
                                                            "Companhia", "Cancelado"}
                                  << enCommon + QStringList{"Summary by Company and Status", "Schedules", "Amount (R$)",
                                                            "Company", "Cancelled"};
        QTest::newRow("KDR31503") << "KDR31503"
                                  << ptCommon + QStringList{"Cadastro de Filiais e Companhias", "Razão social", "Primeira",
                                                            "Total da filial"}
                                  << enCommon + QStringList{"Branches and Companies", "Abbr.", "Company name", "First",
                                                            "Total of branch"};
    }

    void reportPageInTheHostsLanguage()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, portuguese);
        QFETCH(QStringList, inEnglish);
        using Run = int (*)(const char *, const char *, const char *, char *, int);
        // Takes the report code, the filters file, the output file, and a buffer with its size for
        // the message; returns 0 on success. The type must match the exported function, which the
        // compiler cannot check.
        auto run = reinterpret_cast<Run>(m_module.resolve("RunHeadlessReport"));
        QVERIFY(run);
        const QString filters = m_dir.filePath(QStringLiteral("pagina.json"));
        QFile f(filters);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Keys and values stay Portuguese whatever the language of the run; only the printed page
        // is expected to change.
        f.write(R"({"filial": "0001", "de": "2026-11-01", "ate": "2026-12-31", "companhias": "todas",
                   "situacoes": ["Pendente", "Cancelado"], "programacoes": "todas"})");
        f.close();
        const QString pdf = m_dir.filePath(code + QStringLiteral(".pdf"));
        QByteArray message(4096, '\0');
        // The temporary byte arrays live until the end of the full expression, so their
        // constData() pointers stay valid throughout the call.
        QCOMPARE(run(code.toLatin1().constData(), QFile::encodeName(filters).constData(), QFile::encodeName(pdf).constData(),
                     message.data(), int(message.size())),
                 0);
        QProcess text;
        // "-l 1" stops after the first page and "-" sends the text to standard output.
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
        QVERIFY2(text.waitForFinished(30000) && text.exitCode() == 0, "pdftotext (poppler-utils) must be installed");
        // Runs of spaces and line breaks become single spaces, so a phrase that the layout splits
        // over two lines is still found.
        const QString page = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        const QStringList &wanted = english() ? inEnglish : portuguese;
        const QStringList &other = english() ? portuguese : inEnglish;
        for (const QString &t : wanted)
            QVERIFY2(page.contains(t), qPrintable(QStringLiteral("'%1' missing from: %2").arg(t, page.left(1500))));
        for (const QString &t : other) {
            // A text listed for both languages is wanted here, so finding it is no sign of the
            // other one.
            if (!wanted.contains(t))
                QVERIFY2(!page.contains(t), qPrintable(QStringLiteral("'%1' of the other language on: %2").arg(t, page.left(1500))));
        }
    }

    // A filters file is data: the README's file means the same in every language, and what the
    // run says is in the host's language.
    void headlessRun_data()
    {
        // The expected status separates the outcomes: 0 for a run that worked, 2 for filters that
        // can be read but break a rule of the screen, 1 for a file or value that cannot be used at
        // all.
        QTest::addColumn<QByteArray>("filters");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("portuguese");
        QTest::addColumn<QString>("inEnglish");
        QTest::newRow("the README's filters")
            << QByteArray(R"({"filial": "0001", "de": "2026-11-01", "ate": "2026-12-31", "companhias": "todas",
                             "situacoes": ["Pendente", "Cancelado"], "programacoes": "todas"})")
            << 0 << "" << "";
        // Leaves out the branch, companies and schedules, which must still run, and names the
        // situation by its code instead of its label.
        QTest::newRow("situations by stored code")
            << QByteArray(R"({"de": "2026-11-01", "ate": "2026-12-31", "situacoes": ["G"]})") << 0 << "" << "";
        // Both dates are well formed, but 31 December comes after 1 November, so the rule about
        // their order refuses them.
        QTest::newRow("a refused filter")
            << QByteArray(R"({"de": "2026-12-31", "ate": "2026-11-01", "situacoes": ["Mapa Gerado"]})") << 2
            << "Arquivo de filtros '%1', \"de\": Data Inicial deve ser menor que a Data Final."
            << "Filters file '%1', \"de\": Start date must be earlier than the end date.";
        // Starts with a valid date, so this passes only if the whole value is checked and not just
        // its first ten characters.
        QTest::newRow("a malformed date") << QByteArray(R"({"de": "2026-11-01 garbage"})") << 1
                                          << "Arquivo de filtros '%1': \"de\" deve ser uma data AAAA-MM-DD"
                                          << "Filters file '%1': \"de\" must be a date YYYY-MM-DD";
        // 2026 is not a leap year, so 29 February has the right form but is no real day, and gets
        // a message of its own.
        QTest::newRow("a day that does not exist")
            << QByteArray(R"({"de": "2026-02-29"})") << 1
            << "Arquivo de filtros '%1': \"de\" está na forma AAAA-MM-DD, mas esse dia não existe"
            << "Filters file '%1': \"de\" is in the form YYYY-MM-DD, but that day does not exist";
        // Written to by nobody: made instead of the file, and refused without waiting on it.
        QTest::newRow("a named pipe") << QByteArray("fifo") << 1
                                      << "%1 (arquivo de filtros) não é um arquivo comum, é um pipe (FIFO)"
                                      << "%1 (filters file) is not a regular file, it is a pipe (FIFO)";
    }

    void headlessRun()
    {
        QFETCH(QByteArray, filters);
        QFETCH(int, status);
        using Run = int (*)(const char *, const char *, const char *, char *, int);
        auto run = reinterpret_cast<Run>(m_module.resolve("RunHeadlessReport"));
        QVERIFY(run);
        HostContext::current().reportsDir = QStringLiteral(KDR_REPORTS_DIR);
        const QString path = m_dir.filePath(QStringLiteral("filtros.json"));
        // The rows share one path. A leftover file would make mkfifo fail, and a leftover pipe
        // would block the open for writing, as nobody reads from it.
        QFile::remove(path);
        // "fifo" is a marker for this test and not the content of a file.
        if (filters == "fifo") {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(filters);
            f.close();
        }
        // Filled with zeros, so the buffer reads as an empty string if the run writes nothing to
        // it.
        QByteArray message(4096, '\0');
        QCOMPARE(run("KDR31501", QFile::encodeName(path).constData(),
                     QFile::encodeName(m_dir.filePath(QStringLiteral("saida.csv"))).constData(), message.data(),
                     int(message.size())),
                 status);
        // Passing the plain pointer makes the conversion stop at the first zero byte and not take
        // in all 4096.
        const QString said = QString::fromUtf8(message.constData());
        QFETCH(QString, portuguese);
        QFETCH(QString, inEnglish);
        // A successful run has to be silent, so the expected texts of those rows are empty.
        if (status == 0) {
            QVERIFY2(said.isEmpty(), qPrintable(said));
            return;
        }
        // The path takes the place of "%1". Only the beginning is compared, so the module may add
        // details after it.
        QVERIFY2(said.startsWith((english() ? inEnglish : portuguese).arg(path)), qPrintable(said));
    }

private:
    // Holds the database, the filters files and the reports written by the runs; removed together
    // with the test object.
    QTemporaryDir m_dir;
    // A member, so that the later tests can resolve further functions from the library. Destroying
    // a QLibrary does not unload it.
    QLibrary m_module;
    // Does not own the form, and turns null should the form be destroyed.
    QPointer<TForm> m_form;
};

// Written out in place of QTEST_MAIN because the language has to be taken from the arguments
// before Qt Test sees them.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    // A first argument that starts with '-' is a test option, which means the language was left
    // out.
    if (args.size() < 2 || args.at(1).startsWith(QLatin1Char('-'))) {
        qCritical("usage: tst_l10n LANGUAGE [test options]");
        return 2;
    }
    // takeAt() also removes the language: "tst_l10n en -v2" leaves "tst_l10n -v2", the program
    // name and options that qExec expects.
    g_language = args.takeAt(1);
    TestL10n test;
    return QTest::qExec(&test, args);
}

#include "tst_l10n.moc"
