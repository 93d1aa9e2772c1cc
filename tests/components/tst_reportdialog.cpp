#include "components/treportdialog.h"
#include "core/selectiontext.h"
#include "services/hostcontext.h"

#include <QTest>

using namespace kdr;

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

        const QString situations = QStringLiteral("P_LISTASIT|Situações|P=Pendente|C=Cancelado|G=Mapa Gerado");
        QTest::newRow("situation codes by name") << situations << QVariant(QStringLiteral("_P_C_")) << "Pendente, Cancelado";
        QTest::newRow("one situation") << situations << QVariant(QStringLiteral("_G_")) << "Mapa Gerado";
        QTest::newRow("all-or-list marker") << "P_TCIA|Todas as companhias|T=Sim|N=Não" << QVariant(QStringLiteral("N")) << "Não";
        QTest::newRow("unnamed code stays") << "P_TCIA|Todas as companhias|T=Sim" << QVariant(QStringLiteral("X")) << "X";
        QTest::newRow("plain value untouched") << "P_CDFILIAL|Filial" << QVariant(QStringLiteral("SP_01")) << "SP_01";
        QTest::newRow("selection text as its keys")
            << "P_CDCIA|Companhias" << QVariant(SelectionText::encode({QStringLiteral("0001"), QStringLiteral("0002")}))
            << "0001, 0002";
        QTest::newRow("date in the host's format") << "P_INI|Início de" << QVariant(46082.0) << "01/03/2026";
        QTest::newRow("empty value left out") << "P_PROGR|Programações" << QVariant(QString()) << "";
    }

    void filtersOf()
    {
        QFETCH(QString, labelLine);
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        HostContext::current().shortDateFormat = QStringLiteral("dd/MM/yyyy");
        TReportDialog dialog;
        dialog.setProperty("FilterLabels", QStringList{labelLine});
        TParams params;
        TParam &p = params.CreateParam(ftUnknown, labelLine.section(QLatin1Char('|'), 0, 0), ptInput);
        if (value.metaType() == QMetaType::fromType<double>())
            p.setAsDate(value.toDouble());
        else
            p.setAsString(value.toString());
        const auto filters = dialog.filtersOf(params);
        if (shown.isEmpty()) {
            QVERIFY(filters.isEmpty());
            return;
        }
        QCOMPARE(filters.size(), 1);
        QCOMPARE(filters.first().first, labelLine.section(QLatin1Char('|'), 1, 1));
        QCOMPARE(filters.first().second, shown);
    }
};

QTEST_MAIN(TestReportDialog)
#include "tst_reportdialog.moc"
