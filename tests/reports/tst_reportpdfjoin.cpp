/*
 * Checks that separate PDF files are joined into one whose pages follow the order of the parts,
 * and that unusable input is refused with a message. The parts are made in memory by pdfOf(),
 * saved by filesOf() and passed to join() with the page count expected of each. In the joining
 * test the printed numbers run on from part to part, so the text of a page shows its place in the
 * result.
 */
#include "reportfixture.h"

#include "reports/reportpdfjoin.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A PDF of the given pages, each showing its own "Folha N" line.
QByteArray pdfOf(int firstPage, int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(300);
    writer.setTitle(QStringLiteral("Junção"));
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        // The writer starts with a page already open; calling newPage() for the first one too
        // would leave a blank page in front.
        if (page > 0)
            writer.newPage();
        painter.drawText(QPointF(300, 300), QStringLiteral("Folha %1 ação").arg(firstPage + page));
    }
    // Completes the document, including the cross-reference table near its end, before the bytes
    // are returned.
    painter.end();
    return bytes;
}

// The parts as files, the way the report writer hands them over.
QStringList filesOf(const QTemporaryDir &dir, const QList<QByteArray> &parts)
{
    QStringList paths;
    for (int i = 0; i < parts.size(); ++i)
        paths.append(reportfixture::writeFile(dir, QStringLiteral("part-%1.pdf").arg(i), parts[i]));
    return paths;
}

} // namespace

class TestReportPdfJoin : public QObject
{
    Q_OBJECT

private slots:
    void joinsPartsInOrder();
    void refusesWhatItCannotRead_data();
    void refusesWhatItCannotRead();
};

void TestReportPdfJoin::joinsPartsInOrder()
{
    if (!reportfixture::havePdfTools() || !reportfixture::haveQpdf())
        QSKIP("pdftotext, pdfinfo (poppler-utils) and qpdf are needed");
    QTemporaryDir dir;
    QByteArray joined;
    QBuffer out(&joined);
    out.open(QIODevice::WriteOnly);
    QString error;
    QVERIFY2(kdr::ReportPdfJoin::join(filesOf(dir, {pdfOf(1, 2), pdfOf(3, 1), pdfOf(4, 3)}), {2, 1, 3}, &out,
                                      &error),
             qPrintable(error));
    const QString path = reportfixture::writeFile(dir, "joined.pdf", joined);
    // 2 + 1 + 3 pages, whose printed numbers run from 1 to 6.
    QCOMPARE(reportfixture::pdfPageCount(path), 6);
    QCOMPARE(reportfixture::qpdfProblems(path), QString());
    for (int page = 1; page <= 6; ++page)
        QVERIFY2(reportfixture::pdfText(path, page).contains(QStringLiteral("Folha %1 ação").arg(page)),
                 qPrintable(QString::number(page)));
}

void TestReportPdfJoin::refusesWhatItCannotRead_data()
{
    QTest::addColumn<QList<QByteArray>>("parts");
    QTest::addColumn<QList<int>>("pageCounts");

    const QByteArray good = pdfOf(1, 2);
    QByteArray shortened = pdfOf(3, 2);
    // Cuts off the last third, and with it the cross-reference data and trailer that stand at the
    // end of the file.
    shortened.chop(shortened.size() / 3);
    QByteArray shifted = pdfOf(3, 2);
    // Turns an object header such as 1 0 obj into 10 0 obj: the object gets another number, and
    // what follows lies one byte beyond its recorded offset.
    shifted.insert(shifted.indexOf(" 0 obj"), "0");

    QTest::newRow("part cut short") << QList<QByteArray>{good, shortened} << QList<int>{2, 2};
    QTest::newRow("objects not where the table says") << QList<QByteArray>{good, shifted} << QList<int>{2, 2};
    QTest::newRow("not a PDF") << QList<QByteArray>{good, "texto qualquer"} << QList<int>{2, 1};
    // Both parts are readable, but the second has 2 pages where 3 are announced.
    QTest::newRow("fewer pages than expected") << QList<QByteArray>{good, good} << QList<int>{2, 3};
    QTest::newRow("no parts") << QList<QByteArray>{} << QList<int>{};
    QTest::newRow("a page count too many") << QList<QByteArray>{good} << QList<int>{2, 2};
}

void TestReportPdfJoin::refusesWhatItCannotRead()
{
    QFETCH(QList<QByteArray>, parts);
    QFETCH(QList<int>, pageCounts);
    QTemporaryDir dir;
    QByteArray joined;
    QBuffer out(&joined);
    out.open(QIODevice::WriteOnly);
    QString error;
    QVERIFY(!kdr::ReportPdfJoin::join(filesOf(dir, parts), pageCounts, &out, &error));
    QVERIFY(!error.isEmpty());
}

QTEST_MAIN(TestReportPdfJoin)
#include "tst_reportpdfjoin.moc"
