// The module's texts in the host's language: run once per language (the first argument), since
// the module's library entry reads the language when the library is loaded. English comes
// from the resource module beside the library; Portuguese, and any language without one, from
// the module's own definition.
#include "components/tmessagetable.h"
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
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace kdr;

namespace {

QString g_language;

bool english() { return g_language.startsWith(QLatin1String("en")); }

// Keys of a message table's lines ("Key|text").
QStringList keysOf(const QStringList &lines)
{
    QStringList keys;
    for (const QString &l : lines)
        keys << l.section(QLatin1Char('|'), 0, 0);
    return keys;
}

QJsonObject componentIn(const QJsonArray &list, const QString &name)
{
    for (const QJsonValue &v : list) {
        const QJsonObject c = v.toObject();
        if (c.value(QLatin1String("name")).toString() == name)
            return c;
        const QJsonObject inner = componentIn(c.value(QLatin1String("components")).toArray(), name);
        if (!inner.isEmpty())
            return inner;
    }
    return {};
}

} // namespace

class TestL10n : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        HostContext &ctx = HostContext::current();
        ctx.language = g_language;
        ctx.branch = QStringLiteral("0001");
        ctx.serverAddress = QStringLiteral("127.0.0.1");
        ctx.serverPort = 1; // nothing listens: the screen opens without a server
        ctx.connectTimeoutMs = 300;
        DbSettings db;
        db.path = m_dir.filePath(QStringLiteral("demo.sqlite"));
        ctx.database = db;
        TSharedDb::instance().open(db);

        m_module.setFileName(QStringLiteral(KDR31570_LIBRARY));
        QVERIFY2(m_module.load(), qPrintable(m_module.errorString()));
        auto initialize = reinterpret_cast<void (*)()>(m_module.resolve("Initialize"));
        auto iniProc = reinterpret_cast<void (*)()>(m_module.resolve("IniProc"));
        QVERIFY(initialize && iniProc);
        initialize();
        iniProc();
        for (QWidget *w : QApplication::allWidgets()) {
            if (w->objectName() == QLatin1String("frmProgrServ") || QByteArray(w->metaObject()->className()) == "TfrmProgrServ")
                m_form = qobject_cast<TForm *>(w);
        }
        QVERIFY(m_form);
    }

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
        const QObject *o = component.isEmpty() ? m_form.data() : m_form->component(component);
        QVERIFY(o);
        QTEST(FormReader::readProperty(o, property).toString(), english() ? "inEnglish" : "portuguese");
    }

    void weekdayAndFilterLabels()
    {
        QObject *de = m_form->component(QStringLiteral("dteDe"));
        const QStringList days = FormReader::readProperty(de, QStringLiteral("NomeSemana")).toStringList();
        QCOMPARE(days.size(), 7);
        QCOMPARE(days.at(5), english() ? QStringLiteral("Friday") : QStringLiteral("Sexta"));
        const QStringList labels =
            FormReader::readProperty(m_form->component(QStringLiteral("rpddPadrao")), QStringLiteral("FilterLabels"))
                .toStringList();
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
        const QJsonObject doc = QJsonDocument::fromJson(own.readAll()).object();
        QStringList ownLines;
        for (const QJsonValue &v : componentIn(doc.value(QLatin1String("components")).toArray(), QStringLiteral("msgPadrao"))
                 .value(QLatin1String("properties")).toObject().value(QLatin1String("Messages")).toArray())
            ownLines << v.toString();
        QCOMPARE(ownLines.size(), 17);
        const auto *table = qobject_cast<TMessageTable *>(m_form->component(QStringLiteral("msgPadrao")));
        QVERIFY(table);
        QCOMPARE(keysOf(table->Messages()), keysOf(ownLines));
        if (!english()) {
            QCOMPARE(table->Messages(), ownLines);
            return;
        }
        for (int i = 0; i < ownLines.size(); ++i)
            QVERIFY2(table->Messages().at(i) != ownLines.at(i), qPrintable(ownLines.at(i) + QLatin1String(" left as it was")));
    }

    // A refused filter speaks the host's language.
    void refusalMessage()
    {
        ScriptedInteraction user;
        auto *lista = qobject_cast<TRadioButton *>(m_form->component(QStringLiteral("rdbLProgr")));
        QVERIFY(lista);
        lista->click();
        qobject_cast<QLineEdit *>(m_form->component(QStringLiteral("dteDe")))->clear();
        auto *button = qobject_cast<QAbstractButton *>(m_form->component(QStringLiteral("btnProgr")));
        QVERIFY(button && button->isEnabled());
        button->click();
        QCOMPARE(user.lastError(), english() ? QStringLiteral("Period must be given.")
                                             : QStringLiteral("Período deve ser informado."));
    }

    // A filters file is data: the README's file means the same in every language, and what the
    // run says is in the host's language.
    void headlessRun_data()
    {
        QTest::addColumn<QByteArray>("filters");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("portuguese");
        QTest::addColumn<QString>("inEnglish");
        QTest::newRow("the README's filters")
            << QByteArray(R"({"filial": "0001", "de": "2026-11-01", "ate": "2026-12-31", "companhias": "todas",
                             "situacoes": ["Pendente", "Cancelado"], "programacoes": "todas"})")
            << 0 << "" << "";
        QTest::newRow("situations by stored code")
            << QByteArray(R"({"de": "2026-11-01", "ate": "2026-12-31", "situacoes": ["G"]})") << 0 << "" << "";
        QTest::newRow("a refused filter")
            << QByteArray(R"({"de": "2026-12-31", "ate": "2026-11-01", "situacoes": ["Mapa Gerado"]})") << 2
            << "Arquivo de filtros '%1', \"de\": Data Inicial deve ser menor que a Data Final."
            << "Filters file '%1', \"de\": Start date must be earlier than the end date.";
        QTest::newRow("a malformed date") << QByteArray(R"({"de": "2026-11-01 garbage"})") << 1
                                          << "Arquivo de filtros '%1': \"de\" deve ser uma data AAAA-MM-DD"
                                          << "Filters file '%1': \"de\" must be a date YYYY-MM-DD";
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
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(filters);
        f.close();
        QByteArray message(4096, '\0');
        QCOMPARE(run("KDR31501", QFile::encodeName(path).constData(),
                     QFile::encodeName(m_dir.filePath(QStringLiteral("saida.csv"))).constData(), message.data(),
                     int(message.size())),
                 status);
        const QString said = QString::fromUtf8(message.constData());
        QFETCH(QString, portuguese);
        QFETCH(QString, inEnglish);
        if (status == 0) {
            QVERIFY2(said.isEmpty(), qPrintable(said));
            return;
        }
        QVERIFY2(said.startsWith((english() ? inEnglish : portuguese).arg(path)), qPrintable(said));
    }

private:
    QTemporaryDir m_dir;
    QLibrary m_module;
    QPointer<TForm> m_form;
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() < 2 || args.at(1).startsWith(QLatin1Char('-'))) {
        qCritical("usage: tst_l10n LANGUAGE [test options]");
        return 2;
    }
    g_language = args.takeAt(1);
    TestL10n test;
    return QTest::qExec(&test, args);
}

#include "tst_l10n.moc"
