/*
 * Lays out small reports and checks what a reader sees: the PDF through the text that external
 * tools extract from it, and the preview dialog through its widgets, accessible texts and pixels.
 * Rows built by rows() go with a definition into pdfOf(), which writes a PDF and returns its path.
 * That path is the same on each call, so a PDF has to be read before the next one is written. Most
 * extracted text is squeezed before the search, which is why the expected parts are written with
 * single spaces.
 */
#include "reportfixture.h"

#include "reports/reportlayout.h"
#include "reports/reportoutput.h"
#include "reports/reportpreviewdialog.h"
#include "support/privatestate.h"

#include <QLabel>
#include <QRegularExpression>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using kdr::ReportData;
using kdr::ReportDefinition;

namespace {

// The names are those of the small definition's fields, and each inner list must give its values
// in this order: group, name, date, number.
ReportData rows(const QList<QVariantList> &list)
{
    ReportData data;
    data.columnNames = {"G", "A", "D", "N"};
    for (const QVariantList &row : list)
        data.rows.append(row);
    return data;
}

} // namespace

class TestReportLayout : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other tests, so the switch is made before any dialog is created.
    void initTestCase() { testsupport::usePrivateUserState(); }
    void init();
    void totalsAndCounts_data();
    void totalsAndCounts();
    void cellTextsStaySearchable_data();
    void cellTextsStaySearchable();
    void numbersAreNeverCut_data();
    void numbersAreNeverCut();
    void longGroupRunsOverPages();
    void noRowsSaysSo();
    void previewShowsThePdfPages();
    void previewReadsAsText();

private:
    QString pdfOf(const ReportDefinition &def, const ReportData &data,
                  const QList<QPair<QString, QString>> &filters = {});

    // One directory for the whole run, deleted with the test object; definitions and PDFs both go
    // there.
    QTemporaryDir m_dir;
};

// Runs before every test, and a skip here skips that test. This takes in the preview tests as
// well, whether or not they read a PDF.
void TestReportLayout::init()
{
    if (!reportfixture::havePdfTools())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are needed");
}

QString TestReportLayout::pdfOf(const ReportDefinition &def, const ReportData &data,
                                const QList<QPair<QString, QString>> &filters)
{
    // The fixed name means that each call replaces the PDF of the one before.
    const QString path = m_dir.filePath(QStringLiteral("layout.pdf"));
    kdr::ReportOutput::writePdf(def, data, filters, path);
    return path;
}

void TestReportLayout::totalsAndCounts_data()
{
    // "extra" is a piece of raw JSON put into the small definition, so it must be whole members
    // without the outer braces. "absent" lists what must not be printed.
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("absent");

    QTest::newRow("sums per group and overall")
        << QByteArray() << QStringList{"Total Grupo A 1.234,56", "Total Grupo B 0,10", "Total geral 1.234,66"}
        << QStringList{"registro"};
    // The notice comes from the definition, not from the filters passed in, and the totals stay
    // those of the full data.
    QTest::newRow("a filter the report does not apply")
        << QByteArray(R"("notApplied": [{"filter": "Programações", "parameters": ["P_TPROGR", "P_PROGR"]}])")
        << QStringList{"Filtro não aplicado: Programações", "Total geral 1.234,66"}
        << QStringList{};
    // The word follows the count: "1 registro" but "2 registros". The first row of this table
    // looks for "registro" as absent, which rules out both forms.
    QTest::newRow("with row counts")
        << QByteArray("\"count\": true")
        << QStringList{"Total Grupo A (2 registros) 1.234,56", "Total Grupo B (1 registro) 0,10",
                       "Total geral (3 registros) 1.234,66"}
        << QStringList{};
}

void TestReportLayout::totalsAndCounts()
{
    QFETCH(QByteArray, extra);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    const ReportDefinition def = reportfixture::loadSmall(m_dir, extra);
    // Group A adds up to 1000.5 + 234.06 = 1234.56 and group B to 0.1, hence 1234.66 overall. The
    // null date must not disturb its row or the sum.
    const ReportData data = rows({{"A", "Primeiro", "2026-12-01 10:00:00", 1000.5},
                                  {"A", "Segundo", QVariant(), 234.06},
                                  {"B", "Terceiro", "2026-12-31 00:00:00", 0.1}});
    const QString text = reportfixture::squeezed(reportfixture::pdfText(pdfOf(def, data, {{"Período", "01/12/2026 a 31/12/2026"}})));
    QVERIFY2(text.contains("Período: 01/12/2026 a 31/12/2026"), qPrintable(text));
    QVERIFY2(text.contains("Grupo A"), qPrintable(text));
    QVERIFY2(text.contains("Primeiro 01/12/2026 1.000,50"), qPrintable(text));
    // A failure prints the part looked for and the whole extracted text, as the line alone would
    // not show what the page held instead.
    for (const QString &part : expected)
        QVERIFY2(text.contains(part), qPrintable(part + "\n---\n" + text));
    for (const QString &part : absent)
        QVERIFY2(!text.contains(part), qPrintable(part + "\n---\n" + text));
}

// Common Latin text is placed glyph by glyph from a table; anything else goes the ordinary
// way. Either way a reader must find the text in the PDF.
void TestReportLayout::cellTextsStaySearchable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("accented Portuguese") << QStringLiteral("Manutenção câmara") << QStringLiteral("Manutenção câmara");
    QTest::newRow("letters outside the Latin table") << QStringLiteral("Ωμέγα Жук") << QStringLiteral("Ωμέγα Жук");
    QTest::newRow("Latin with a currency sign outside the table")
        << QStringLiteral("Preço 10 €") << QStringLiteral("Preço 10 €");
    // Here only the beginning is expected, so name and expected differ; the test takes that
    // difference as the sign that the text must be cut.
    QTest::newRow("too long for its column")
        << QStringLiteral("Instalação elétrica completa de galpão industrial com quadro")
        << QStringLiteral("Instalação elétrica");
}

void TestReportLayout::cellTextsStaySearchable()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const ReportDefinition def = reportfixture::loadSmall(m_dir);
    const QString text = reportfixture::squeezed(
        reportfixture::pdfText(pdfOf(def, rows({{"A", name, "2026-12-01 10:00:00", 12.5}}))));
    // A name that fits must be followed at once by its date and number, which proves that nothing
    // was cut or moved to another line. For a cut name, only the beginning is looked for.
    QVERIFY2(text.contains(expected + (expected == name ? QStringLiteral(" 01/12/2026 12,50") : QString())),
             qPrintable(text));
    if (expected != name) {
        QVERIFY2(text.contains(QStringLiteral("…")), qPrintable(text));
        QVERIFY2(!text.contains(name), qPrintable(text));
    }
}

void TestReportLayout::numbersAreNeverCut_data()
{
    // Each row needs at least three values, as the first two go to group A and the rest to group
    // B.
    QTest::addColumn<QByteArray>("orientation");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QStringList>("expected");

    // The number column is narrow beside the text; the totals grow far past its width.
    QTest::newRow("large totals, portrait")
        << QByteArray("portrait") << QList<double>{98765432.10, 98765432.10, 1.0, 1094932.5}
        << QStringList{"Total Grupo A 197.530.864,20", "Total Grupo B 1.094.933,50", "Total geral 198.625.797,70",
                       "98.765.432,10"};
    // The minus sign takes room too. Group A is twice -912,345,678.99, and the two -5 of group B
    // bring the overall total to -1,824,691,367.98.
    QTest::newRow("negative totals, landscape")
        << QByteArray("landscape") << QList<double>{-912345678.99, -912345678.99, -5, -5}
        << QStringList{"Total Grupo A -1.824.691.357,98", "Total geral -1.824.691.367,98", "-912.345.678,99"};
}

// Only texts may end in "…": every value and total of a number column shows whole.
void TestReportLayout::numbersAreNeverCut()
{
    QFETCH(QByteArray, orientation);
    QFETCH(QList<double>, values);
    QFETCH(QStringList, expected);
    // The orientation is spliced in between two raw strings, so it must be a bare word without
    // quotes. The widths heavily favour the text column, leaving the date and the number too
    // little room unless the layout takes some back.
    const QByteArray json = R"({"code": "TST002", "title": "Relatório Estreito", "orientation": ")" + orientation
                            + R"(", "sql": {"SQL": "SELECT G, A, D, N FROM T ORDER BY G"},
        "columns": [{"field": "A", "label": "Nome", "width": 90},
                    {"field": "D", "label": "Data", "width": 6, "format": "datetime"},
                    {"field": "N", "label": "Valor", "width": 5, "format": "number", "decimals": 2}],
        "groupBy": [{"fields": ["G"], "header": "Grupo {G}"}], "totals": ["N"]})";
    const ReportDefinition def = ReportDefinition::load(reportfixture::writeFile(m_dir, "TST002.json", json));
    // 25 characters repeated eight times make 200, too much for the text column on either
    // orientation.
    const QString longText = QStringLiteral("Texto longo que não cabe ").repeated(8);
    QList<QVariantList> list;
    for (int i = 0; i < values.size(); ++i)
        list.append({i < 2 ? "A" : "B", longText, "2026-12-18 08:30:00", values[i]});
    const QString text = reportfixture::squeezed(reportfixture::pdfText(pdfOf(def, rows(list))));
    for (const QString &part : expected)
        QVERIFY2(text.contains(part), qPrintable(part + "\n---\n" + text));
    // The date column is as starved as the number column, and its value must come out whole as
    // well.
    QVERIFY2(text.contains("18/12/2026 08:30"), qPrintable(text));
    // The text column gave the room and is cut as before.
    QVERIFY2(text.contains(QStringLiteral("…")), qPrintable(text));
    // A digit, point or comma right before the ellipsis betrays a cut number. The long text holds
    // none of these, so its own cut cannot set this off.
    static const QRegularExpression cutNumber(QStringLiteral("[0-9.,]…"));
    QVERIFY2(!text.contains(cutNumber), qPrintable(text));
}

// A reader of any page sees the column heads and which group its rows belong to.
void TestReportLayout::longGroupRunsOverPages()
{
    const ReportDefinition def = reportfixture::loadSmall(m_dir);
    QList<QVariantList> list;
    // Enough rows for group A to fill at least one page between the first and the last.
    for (int i = 1; i <= 150; ++i)
        list.append({"A", QStringLiteral("Linha %1").arg(i), QVariant(), 1.0});
    list.append({"B", QStringLiteral("Outra"), QVariant(), 2.0});
    const QString path = pdfOf(def, rows(list));
    const int pages = reportfixture::pdfPageCount(path);
    // With fewer than three pages, the check for a continued group below would never run and the
    // test would pass without it.
    QVERIFY(pages >= 3);
    for (int page = 1; page <= pages; ++page) {
        const QString text = reportfixture::squeezed(reportfixture::pdfText(path, page));
        QVERIFY2(text.contains("Relatório Pequeno"), qPrintable(text));
        QVERIFY2(text.contains("Nome Data Valor"), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Página %1 de %2").arg(page).arg(pages)), qPrintable(text));
        // The first page opens the group with its plain header, and the last may no longer hold
        // rows of A, so only the pages between must carry the continued header.
        if (page > 1 && page < pages)
            QVERIFY2(text.contains("Grupo A (continuação)"), qPrintable(text));
    }
    const QString all = reportfixture::squeezed(reportfixture::pdfText(path));
    // Exactly one hit shows that the row was neither lost nor printed again at a page break. The
    // space after the number is the gap before the next column.
    QCOMPARE(all.count("Linha 150 "), 1);
    QVERIFY(all.contains("Total Grupo A 150,00"));
    QVERIFY(all.contains("Total geral 152,00"));
}

void TestReportLayout::noRowsSaysSo()
{
    // Without rows there must still be one page that says so, and no overall total, which would
    // read as a real sum of zero.
    const ReportDefinition def = reportfixture::loadSmall(m_dir);
    const QString path = pdfOf(def, rows({}));
    QCOMPARE(reportfixture::pdfPageCount(path), 1);
    const QString text = reportfixture::pdfText(path);
    QVERIFY(text.contains("Nenhum registro encontrado"));
    QVERIFY(!text.contains("Total geral"));
}

// What a screen reader gets of the preview: the page's number and count, and its text line by
// line, from the layout's own texts.
void TestReportLayout::previewReadsAsText()
{
    const ReportDefinition def = reportfixture::loadSmall(m_dir);
    QList<QVariantList> list;
    for (int i = 1; i <= 120; ++i)
        list.append({i <= 60 ? "A" : "B", QStringLiteral("Linha %1").arg(i), QVariant(), 1.0});
    kdr::ReportPreviewDialog dialog(def, rows(list), {{QStringLiteral("Filial"), QStringLiteral("0001")}});
    dialog.show();
    QLabel *page = nullptr;
    // The page's label is recognised by its accessible name, the one thing a screen reader would
    // go by as well.
    for (QLabel *l : dialog.findChildren<QLabel *>()) {
        if (l->accessibleName().startsWith(QStringLiteral("Página ")))
            page = l;
    }
    QVERIFY(page);
    const int pages = dialog.pageCount();
    // One page would leave nothing for the step to the second page to show.
    QVERIFY(pages > 1);
    QCOMPARE(page->accessibleName(), QStringLiteral("Página 1 de %1").arg(pages));
    QCOMPARE(dialog.accessibleDescription(), QStringLiteral("120 linhas, %1 páginas").arg(pages));
    QStringList lines = page->accessibleDescription().split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("%1 %2").arg(def.title(), def.code()));
    QCOMPARE(lines.value(1), QStringLiteral("Filial: 0001"));
    // A regular expression has to match the whole list entry here, hence the ".*" at the ends.
    // Requiring a space or the end after the number keeps "Linha 10" from passing for "Linha 1".
    const qsizetype first = lines.indexOf(QRegularExpression(QStringLiteral(".*Linha 1 .*|.*Linha 1$")));
    const qsizetype second = lines.indexOf(QRegularExpression(QStringLiteral(".*Linha 2( .*|$)")));
    // The first row must come after the title and filter lines, and the second directly below it:
    // one line of text for each row, in reading order.
    QVERIFY2(first > 1 && second == first + 1, qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY(lines.last().contains(QStringLiteral("Página 1 de %1").arg(pages)));

    dialog.nextPage();
    // The same label is reused for the new page, so the pointer stays good and only its texts are
    // replaced.
    QCOMPARE(page->accessibleName(), QStringLiteral("Página 2 de %1").arg(pages));
    lines = page->accessibleDescription().split(QLatin1Char('\n'));
    QVERIFY(!lines.contains(QStringLiteral("Filial: 0001"))); // the filters are on the first page only
    QVERIFY(lines.last().contains(QStringLiteral("Página 2 de %1").arg(pages)));
}

// The preview and the PDF must break the pages alike. Both get the same data and no filters, since
// a filter line takes room on the first page and could shift the breaks.
void TestReportLayout::previewShowsThePdfPages()
{
    const ReportDefinition def = reportfixture::loadSmall(m_dir);
    QList<QVariantList> list;
    for (int i = 1; i <= 120; ++i)
        list.append({i <= 60 ? "A" : "B", QStringLiteral("Linha %1").arg(i), QVariant(), 1.0});
    const ReportData data = rows(list);
    const int pdfPages = reportfixture::pdfPageCount(pdfOf(def, data));

    kdr::ReportPreviewDialog dialog(def, data, {});
    dialog.show();
    QCOMPARE(dialog.pageCount(), pdfPages);
    auto *previous = dialog.findChild<QPushButton *>("previousPage");
    auto *next = dialog.findChild<QPushButton *>("nextPage");
    auto *label = dialog.findChild<QLabel *>("pageLabel");
    // The widgets are found by object name, and a renamed one comes back null, so this has to
    // precede any use of the pointers.
    QVERIFY(previous && next && label);
    QVERIFY(!previous->isEnabled());
    QCOMPARE(label->text(), QStringLiteral("de %1").arg(pdfPages));

    next->click();
    // Pages count from zero here, while the texts shown to the reader count from one.
    QCOMPARE(dialog.currentPage(), 1);
    QVERIFY(previous->isEnabled());
    // A page past the end is brought back to the last one, index pdfPages - 1, where there is no
    // next page to offer.
    dialog.showPage(pdfPages + 5);
    QCOMPARE(dialog.currentPage(), pdfPages - 1);
    QVERIFY(!next->isEnabled());

    dialog.setZoom(2.0);
    QCOMPARE(dialog.zoom(), 2.0);
    dialog.fitToWindow();
    // Fitting must replace the zoom set by hand, and a whole page in the window needs less than
    // 200 percent.
    QVERIFY(dialog.zoom() < 2.0);
    dialog.fitToWidth();

    // Something is drawn besides the white sheet.
    const QImage image = dialog.renderPage(0, 50);
    QVERIFY(!image.isNull());
    // qGray runs from 0 for black to 255 for white, so below 128 only clearly dark pixels count
    // and pale shading does not. Both loops also test the flag, which ends the scan at the first
    // such pixel.
    bool inked = false;
    for (int y = 0; y < image.height() && !inked; ++y) {
        for (int x = 0; x < image.width() && !inked; ++x)
            inked = qGray(image.pixel(x, y)) < 128;
    }
    QVERIFY(inked);
}

// The dialog needs a full application object with fonts and widgets, which this macro sets up
// before the tests run.
QTEST_MAIN(TestReportLayout)
#include "tst_reportlayout.moc"
