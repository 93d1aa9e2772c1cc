/*
 * Checks the text a report prints for its filters. Each case gives a TReportDialog its
 * FilterLabels lines, fills a TParams and compares the label and value pairs that filtersOf
 * returns. Plain values, dates and code lists need only the dialog; picked keys also need the data
 * sets that PickedFixture builds on a form, since their text comes from the rows there. The date
 * format lives in the shared HostContext, so the cases that print dates set it before they ask for
 * the filters.
 */
#include "components/treportdialog.h"
#include "core/exception.h"
#include "core/selectiontext.h"
#include "services/hostcontext.h"
#include "vcl/tclientdataset.h"
#include "vcl/tdatasource.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace kdr;

namespace {

// Builds the JSON a client data set loads: fields, then rows. A row is a bare array without names,
// so its values must follow the order of fields.
QJsonObject table(const QStringList &fields, const QList<QStringList> &rows)
{
    QJsonArray f, r;
    for (const QString &name : fields)
        f.append(QJsonObject{{"name", name}, {"type", "string"}, {"size", 120}});
    for (const QStringList &row : rows)
        r.append(QJsonArray::fromStringList(row));
    return QJsonObject{{"fields", f}, {"rows", r}};
}

QString code(int i)
{
    // Pads to four digits with zeros: 7 gives "0007". A longer number is not cut.
    return QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
}

// A form holding the pickers' data sets and the dialog, as the screen does.
struct PickedFixture
{
    // Declared first because the initializers below pass its address as parent. As parent it also
    // deletes them, so the raw pointers need no delete.
    QObject form;
    TClientDataSet *companies = new TClientDataSet(&form);
    TDataSource *companySource = new TDataSource(&form);
    TClientDataSet *schedules = new TClientDataSet(&form);
    TReportDialog *dialog = new TReportDialog(&form);

    explicit PickedFixture(int companyCount, const QString &name)
    {
        QList<QStringList> rows;
        // For i = 2 and the name "Transportes %1" the row is 0002, CIA2, Transportes 2.
        for (int i = 1; i <= companyCount; ++i)
            rows.append({code(i), QStringLiteral("CIA%1").arg(i), name.arg(i)});
        companies->setData(table({"CDCIA", "SGCIA", "NMCIA"}, rows));
        // The @source options in FilterLabels use these object names. The companies are reached
        // through their data source, the schedules directly by the data set's name, so both kinds
        // of source are covered.
        companySource->setObjectName(QStringLiteral("dtsCompanhia"));
        companySource->setDataSet(companies);
        schedules->setObjectName(QStringLiteral("cdsPrograma"));
        // The third column joins schedule number and company code: 0000000317 and 0005 give the
        // key 00000003170005.
        schedules->setData(table({"NRPROGSERV", "SGCIA", "P.NRPROGSERV||P.CDCIA"},
                                 {{"0000000317", "CARGO", "00000003170005"}, {"0000000318", "TRANS", "00000003180001"}}));
        // Here @key names this field object and not a column. FieldName links it to the column,
        // whose own name contains the | that separates the parts of a label line.
        auto *key = new TStringField(&form);
        key->setObjectName(QStringLiteral("cdsProgramaPNRPROGSERVPCDCIA"));
        key->setFieldName(QStringLiteral("P.NRPROGSERV||P.CDCIA"));
        key->setSize(120);
        key->setDataSet(schedules);
        // A line holds the parameter, its label and then options. @item is the short text of a
        // picked row and @long the fuller one, with columns in braces; @one and @many word the
        // count, with %n for the number.
        dialog->setProperty("FilterLabels",
                            QStringList{"P_CDCIA|Companhias|@source=dtsCompanhia|@key=CDCIA|@item={SGCIA}|"
                                        "@long={SGCIA} - {NMCIA}|@one=%n escolhida|@many=%n escolhidas",
                                        "P_PROGR|Programações|@source=cdsPrograma|@key=cdsProgramaPNRPROGSERVPCDCIA|"
                                        "@item={NRPROGSERV} ({SGCIA})|@one=%n escolhida|@many=%n escolhidas",
                                        "P_CDCIA1|Companhia|@source=dtsCompanhia|@key=CDCIA|@item={CDCIA} - {NMCIA}"});
    }
};

} // namespace

// The filters block of a printed report: how each bound parameter is named and shown.
class TestReportDialog : public QObject
{
    Q_OBJECT
private slots:
    void filtersOf_data()
    {
        QTest::addColumn<QString>("labelLine");
        QTest::addColumn<QVariant>("value"); // a double is set as a date
        QTest::addColumn<QString>("shown");  // empty: the parameter is left out

        // The codes stand between underscores: "_P_C_" holds P and C, which this line names
        // Pendente and Cancelado.
        const QString situations = QStringLiteral("P_LISTASIT|Situações|P=Pendente|C=Cancelado|G=Mapa Gerado");
        QTest::newRow("situation codes by name") << situations << QVariant(QStringLiteral("_P_C_")) << "Pendente, Cancelado";
        QTest::newRow("one situation") << situations << QVariant(QStringLiteral("_G_")) << "Mapa Gerado";
        QTest::newRow("all-or-list marker") << "P_TCIA|Todas as companhias|T=Sim|N=Não" << QVariant(QStringLiteral("N")) << "Não";
        QTest::newRow("unnamed code stays") << "P_TCIA|Todas as companhias|T=Sim" << QVariant(QStringLiteral("X")) << "X";
        // This line names no codes, so the underscore belongs to the value and must not split it.
        QTest::newRow("plain value untouched") << "P_CDFILIAL|Filial" << QVariant(QStringLiteral("SP_01")) << "SP_01";
        QTest::newRow("selection text as its keys")
            << "P_CDCIA|Companhias" << QVariant(SelectionText::encode({QStringLiteral("0001"), QStringLiteral("0002")}))
            << "0001, 0002";
        // A date is a count of days from 30 December 1899: 46023 is 1 January 2026, and 59 days
        // more give 1 March.
        QTest::newRow("date in the host's format") << "P_INI|Início de" << QVariant(46082.0) << "01/03/2026";
        QTest::newRow("empty value left out") << "P_PROGR|Programações" << QVariant(QString()) << "";
    }

    void filtersOf()
    {
        QFETCH(QString, labelLine);
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        // The context is shared by the whole process; setting the format here keeps the expected
        // text independent of what ran before.
        HostContext::current().shortDateFormat = QStringLiteral("dd/MM/yyyy");
        TReportDialog dialog;
        dialog.setProperty("FilterLabels", QStringList{labelLine});
        TParams params;
        // The parameter takes its name from the first part of the label line, so the two always
        // match.
        TParam &p = params.CreateParam(ftUnknown, labelLine.section(QLatin1Char('|'), 0, 0), ptInput);
        // Only a double goes in as a date; the other values go in as text.
        if (value.metaType() == QMetaType::fromType<double>())
            p.setAsDate(value.toDouble());
        else
            p.setAsString(value.toString());
        const auto filters = dialog.filtersOf(params);
        // An empty value must yield no pair at all, not a label with nothing after it.
        if (shown.isEmpty()) {
            QVERIFY(filters.isEmpty());
            return;
        }
        QCOMPARE(filters.size(), 1);
        QCOMPARE(filters.first().first, labelLine.section(QLatin1Char('|'), 1, 1));
        QCOMPARE(filters.first().second, shown);
    }

    // A period given by a rule prints as one line: the rule, then the dates it meant.
    void periodRuleLine_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("dates") << "" << QStringList{"Início de: 01/02/2027", "Início até: 28/02/2027", "Filial: 0001"};
        // With a rule the two dates become one line under the rule's name, and their own labels
        // disappear. Filial, which is not part of the period, keeps its line.
        QTest::newRow("a rule") << "Próximo mês" << QStringList{"Próximo mês: 01/02/2027 a 28/02/2027", "Filial: 0001"};
    }

    void periodRuleLine()
    {
        QFETCH(QString, rule);
        QFETCH(QStringList, lines);
        HostContext::current().shortDateFormat = QStringLiteral("dd/MM/yyyy");
        TReportDialog dialog;
        // The @period options tell the dialog which parameter starts the period and which ends it.
        dialog.setProperty("FilterLabels", QStringList{"P_INI|Início de|@period=from", "P_FIM|Início até|@period=to",
                                                       "P_CDFILIAL|Filial"});
        dialog.setPeriodRule(rule);
        TParams params;
        params.CreateParam(ftUnknown, QStringLiteral("P_INI"), ptInput).setAsDate(46419.0); // 2027-02-01
        params.CreateParam(ftUnknown, QStringLiteral("P_FIM"), ptInput).setAsDate(46446.0); // 2027-02-28
        params.CreateParam(ftUnknown, QStringLiteral("P_CDFILIAL"), ptInput).setAsString(QStringLiteral("0001"));
        QStringList shown;
        // The lines are gathered in the order returned, so the comparison also checks their order.
        for (const auto &[label, value] : dialog.filtersOf(params))
            shown << label + QStringLiteral(": ") + value;
        QCOMPARE(shown, lines);
    }

    // Picks read as people name them: companies by abbreviation (and name where room
    // allows), schedules by number and company, long lists cut at an item.
    void pickedItemsAsRead_data()
    {
        QTest::addColumn<int>("companies");
        QTest::addColumn<QString>("name");   // %1: the company's number
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("shown"); // a regular expression for the whole text

        // Two short names leave room for the @long form.
        QTest::newRow("companies by abbreviation and name")
            << 3 << "Transportes %1" << "P_CDCIA" << QStringList{code(1), code(3)}
            << "^CIA1 - Transportes 1, CIA3 - Transportes 3$";
        // In the @long form each item has 76 characters, so the eight would take over 600; the
        // abbreviations take 46 with their separators. The whole list changes form, with no
        // mixture of the two.
        QTest::newRow("long names give way to abbreviations")
            << 12 << "Companhia de Transportes e Logística Integrada do Interior Paulista %1" << "P_CDCIA"
            << QStringList{code(1), code(2), code(3), code(4), code(5), code(6), code(7), code(8)}
            << "^CIA1, CIA2, CIA3, CIA4, CIA5, CIA6, CIA7, CIA8$";
        QStringList many;
        for (int i = 1; i <= 90; ++i)
            many << code(i);
        // The pattern leaves open where the cut falls. It asks for the full count in front, at
        // least two whole items and the number left over.
        QTest::newRow("a long list is cut at an item, and the count agrees")
            << 90 << "Transportes %1" << "P_CDCIA" << many << "^90 escolhidas: CIA1, CIA2(, CIA\\d+)* e mais \\d+$";
        QTest::newRow("schedules as number and company")
            << 1 << "Transportes %1" << "P_PROGR" << QStringList{"00000003170005", "00000003180001"}
            << "^0000000317 \\(CARGO\\), 0000000318 \\(TRANS\\)$";
        QTest::newRow("one key, such as the branch, by its row")
            << 2 << "Transportes %1" << "P_CDCIA1" << QStringList{code(2)} << "^0002 - Transportes 2$";
        // Only 0001 and 0002 exist here. The missing row affects its own key alone: the other item
        // still reads in full.
        QTest::newRow("a key no longer listed shows as it is")
            << 2 << "Transportes %1" << "P_CDCIA" << QStringList{code(2), "0099"} << "^CIA2 - Transportes 2, 0099$";
    }

    void pickedItemsAsRead()
    {
        QFETCH(int, companies);
        QFETCH(QString, name);
        QFETCH(QString, parameter);
        QFETCH(QStringList, keys);
        QFETCH(QString, shown);
        // Held by pointer so that construction can sit inside the try while the fixture outlives
        // it. An Exception from loading the data then fails the test with its message.
        std::unique_ptr<PickedFixture> fixture;
        try {
            fixture = std::make_unique<PickedFixture>(companies, name);
        } catch (const Exception &e) {
            QFAIL(qPrintable(e.message()));
        }
        PickedFixture &f = *fixture;
        TParams params;
        // A parameter of one key holds it plain; a pick, as a selection text.
        params.CreateParam(ftUnknown, parameter, ptInput)
            .setAsString(parameter.endsWith(u'1') ? keys.first() : SelectionText::encode(keys));
        const auto filters = f.dialog->filtersOf(params);
        QCOMPARE(filters.size(), 1);
        // hasMatch accepts a match anywhere in the text; the ^ and $ in each pattern make it cover
        // the whole.
        QVERIFY2(QRegularExpression(shown).match(filters.first().second).hasMatch(),
                 qPrintable(filters.first().second));
        if (keys.size() > 20) {
            // What is left over is counted right: the items shown plus the rest are the pick.
            const QString text = filters.first().second;
            // Takes the part between ": " and " e mais " and counts its items. For "90 escolhidas:
            // CIA1, CIA2, CIA3 e mais 87" that is 3, and 3 + 87 gives the 90 keys picked.
            const int shownItems = int(text.section(QStringLiteral(": "), 1).section(QStringLiteral(" e mais "), 0, 0)
                                           .split(QStringLiteral(", ")).size());
            QCOMPARE(shownItems + text.section(QStringLiteral(" e mais "), 1).toInt(), int(keys.size()));
        }
    }

    void countAgrees_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << 1 << "1 escolhida";
        QTest::newRow("several") << 22 << "22 escolhidas";
        // Thousands are grouped with a dot, whatever the locale of the machine.
        QTest::newRow("thousands in Brazilian form") << 1234 << "1.234 escolhidas";
    }

    void countAgrees()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        // Calls the wording directly, without a dialog, using the same two patterns that
        // PickedFixture gives as @one and @many.
        QCOMPARE(SelectionText::countText(count, QStringLiteral("%n escolhida"), QStringLiteral("%n escolhidas")), text);
    }
};

QTEST_MAIN(TestReportDialog)
#include "tst_reportdialog.moc"
